/*
 * Implements the path helpers on one cursor that yields components as views into the caller's
 * string. Comparison, normalisation, parent and last component all walk paths through it, so they
 * agree on what a component is. Only join_path works on the raw text.
 */
#include "common/path.h"

#include <algorithm>

namespace orvane {

namespace {

// Walks the components of a path without allocating.
class ComponentCursor {
 public:
  // A leading separator is handed out once as the component "/", before any named component.
  explicit ComponentCursor(std::string_view path) : path_(path) {
    if (!path_.empty() && path_[0] == '/') root_pending_ = true;
  }

  bool next(std::string_view& out) {
    if (root_pending_) {
      root_pending_ = false;
      // Clearing first_ here drops a "." right after the root: "/./a" yields "/", "a".
      first_ = false;
      out = std::string_view("/", 1);
      return true;
    }
    while (pos_ < path_.size()) {
      while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
      if (pos_ >= path_.size()) break;
      std::size_t end = path_.find('/', pos_);
      if (end == std::string_view::npos) end = path_.size();
      std::string_view comp = path_.substr(pos_, end - pos_);
      pos_ = end;
      bool was_first = first_;
      first_ = false;
      // Only a leading "." of a relative path survives: "./a/." yields ".", "a".
      if (comp == "." && !was_first) continue;
      out = comp;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t pos_ = 0;
  bool root_pending_ = false;
  bool first_ = true;
};

// Appends one component to a path as normalize_path spells it.
void append_component(std::string& out, std::string_view c) {
  // A root component replaces whatever was built so far.
  if (c == "/") {
    out = "/";
    return;
  }
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(c);
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  ComponentCursor cur(path);
  std::string_view c;
  while (cur.next(c)) out.push_back(c);
  return out;
}

std::string normalize_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  ComponentCursor cur(path);
  std::string_view c;
  while (cur.next(c)) append_component(out, c);
  return out;
}

bool path_equal(std::string_view a, std::string_view b) { return path_compare(a, b) == 0; }

bool path_within(std::string_view path, std::string_view ancestor) {
  ComponentCursor p(path), a(ancestor);
  std::string_view pc, ac;
  while (a.next(ac)) {
    // A path that runs out before the ancestor is not within it; an empty ancestor holds every
    // path.
    if (!p.next(pc) || pc != ac) return false;
  }
  return true;
}

int path_compare(std::string_view a, std::string_view b) {
  ComponentCursor ca(a), cb(b);
  std::string_view x, y;
  while (true) {
    bool hx = ca.next(x), hy = cb.next(y);
    // When one path runs out first, it is a prefix of the other and orders before it: "/a" before
    // "/a/b".
    if (!hx || !hy) return hx ? 1 : (hy ? -1 : 0);
    // string_view compares through char_traits<char>, which orders bytes as unsigned char.
    int c = x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
}

std::string path_parent(std::string_view path) {
  auto comps = path_components(path);
  // One component or none has no parent, so "/" and "a" both give "".
  if (comps.size() <= 1) return std::string();
  comps.pop_back();
  std::string out;
  for (auto c : comps) append_component(out, c);
  return out;
}

std::string_view path_last_component(std::string_view path) {
  ComponentCursor cur(path);
  std::string_view c, last;
  while (cur.next(c)) last = c;
  return last;
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  // base is kept verbatim, not normalised: join_path("/a//", "b") gives "/a//b".
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace orvane
