/*
 * Reads typed values out of a command's JSON argument object and keeps only the first failure.
 * Each reader returns an empty value at once when an error is already set. It looks the key up
 * through find and, on a missing or mistyped value, records an error naming the key and the
 * command. The optional readers treat a missing key or null as absent.
 */
#include "common/args.h"

namespace orvane {

// args_ is a reference, so the json passed in must outlive the reader.
ArgReader::ArgReader(const json& args, std::string_view command) : args_(args), command_(command) {}

const json* ArgReader::find(std::string_view key) {
  // An argument value that is not an object makes every key look missing, so the required readers
  // fail with "missing required key".
  if (!ok() || !args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

void ArgReader::fail(std::string_view key, std::string_view what) {
  // Later failures return here, so the first error text is never overwritten.
  if (!ok()) return;
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " +
           std::string(what);
}

std::string ArgReader::string(std::string_view key) {
  if (!ok()) return {};
  const json* v = find(key);
  // The comma expression records the error, then returns the empty value.
  if (!v) return fail(key, "missing required key"), std::string();
  if (!v->is_string()) return fail(key, "expected a string"), std::string();
  return v->get<std::string>();
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
  if (!ok()) return std::nullopt;
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) return fail(key, "expected a string"), std::nullopt;
  return v->get<std::string>();
}

bool ArgReader::boolean(std::string_view key) {
  if (!ok()) return false;
  const json* v = find(key);
  if (!v) return fail(key, "missing required key"), false;
  if (!v->is_boolean()) return fail(key, "expected a boolean"), false;
  return v->get<bool>();
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) {
  if (!ok()) return std::nullopt;
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) return fail(key, "expected a boolean"), std::nullopt;
  return v->get<bool>();
}

std::uint64_t ArgReader::u64(std::string_view key) {
  if (!ok()) return 0;
  const json* v = find(key);
  if (!v) return fail(key, "missing required key"), 0;
  // The parser keeps integers written without a sign as unsigned; "-0" and every negative number
  // come out signed, and fractions or exponents as floating point.
  if (!v->is_number_unsigned()) return fail(key, "expected an unsigned 64-bit integer"), 0;
  return v->get<std::uint64_t>();
}

std::vector<std::string> ArgReader::string_array(std::string_view key) {
  if (!ok()) return {};
  const json* v = find(key);
  if (!v) return fail(key, "missing required key"), std::vector<std::string>();
  if (!v->is_array()) return fail(key, "expected an array of strings"), std::vector<std::string>();
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // One non-string element fails the whole array and discards the strings already read.
    if (!item.is_string()) return fail(key, "expected an array of strings"), std::vector<std::string>();
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace orvane
