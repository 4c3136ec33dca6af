#pragma once
// Plain HTTPS GET for the update facility: the whole body in memory, a start report once the
// response's headers are in, and every chunk of the body as it arrives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane {

struct FetchOptions {
  // Tests only: also accept http://127.0.0.1:<port>/ (never used by the window).
  bool allow_loopback_http = false;
  std::uint64_t max_bytes = 0;  // a longer body (announced or received) fails the fetch
  long timeout_seconds = 0;     // whole transfer; 0: none (a stalled transfer still fails)
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::string_view chunk)> on_data;
};

struct FetchResponse {
  long status = 0;
  std::string body;
};

// Whether the facility may fetch from `url`: https, or the loopback http allowance.
bool fetch_url_allowed(std::string_view url, bool allow_loopback_http);

// Follows redirects to https addresses only. HTTP status 400 and above is an error; so are
// transport failures and a refused address.
Expected<FetchResponse> http_get(const std::string& url, const FetchOptions& options);

}  // namespace orvane
