#pragma once
// A text that walker threads replace only when nobody else holds it, so that progress never makes
// a walker wait; readers copy it under the lock.
#include <mutex>
#include <string>
#include <string_view>

namespace orvane {

class ProgressText {
 public:
  void try_set(std::string_view text) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) text_.assign(text);
  }
  void set(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.assign(text);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace orvane
