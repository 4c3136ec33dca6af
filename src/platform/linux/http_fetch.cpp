#include "platform/http_fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <string>

namespace orvane {

namespace {

// libcurl is loaded by the first fetch, not with the program: it brings two TLS stacks and a
// directory client whose set-up at load time costs the window's start about 10 ms, and most runs
// never download anything. The functions this file calls, named without their curl_ prefix:
#define ORVANE_CURL_FUNCTIONS(F)                                                                         \
  F(global_init) F(easy_init) F(easy_cleanup) F(easy_setopt) F(easy_perform) F(easy_getinfo) F(easy_strerror) \
  F(url) F(url_cleanup) F(url_set) F(url_get) F(free)

struct Curl {
#define ORVANE_CURL_FIELD(name) decltype(&::curl_##name) name = nullptr;
  ORVANE_CURL_FUNCTIONS(ORVANE_CURL_FIELD)
#undef ORVANE_CURL_FIELD
};

struct LoadedCurl {
  Curl api{};
  std::string failure;  // why it is not there; empty when it is
};

LoadedCurl load_curl() {
  LoadedCurl out;
  void* library = dlopen(ORVANE_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    out.failure = std::string("downloads need " ORVANE_CURL_LIBRARY ", which could not be loaded") +
                  (why ? std::string(": ") + why : std::string());
    return out;
  }
  Curl& c = out.api;
  bool bound = true;
#define ORVANE_CURL_BIND(name) \
  bound = (c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, "curl_" #name))) && bound;
  ORVANE_CURL_FUNCTIONS(ORVANE_CURL_BIND)
#undef ORVANE_CURL_BIND
  if (!bound) {
    out.failure = "downloads need " ORVANE_CURL_LIBRARY ", which lacks a function this program calls";
  } else if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    out.failure = "downloads need " ORVANE_CURL_LIBRARY ", which could not be initialised";
  }
  // The library stays loaded for the process: transfers may be running on other threads.
  return out;
}

// Loaded once for the process (curl_global_init is not thread-safe); null when it is not there,
// with the reason in `failure`.
const Curl* curl_api(std::string* failure = nullptr) {
  static const LoadedCurl loaded = load_curl();
  if (!loaded.failure.empty()) {
    if (failure) *failure = loaded.failure;
    return nullptr;
  }
  return &loaded.api;
}

struct UrlParts {
  std::string scheme, host;
};

std::optional<UrlParts> split_url(const Curl& api, std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(api.url(), api.url_cleanup);
  if (!u) return std::nullopt;
  // No guessed scheme: "example.com/x" is not silently turned into an address.
  if (api.url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* text = nullptr;
    if (api.url_get(u.get(), part, &text, 0) != CURLUE_OK) return std::nullopt;
    *out = text;
    api.free(text);
  }
  return parts;
}

bool url_allowed(const Curl& api, std::string_view url, bool allow_loopback_http) {
  auto parts = split_url(api, url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return allow_loopback_http && parts->scheme == "http" && parts->host == "127.0.0.1";
}

struct Transfer {
  const Curl* api;
  CURL* curl;
  const FetchOptions* options;
  std::string body;
  bool started = false;
  std::string failure;  // set by the callbacks when they abort the transfer
};

std::optional<std::uint64_t> announced_length(const Curl& api, CURL* curl) {
  curl_off_t length = -1;
  if (api.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

bool start(Transfer& t) {
  t.started = true;
  auto length = announced_length(*t.api, t.curl);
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
  const Curl* api = curl_api();
  return api && url_allowed(*api, url, allow_loopback_http);
}

Expected<FetchResponse> http_get(const std::string& url, const FetchOptions& options) {
  std::string unavailable;
  const Curl* api = curl_api(&unavailable);
  if (!api) return Failure{unavailable};
  if (!url_allowed(*api, url, options.allow_loopback_http))
    return Failure{"refusing to fetch " + url + ": only https addresses are allowed"};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api->easy_init(), api->easy_cleanup);
  if (!curl) return Failure{"could not start a download"};
  CURL* c = curl.get();
  Transfer t{api, c, &options, {}, false, {}};
  char error[CURL_ERROR_SIZE] = {};

  api->easy_setopt(c, CURLOPT_URL, url.c_str());
  // The scheme was checked above; the protocol lists make libcurl hold to it for redirects too.
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "https,http" : "https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // No overall limit for a large download, but one that delivers nothing for a minute has failed.
  api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (options.timeout_seconds > 0) api->easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
  if (options.allow_loopback_http) api->easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1");
  api->easy_setopt(c, CURLOPT_USERAGENT, "Orvane-updater");
  api->easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = api->easy_perform(c);
  long status = 0;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    if (!t.failure.empty()) return Failure{t.failure};
    if (rc == CURLE_HTTP_RETURNED_ERROR) return Failure{"the server answered HTTP " + std::to_string(status)};
    return Failure{std::string("download of ") + url + " failed: " + (*error ? error : api->easy_strerror(rc))};
  }
  // An empty body never reaches the write callback; its start is reported all the same.
  if (!t.started && !start(t)) return Failure{t.failure};
  return FetchResponse{status, std::move(t.body)};
}

}  // namespace orvane
