/*
 * Looks up embedded page files by exact path, picks a Content-Type from a file's extension, and
 * builds the Content-Security-Policy text. The three functions share no state. The policy appends
 * the given inline-script hash list to script-src exactly as it is passed.
 */
#include "shell/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orvane {

const EmbeddedAsset* find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path) {
  // This scans the whole table and compares full paths. If two entries had the same path, the
  // first one would be returned.
  auto it = std::find_if(assets.begin(), assets.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

std::string_view mime_type_for(std::string_view path) {
  // A module script served under any other type is refused by the web view, so the page's own
  // kinds must be exact; the charset keeps non-ASCII texts intact.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Only the last path segment is searched for a dot. So "/a.b/readme" has no extension, rather
  // than the extension ".b/readme".
  std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The extension keeps its dot and is lowercased, so "/logo.PNG" matches ".png". A name that ends
  // in a dot yields "." and falls through to octet-stream.
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::string content_security_policy(std::string_view script_hashes) {
  std::string script_src = "script-src 'self'";
  // With no hashes, script-src is only 'self', with no trailing blank.
  if (!script_hashes.empty()) {
    script_src += ' ';
    script_src += script_hashes;
  }
  return "default-src 'self'; " + script_src +
         "; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; connect-src 'self'";
}

}  // namespace orvane
