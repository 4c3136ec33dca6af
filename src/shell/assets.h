#pragma once
// The page's files as the executable carries them, and how they are served.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct EmbeddedAsset {
  std::string_view path;  // absolute: "/index.html"
  std::span<const unsigned char> bytes;
};

// The table made at build time from ui/dist (or the placeholder page).
const std::vector<EmbeddedAsset>& embedded_assets();
// The CSP hash sources of the page's inline scripts, blank-separated ("'sha256-...'").
std::string_view embedded_script_hashes();

// The file stored under exactly `path`, or null.
const EmbeddedAsset* find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path);

// The Content-Type of a file by its extension; application/octet-stream when unknown.
std::string_view mime_type_for(std::string_view path);

// The policy every page response carries; `script_hashes` allows the inline scripts by hash.
std::string content_security_policy(std::string_view script_hashes);

}  // namespace orvane
