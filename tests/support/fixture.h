#pragma once
// Scratch folders built in code, one per test, removed afterwards.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const;

  // Creates the folder and its parents.
  std::string mkdir(std::string_view rel) const;
  // Writes a file (creating parents) with `size` bytes of `fill`, or with `content`.
  std::string write(std::string_view rel, std::size_t size, char fill = 'x') const;
  std::string write_text(std::string_view rel, std::string_view content) const;
  std::string symlink(std::string_view target, std::string_view rel) const;

 private:
  std::string path_;
};

// Allocated size of a path as the scan engine measures it: st_blocks * 512 from lstat.
std::uint64_t allocated_size(const std::string& path);

// The absolute `target` spelt with enough "./" steps that a link to it cannot keep it inline and so
// holds blocks of its own: a test can tell a link's own size from none.
std::string long_spelling(const std::string& target);

// Sets (or unsets, with nullopt) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace orvane::test
