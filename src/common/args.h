#pragma once
// Strict decoding of a command's argument object. Keys are read in the command's fixed order; the
// first missing or mistyped key stops decoding and leaves one error naming the key and the command.
// Later reads after a failure return empty values and keep the first error. Nothing here throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace orvane {

class ArgReader {
 public:
  ArgReader(const json& args, std::string_view command);

  std::string string(std::string_view key);
  std::optional<std::string> optional_string(std::string_view key);
  bool boolean(std::string_view key);
  // Missing or null counts as absent.
  std::optional<bool> optional_boolean(std::string_view key);
  // Only JSON integers from 0 to 2^64-1; negative numbers (also "-0"), fractions, exponents,
  // strings and booleans are refused.
  std::uint64_t u64(std::string_view key);
  std::vector<std::string> string_array(std::string_view key);

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  const json* find(std::string_view key);
  void fail(std::string_view key, std::string_view what);

  const json& args_;
  std::string command_;
  std::string error_;
};

}  // namespace orvane
