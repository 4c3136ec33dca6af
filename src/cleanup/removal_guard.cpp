#include "cleanup/removal_guard.h"

#include "common/path.h"

namespace orvane {

std::vector<std::string> protected_paths(std::string_view home) {
  std::vector<std::string> out;
  out.reserve(std::size(kProtectedAreas));
  for (std::string_view area : kProtectedAreas) out.push_back(join_path(home, area));
  return out;
}

}  // namespace orvane
