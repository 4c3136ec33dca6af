#include "platform/http_fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

void ensure_curl() {
  // curl_global_init is not thread-safe; every fetch goes through here first.
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      std::fprintf(stderr, "orvane: libcurl could not be initialised\n");
      std::abort();
    }
  });
}

struct UrlParts {
  std::string scheme, host;
};

std::optional<UrlParts> split_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return std::nullopt;
  // No guessed scheme: "example.com/x" is not silently turned into an address.
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* text = nullptr;
    if (curl_url_get(u.get(), part, &text, 0) != CURLUE_OK) return std::nullopt;
    *out = text;
    curl_free(text);
  }
  return parts;
}

struct Transfer {
  CURL* curl;
  const FetchOptions* options;
  std::string body;
  bool started = false;
  std::string failure;  // set by the callbacks when they abort the transfer
};

std::optional<std::uint64_t> announced_length(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

bool start(Transfer& t) {
  t.started = true;
  auto length = announced_length(t.curl);
  if (t.options->max_bytes && length && *length > t.options->max_bytes) {
    t.failure = "the download is larger than " + std::to_string(t.options->max_bytes) + " bytes";
    return false;
  }
  if (t.options->on_start) t.options->on_start(length);
  return true;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t.started && !start(t)) return 0;
  if (t.options->max_bytes && t.body.size() + n > t.options->max_bytes) {
    t.failure = "the download is larger than " + std::to_string(t.options->max_bytes) + " bytes";
    return 0;
  }
  t.body.append(data, n);
  if (t.options->on_data) t.options->on_data(std::string_view(data, n));
  return n;
}

}  // namespace

bool fetch_url_allowed(std::string_view url, bool allow_loopback_http) {
  auto parts = split_url(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return allow_loopback_http && parts->scheme == "http" && parts->host == "127.0.0.1";
}

Expected<FetchResponse> http_get(const std::string& url, const FetchOptions& options) {
  if (!fetch_url_allowed(url, options.allow_loopback_http))
    return Failure{"refusing to fetch " + url + ": only https addresses are allowed"};
  ensure_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Failure{"could not start a download"};
  CURL* c = curl.get();
  Transfer t{c, &options, {}, false, {}};
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The scheme was checked above; the protocol lists make libcurl hold to it for redirects too.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "https,http" : "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // No overall limit for a large download, but one that delivers nothing for a minute has failed.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (options.timeout_seconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
  if (options.allow_loopback_http) curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvane-updater");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    if (!t.failure.empty()) return Failure{t.failure};
    if (rc == CURLE_HTTP_RETURNED_ERROR) return Failure{"the server answered HTTP " + std::to_string(status)};
    return Failure{std::string("download of ") + url + " failed: " + (*error ? error : curl_easy_strerror(rc))};
  }
  // An empty body never reaches the write callback; its start is reported all the same.
  if (!t.started && !start(t)) return Failure{t.failure};
  return FetchResponse{status, std::move(t.body)};
}

}  // namespace orvane
