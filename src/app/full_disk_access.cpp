#include "app/full_disk_access.h"

#include "platform/home_access.h"
#include "scan/home_volume.h"

namespace orvane {

bool check_full_disk_access() {
  auto home = home_folder();
  return home && platform::home_is_readable(*home);
}

}  // namespace orvane
