/*
 * Implements the update facility's check, download and install steps around a map of pending
 * offers guarded by one mutex. check() asks each endpoint in turn and parses the release
 * description for this build's platform. When that release is newer, it replaces any earlier offer
 * with one under a fresh handle. fetch_verified downloads an offer's executable and verifies its
 * minisign signature and version binding, marking the offer busy meanwhile. download() keeps the
 * verified bytes for a later install(), while download_and_install() hands them straight to the
 * install.
 */
#include "update/updater.h"

#include "common/semver.h"
#include "platform/http_fetch.h"
#include "platform/update_install.h"
#include "update/minisign.h"

namespace orvane {

namespace {

// Progress is reported in steps of this size, not once per network read.
constexpr std::uint64_t kProgressStep = 256 * 1024;
// Passed to the description fetch as max_bytes: 1 MiB.
constexpr std::uint64_t kMaxDescriptionBytes = 1024 * 1024;

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The next search starts at at + to.size(), past the text just written, so a replacement that
  // contains the placeholder is not expanded again. Example: "/u/{{arch}}" with arch "x86_64"
  // becomes "/u/x86_64".
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string update_request_url(std::string_view templ, std::string_view target, std::string_view arch,
                               std::string_view version) {
  std::string url(templ);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", version);
  return url;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::string Updater::target_executable() const {
  // Can be empty; the install paths turn an empty target into an error.
  return config_.executable.empty() ? platform::running_executable() : config_.executable;
}

Expected<std::optional<AvailableUpdate>> Updater::check() {
  // Disabled is not an error: the answer is no offer.
  if (!enabled()) return std::optional<AvailableUpdate>{};
  auto current = parse_semver(config_.current_version);
  if (!current) return Failure{"the running version " + config_.current_version + " is not a semantic version"};
  // The key is decoded only to fail early on a bad configured key; the value is discarded, and
  // fetch_verified decodes it again.
  if (auto key = decode_minisign_key_file(config_.public_key); !key) return Failure{key.error()};

  std::string this_build = std::string(platform::update_target()) + "-" + std::string(platform::update_arch());
  // If every endpoint fails at the transport or HTTP level, the error of the last one tried is
  // reported.
  std::string last_error = "no update endpoint answered";
  for (const auto& templ : config_.endpoints) {
    std::string url =
        update_request_url(templ, platform::update_target(), platform::update_arch(), config_.current_version);
    FetchOptions options;
    options.allow_loopback_http = config_.allow_loopback_http;
    options.max_bytes = kMaxDescriptionBytes;
    options.timeout_seconds = 60;
    auto response = http_get(url, options);
    // A transport failure or an unexpected status moves on to the next endpoint. A 204, a
    // malformed description or a refused url ends the whole check at this endpoint.
    if (!response) {
      last_error = response.error();
      continue;
    }
    if (response->status == 204) return std::optional<AvailableUpdate>{};
    if (response->status != 200) {
      last_error = "the update server answered HTTP " + std::to_string(response->status);
      continue;
    }
    auto release = parse_release_description(response->body, this_build);
    if (!release) return Failure{release.error()};
    // Refused before any offer is made, so the page is never offered a release whose address fails
    // fetch_url_allowed.
    if (!fetch_url_allowed(release->url, config_.allow_loopback_http))
      return Failure{"the release's download address is not https: " + release->url};
    // Equal or older versions give no offer; only a strictly greater semantic version proceeds.
    if (compare_semver(release->semver, *current) <= 0) return std::optional<AvailableUpdate>{};

    AvailableUpdate offer{0, release->version, config_.current_version, release->notes, release->pub_date};
    std::lock_guard guard(lock_);
    // One offer at a time: a new check releases what an earlier one left.
    pending_.clear();
    // Handles start at 1 and only grow, so a handle from a cleared offer never matches a later
    // one, and calls with it fail as not pending.
    offer.handle = next_handle_++;
    pending_.emplace(offer.handle, Pending{std::move(*release), std::nullopt, false});
    return std::optional<AvailableUpdate>{std::move(offer)};
  }
  return Failure{last_error};
}

Expected<std::string> Updater::fetch_verified(std::uint64_t handle, const UpdateProgressSink& progress) {
  ReleaseDescription release;
  {
    // busy is set and the release copied while the lock is held, so the network work below runs
    // without the lock while a second fetch of the handle is refused.
    std::lock_guard guard(lock_);
    auto it = pending_.find(handle);
    if (it == pending_.end()) return Failure{"there is no pending update with handle " + std::to_string(handle)};
    if (it->second.busy) return Failure{"the update is already being downloaded"};
    it->second.busy = true;
    release = it->second.release;
  }
  // Every exit after busy is set goes through done. It clears busy if the offer is still pending,
  // since a newer check may have erased it meanwhile.
  auto done = [&](Expected<std::string> result) {
    std::lock_guard guard(lock_);
    if (auto it = pending_.find(handle); it != pending_.end()) it->second.busy = false;
    return result;
  };

  auto key = decode_minisign_key_file(config_.public_key);
  if (!key) return done(Failure{key.error()});

  // Holds the bytes received since the last Progress report. A report goes out each time this
  // reaches kProgressStep, and the remainder is flushed once the body is complete. Example: reads
  // of 200 KiB then 100 KiB report 300 KiB at the second read, and counting starts again from
  // zero.
  std::uint64_t unreported = 0;
  auto report = [&](UpdateProgress p) {
    if (progress) progress(p);
  };
  FetchOptions options;
  options.allow_loopback_http = config_.allow_loopback_http;
  options.max_bytes = config_.max_download_bytes;
  options.on_start = [&](std::optional<std::uint64_t> length) {
    report({UpdateProgress::Kind::Started, length, 0});
  };
  options.on_data = [&](std::string_view chunk) {
    unreported += chunk.size();
    if (unreported >= kProgressStep) {
      report({UpdateProgress::Kind::Progress, std::nullopt, unreported});
      unreported = 0;
    }
  };
  auto response = http_get(release.url, options);
  if (!response) return done(Failure{response.error()});
  if (response->status != 200)
    return done(Failure{"the update server answered HTTP " + std::to_string(response->status) + " for the download"});
  // Finished is reported only after a 200 response; a transport error or other status ends without
  // it, though Started may already have gone out.
  if (unreported) report({UpdateProgress::Kind::Progress, std::nullopt, unreported});
  report({UpdateProgress::Kind::Finished, std::nullopt, 0});

  if (response->body.empty()) return done(Failure{"the downloaded update is empty"});
  auto verified = verify_minisign(*key, release.signature, response->body);
  if (!verified) return done(Failure{verified.error()});
  // The Failure quotes the verified trusted comment so the mismatch can be seen.
  if (!trusted_comment_names_version(*verified, release.version))
    return done(Failure{"the update's signature is not for version " + release.version + " (trusted comment: " +
                        *verified + ")"});
  return done(std::move(response->body));
}

Expected<bool> Updater::download(std::uint64_t handle, const UpdateProgressSink& progress) {
  auto bytes = fetch_verified(handle, progress);
  if (!bytes) return Failure{bytes.error()};
  std::lock_guard guard(lock_);
  auto it = pending_.find(handle);
  // A check during the download may have cleared the handle; the verified bytes are then dropped.
  if (it == pending_.end()) return Failure{"the update was replaced by a newer check"};
  it->second.verified = std::move(*bytes);
  return true;
}

Expected<bool> Updater::install(std::uint64_t handle) {
  std::string bytes;
  {
    std::lock_guard guard(lock_);
    auto it = pending_.find(handle);
    if (it == pending_.end()) return Failure{"there is no pending update with handle " + std::to_string(handle)};
    // busy covers both a running download and a running install of the same handle.
    if (it->second.busy) return Failure{"the update is busy being downloaded or installed"};
    if (!it->second.verified) return Failure{"the update has not been downloaded yet"};
    // The bytes are moved out and the offer marked busy, so the file is replaced without the lock
    // held while a second install of the handle is refused.
    bytes = std::move(*it->second.verified);
    it->second.verified.reset();
    it->second.busy = true;
  }
  std::string target = target_executable();
  Expected<bool> installed = target.empty()
      ? Expected<bool>(Failure{"cannot install the update: the running executable is unknown"})
      : platform::replace_executable(target, bytes);
  std::lock_guard guard(lock_);
  auto it = pending_.find(handle);
  // If a check erased the offer during the install, the result is returned as is and the bytes are
  // not kept.
  if (it == pending_.end()) return installed;
  // A failed install keeps the verified download, so that a retry need not fetch it again.
  if (installed) {
    pending_.erase(it);
  } else {
    it->second.verified = std::move(bytes);
    it->second.busy = false;
  }
  return installed;
}

Expected<bool> Updater::download_and_install(std::uint64_t handle, const UpdateProgressSink& progress) {
  std::string target = target_executable();
  if (target.empty()) return Failure{"cannot install the update: the running executable is unknown"};
  // Refused before the download, so that nothing is fetched that could never be installed.
  if (auto writable = platform::check_install_folder(target); !writable) return writable;
  auto bytes = fetch_verified(handle, progress);
  if (!bytes) return Failure{bytes.error()};
  auto installed = platform::replace_executable(target, *bytes);
  std::lock_guard guard(lock_);
  // On success the offer is removed. On failure the verified bytes are stored as download() would
  // store them, so install() can retry without fetching.
  if (installed) pending_.erase(handle);
  else if (auto it = pending_.find(handle); it != pending_.end()) it->second.verified = std::move(*bytes);
  return installed;
}

}  // namespace orvane
