/*
 * Reads user-dirs.dirs from a config folder and collects the folders it assigns to the requested
 * variables, at most one per variable.
 */
#include "platform/linux/user_dirs.h"

#include <optional>
#include <sstream>
#include <utility>

#include "common/path.h"
#include "platform/small_file.h"

namespace orvane::platform {

namespace {

// Parses one KEY="value" line, blanks allowed before the key and around '='; the value must start
// with $HOME, replaced by `home`, or with '/'. A line without a closing quote yields nothing.
std::optional<std::pair<std::string_view, std::string>> user_dir_line(std::string_view line, std::string_view home,
                                                                      std::span<const std::string_view> keys) {
  auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  std::string_view key;
  for (std::string_view k : keys)
    if (line.starts_with(k)) key = k;
  if (key.empty()) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string dir;
  // $HOME counts only as a whole word, so "$HOMES/a" is rejected, since it does not start with '/'
  // either.
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    dir = home;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return std::pair{key, dir};
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    dir.push_back(line[i]);
  }
  return std::nullopt;
}

// The desktop writes a few hundred bytes; a file far beyond that is none of its.
constexpr std::size_t kSettingsLimit = 64 << 10;

}  // namespace

std::vector<std::string> user_dirs_in(const std::string& config, std::string_view home,
                                      std::span<const std::string_view> keys) {
  std::vector<std::pair<std::string_view, std::string>> found;
  std::string text;
  if (read_small_file(join_path(config, "user-dirs.dirs"), kSettingsLimit, FileLinks::follow, text) != 0) return {};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto entry = user_dir_line(line, home, keys);
    if (!entry) continue;
    // A repeated variable moves to its later line's place: MUSIC, DOCS, then MUSIC again yields
    // DOCS and then the second MUSIC folder.
    std::erase_if(found, [&](const auto& f) { return f.first == entry->first; });
    found.push_back(std::move(*entry));
  }
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace orvane::platform
