// The reclaim history file as it may be found on disk: any bytes load without a fault (a bad file
// is the empty history), and whatever loads survives being written and read back unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "removal/reclaim_history.h"
#include "fuzz_check.h"

namespace {

// The loader reads a path: one scratch file, rewritten for every input, in memory where possible.
class ScratchFile {
 public:
  ScratchFile() {
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = dir + "/orvane-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/reclaim_history.json";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd_ >= 0);
  }
  ~ScratchFile() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  void set(std::string_view bytes) {
    FUZZ_CHECK(ftruncate(fd_, 0) == 0);
    FUZZ_CHECK(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

bool same(const orvane::ReclaimHistory& a, const orvane::ReclaimHistory& b) {
  if (a.total_bytes != b.total_bytes || a.total_ops != b.total_ops || a.entries.size() != b.entries.size())
    return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto &x = a.entries[i], &y = b.entries[i];
    if (x.ts != y.ts || x.kind != y.kind || x.count != y.count || x.bytes != y.bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchFile file;
  file.set(std::string_view(reinterpret_cast<const char*>(data), size));
  orvane::ReclaimHistory loaded = orvane::load_reclaim_history(file.path());
  (void)orvane::to_json_text(orvane::reclaim_history_json(loaded));

  auto pretty = orvane::serialize_reclaim_history_pretty(loaded);
  FUZZ_CHECK(pretty.ok());
  file.set(*pretty);
  FUZZ_CHECK(same(orvane::load_reclaim_history(file.path()), loaded));
  return 0;
}
