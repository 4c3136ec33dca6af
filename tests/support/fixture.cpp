/*
 * Gives each test a scratch folder of its own under the system temp directory, with helpers that
 * fill it by relative path, a measure of allocated size, a very long spelling of a path, and an
 * environment override that is undone later. ScratchDir creates a uniquely named folder in its
 * constructor, and every helper joins its argument onto that path and creates parent folders
 * first. Its destructor restores folder permissions before removing the whole tree. ScopedEnv
 * remembers a variable's earlier value so its destructor can put it back or unset it.
 */
#include "support/fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orvane::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable string.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make everything writable again in case a test took permissions away.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // chmod runs before increment descends into the folder, so a folder made unreadable is fixed
    // before it is opened; links are skipped, so no target outside the tree is touched.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ec);
}

// Plain joining with "/", with no normalisation: a rel starting with a slash gives "//".
std::string ScratchDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string ScratchDir::mkdir(std::string_view rel) const {
  std::string p = *this / rel;
  fs::create_directories(p);
  return p;
}

std::string ScratchDir::write(std::string_view rel, std::size_t size, char fill) const {
  // For example, write("a/b", 3) creates folder a and a file b holding "xxx".
  return write_text(rel, std::string(size, fill));
}

std::string ScratchDir::write_text(std::string_view rel, std::string_view content) const {
  std::string p = *this / rel;
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string ScratchDir::symlink(std::string_view target, std::string_view rel) const {
  std::string p = *this / rel;
  fs::create_directories(fs::path(p).parent_path());
  fs::create_symlink(std::string(target), p);
  return p;
}

std::uint64_t allocated_size(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  // st_blocks counts 512-byte units whatever the file system's block size; lstat measures a link
  // itself, and a missing path gives 0.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::string long_spelling(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  std::string out = target.substr(0, slash + 1);
  // Adds 3000 bytes while naming the same file: "/t/f" becomes "/t/", then 1500 "./", then "f".
  for (int i = 0; i < 1500; ++i) out += "./";
  return out + target.substr(slash + 1);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // old_ is set only if the variable existed, so the destructor can tell an unset variable from an
  // empty one.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace orvane::test
