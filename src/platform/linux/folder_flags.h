#pragma once
// The open flags behind platform::Hold, for the platform code that holds folders itself.
#include <fcntl.h>

namespace orvane::platform {

inline constexpr int kPassDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
inline constexpr int kListDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace orvane::platform
