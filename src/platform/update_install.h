#pragma once
// The update's part of the platform: which build of the program this is, and how its executable is
// replaced by a verified download.
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::platform {

// "linux" and the architecture this program was built for ("x86_64", "aarch64", ...), as the update
// server names builds.
std::string_view update_target();
std::string_view update_arch();

// The file of the running program; empty when it cannot be told.
std::string running_executable();

// Refuses, naming the folder, when the folder of `executable` is not writable: an install there
// could only fail.
Expected<bool> check_install_folder(const std::string& executable);

// Puts `bytes` in place of the file at `path` in one step: a new file in the same folder, written,
// given the old file's permissions, flushed to disk, then renamed over the old one. Refuses when
// the folder is not writable; on any failure the old file is untouched.
Expected<bool> replace_executable(const std::string& path, std::string_view bytes);

}  // namespace orvane::platform
