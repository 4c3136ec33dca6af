#pragma once
// Whether this process may read the home folder. On Linux no per-program gate stands between the
// program and the user's files; the file system's own permissions do, so the answer is whether the
// places a user keeps things in can be listed and searched.
#include <string_view>

namespace orvane::platform {

// True when the home folder and every one of its usual folders that exists (the desktop's special
// folders by their default names and as user-dirs.dirs names them, and the XDG settings, data and
// cache folders) can be opened for listing and searched by this process, links followed. A folder
// that is missing, or is no folder, counts for nothing; one that stands but cannot be opened, for
// whatever reason, makes the answer false, and so does a home that cannot be.
bool home_is_readable(std::string_view home);

}  // namespace orvane::platform
