#pragma once
// A chain of nested folders whose full path is longer than the system accepts in one call. It is
// built and removed relative to folder descriptors, as a whole path that long is refused.
#include <string>
#include <string_view>

namespace orvane::test {

class DeepChain {
 public:
  // Folders of 200-byte names below `base` until the bottom folder's path is at least `min_length`.
  DeepChain(const std::string& base, std::size_t min_length);
  ~DeepChain();
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  const std::string& top() const { return top_; }        // the first folder below `base`
  const std::string& bottom() const { return bottom_; }  // the deepest folder
  // A path below the bottom folder; `rel` may hold separators, its folders are created.
  std::string write(std::string_view rel, std::string_view content) const;
  std::string mkdir(std::string_view rel) const;
  std::string symlink(std::string_view target, std::string_view rel) const;

 private:
  int open_parent_of(std::string_view rel, std::string& name) const;

  std::string top_, bottom_;
  int bottom_fd_ = -1;
};

}  // namespace orvane::test
