#pragma once
// Small files the core reads whole: the desktop's settings, the mount table, its own history. None
// of them may hold the reader: a FIFO in a file's place would block the open, a device (a link to
// /dev/zero) would never end, and a huge file would cost memory for nothing. The core's own file
// (the history) is also written whole here, so that no crash can leave it cut.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace orvane::platform {

// Whether a link in the file's place is followed to the file it names.
enum class FileLinks { follow, refuse };

// Reads `path` whole into `out` when it is a regular file of at most `limit` bytes, opened without
// blocking. 0, or the errno: ENOENT when it is missing, EINVAL when it is not a regular file (a
// refused link included), EFBIG when it holds more than `limit` bytes, or the system's own error.
int read_small_file(const std::string& path, std::size_t limit, FileLinks links, std::string& out);

// Writes `text` to a fresh temporary sibling of `path` (".NAME.PID.N.tmp"), flushes it to the disk
// and renames it over `path`, so that a crash leaves either the old file or the new one, never a cut
// one. The rename replaces whatever stands at the place (a link, a FIFO) without touching what a
// link points to. The new file keeps the permissions of the old one but always lets the user read
// and write it. 0, or the errno; no temporary file is left on failure.
int replace_small_file(const std::string& path, std::string_view text);

// The temporary files beside `path` of writes that were killed between creating and renaming them:
// regular files of replace_small_file's naming last modified more than `age` ago (a write in
// progress is seconds old at most). Nothing else in the folder is touched.
void remove_stale_temporaries(const std::string& path, std::chrono::seconds age);

// Creates the folder and any missing folder above it: 0, or the errno.
int make_folders(const std::string& path);

// An advisory lock on a file, between processes: held from take() until the object goes. The lock
// file is created when missing, never through a link in its place, and stays afterwards, for
// removing it would let a process that waits on it lock a file no other process sees.
class FileLock {
 public:
  enum class Step { open, lock };
  // 0 once held, or the errno and the step that failed.
  int take(const std::string& path, Step& failed);

 private:
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace orvane::platform
