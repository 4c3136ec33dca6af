#pragma once
// Where this system keeps the user's own data in the home folder, beyond the fixed rows of the
// removal guard (which name the same kinds of data in their macOS places).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvane::platform {

// An XDG base folder: the variable when it holds an absolute path (the rule of the XDG base
// directory specification), else `fallback` under the home folder.
std::string xdg_base_dir(const char* variable, std::string_view home, std::string_view fallback);
// The same where the home folder is needed only for the default place and finding it may fail:
// `home` is asked only when the variable names no folder, and its failure is the answer.
Expected<std::string> xdg_base_dir(const char* variable, const std::function<Expected<std::string>()>& home,
                                   std::string_view fallback);

// Absolute, unresolved paths: application data and settings (the variables' places and the default
// ones), keys and keyrings, mail, and the desktop's special folders (documents, desktop, pictures,
// videos, music) as user-dirs.dirs in those settings folders names them.
std::vector<std::string> native_protected_paths(std::string_view home);

// Folders inside those places that the cleanup offers and that stay removable (the folders
// themselves, not what lies below them): the home Trash and the pnpm stores.
std::vector<std::string> native_removable_folders(std::string_view home);

// The desktop's special folders in place of those user-dirs.dirs names: tests give their own list,
// and an empty function restores the reading of the file.
using SpecialDirsLookup = std::function<std::vector<std::string>()>;
void set_special_dirs_lookup(SpecialDirsLookup lookup);

}  // namespace orvane::platform
