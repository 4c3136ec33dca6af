#pragma once
// Component-wise path comparison. Paths are byte strings; they are never resolved against the
// file system. A repeated separator, a trailing separator and a "." component after the first are
// ignored; "..", letter case and links are kept as they are.
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The components of a path. An absolute path starts with the component "/".
std::vector<std::string_view> path_components(std::string_view path);

// The path spelled with single separators, no trailing separator and no "." after the first
// component ("/a//b/./" -> "/a/b"; "/" stays "/"; "" stays "").
std::string normalize_path(std::string_view path);

bool path_equal(std::string_view a, std::string_view b);

// True when `path` starts with all of `ancestor`'s components, equality included:
// /a/b lies within /a, /a/bc does not.
bool path_within(std::string_view path, std::string_view ancestor);

// Negative, zero or positive as `a` orders before, with or after `b`: component by component,
// each component by its unsigned bytes; a path orders before the paths inside it.
int path_compare(std::string_view a, std::string_view b);
inline bool path_less(std::string_view a, std::string_view b) { return path_compare(a, b) < 0; }

// The normalised parent ("/a/b" -> "/a", "/a" -> "/", "/" -> "", "a" -> "").
std::string path_parent(std::string_view path);

// The last component ("/a/b/" -> "b", "/" -> "/", "" -> "").
std::string_view path_last_component(std::string_view path);

// `base` joined with `name`: a separator is inserted only when `base` does not already end in one;
// an empty base gives `name` unchanged.
std::string join_path(std::string_view base, std::string_view name);

}  // namespace orvane
