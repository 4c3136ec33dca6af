#pragma once
// The desktop's special folders as xdg-user-dirs records them in user-dirs.dirs: read by the removal
// guard's protected areas and by the home's readability probe, each for the folders it cares about.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The folders that `config`/user-dirs.dirs names for the variables in `keys` ("XDG_MUSIC_DIR"), in
// the file's order, a later line for the same variable winning. Only KEY="$HOME/..." and KEY="/..."
// name a folder, a backslash taking the next character as it is. A file that cannot be read, or is
// no regular file of at most 64 KiB, names none, as for the desktop itself.
std::vector<std::string> user_dirs_in(const std::string& config, std::string_view home,
                                      std::span<const std::string_view> keys);

}  // namespace orvane::platform
