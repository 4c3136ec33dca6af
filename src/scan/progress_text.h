#pragma once
// A text that walker threads replace only when nobody else holds it, so that progress never makes
// a walker wait; readers copy it under the lock.
#include <mutex>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace orvane {

class ProgressText {
 public:
  void try_set(std::string_view text) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) text_.assign(text);
  }
  // As try_set, for bytes that become text only when the lock is free (invalid UTF-8 replaced):
  // a busy text costs the caller no conversion.
  void try_set_utf8(std::string_view bytes) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (is_valid_utf8(bytes))
      text_.assign(bytes);
    else
      text_ = lossy_utf8(bytes);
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
