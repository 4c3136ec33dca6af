/*
 * Reads HOME, failing with kHomeMissingText when it is unset or not valid UTF-8.
 */
#include "scan/home_volume.h"

#include <cstdlib>

#include "common/utf8.h"

namespace orvane {

Expected<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home)) return Failure{kHomeMissingText};
  return std::string(home);
}

}  // namespace orvane
