#pragma once
// Small files the core reads whole: the desktop's settings, the mount table, its own history. None
// of them may hold the reader: a FIFO in a file's place would block the open, a device (a link to
// /dev/zero) would never end, and a huge file would cost memory for nothing.
#include <cstddef>
#include <string>

namespace orvane::platform {

// Whether a link in the file's place is followed to the file it names.
enum class FileLinks { follow, refuse };

// Reads `path` whole into `out` when it is a regular file of at most `limit` bytes, opened without
// blocking. 0, or the errno: ENOENT when it is missing, EINVAL when it is not a regular file (a
// refused link included), EFBIG when it holds more than `limit` bytes, or the system's own error.
int read_small_file(const std::string& path, std::size_t limit, FileLinks links, std::string& out);

}  // namespace orvane::platform
