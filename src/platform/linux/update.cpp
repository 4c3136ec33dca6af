/*
 * Finds, fetches and installs newer builds of the running program on Linux. check asks each
 * configured endpoint in turn for a release description for this target and architecture and, when
 * it names a higher semantic version, keeps it in pending_ under a fresh handle, one offer at a
 * time. fetch_verified downloads that release and accepts it only with a minisign signature from
 * the configured key whose trusted comment names the offered version. download stores those bytes
 * for a later install, and download_and_install does both in one call; either install goes through
 * replace_executable, which swaps the file in by a rename. pending_ and next_handle_ are guarded
 * by lock_, and a per-entry busy flag keeps one download or install per handle while network and
 * disk work run without the lock.
 */
#include "platform/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/minisign.h"
#include "common/path.h"
#include "common/semver.h"
#include "common/sys_error.h"
#include "platform/http_fetch.h"

namespace orvane {

namespace {

// Progress is reported in steps of this size, not once per network read.
constexpr std::uint64_t kProgressStep = 256 * 1024;
// Byte limit for the release description; the download itself is limited by the configured
// max_download_bytes instead.
constexpr std::uint64_t kMaxDescriptionBytes = 1024 * 1024;

// Searching resumes after the inserted text, so a replacement containing `from` is not replaced
// again: "{{arch}}" in "a{{arch}}b" becomes "ax86_64b", and the next search starts at index 1 + 6
// = 7.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a bare "app" gives ".".
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename that installs the update needs write access to the folder, not to the file, so the
// folder is what is tested.
Expected<bool> check_folder_writable(const std::string& executable) {
  std::string dir = folder_of(executable);
  if (access(dir.c_str(), W_OK) != 0)
    return Failure{"cannot install the update: the folder " + dir + " is not writable: " + system_error_text(errno)};
  return true;
}

// write may take only part of the buffer, so the rest is written in further calls; an interrupted
// call is retried, and a return of 0 counts as failure so the loop cannot spin without progress.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string_view update_target() { return "linux"; }

// Chosen at compile time from the compiler's predefined macros, so it names the architecture this
// binary was built for.
std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "armv7";
#elif defined(__i386__)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// With target linux, arch x86_64 and version 1.2.0, "{{target}}-{{arch}}/{{current_version}}"
// becomes "linux-x86_64/1.2.0"; placeholders missing from the template are simply not filled.
std::string update_request_url(std::string_view templ, std::string_view version) {
  std::string url(templ);
  replace_all(url, "{{target}}", update_target());
  replace_all(url, "{{arch}}", update_arch());
  replace_all(url, "{{current_version}}", version);
  return url;
}

// Writes the new program beside the old one and renames it over it, so the path names either the
// whole old or the whole new file; a Failure's text says which step failed.
Expected<bool> replace_executable(const std::string& path, std::string_view bytes) {
  if (auto writable = check_folder_writable(path); !writable) return writable;
  std::string dir = folder_of(path);
  mode_t mode = 0755;
  struct stat old {};
  // The new file keeps the old one's permission bits, 07777 keeping setuid, setgid and sticky
  // along with rwx; 0755 applies when the target cannot be stat'ed.
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

  // Same folder means same filesystem, which rename needs to replace the target in one step; the
  // leading dot hides the file and mkstemp fills XXXXXX with a unique suffix.
  std::string temp = dir + "/." + std::string(path_last_component(path)) + ".update-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return Failure{"cannot install the update in " + dir + ": " + system_error_text(errno)};
  // errno is saved first because close and unlink may overwrite it, and the partial temporary file
  // is removed.
  auto fail = [&](const std::string& what) -> Expected<bool> {
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    return Failure{"cannot install the update: " + what + ": " + system_error_text(err)};
  };
  if (!write_all(fd, bytes)) return fail("writing " + temp);
  if (fchmod(fd, mode) != 0) return fail("setting the permissions of " + temp);
  // The data must be on disk before the rename makes it the executable, or a crash could leave a
  // truncated program in its place.
  if (fsync(fd) != 0) return fail("flushing " + temp);
  // Handled apart from `fail`, since the descriptor is already released and must not be closed
  // again.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Failure{"cannot install the update: closing " + temp + ": " + system_error_text(err)};
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Failure{"cannot install the update: replacing " + path + ": " + system_error_text(err)};
  }
  // The rename itself is durable only once the folder is flushed; it has already happened, so a
  // failure here is not reported as a failed install.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

// A configured executable path takes precedence over /proc/self/exe. readlink adds no NUL, so the
// returned length sizes the string; an empty result makes both install paths refuse.
std::string Updater::target_executable() const {
  if (!config_.executable.empty()) return config_.executable;
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// An empty optional means no update (disabled, HTTP 204, or not newer); a Failure means the check
// could not be made or its answer was unusable.
Expected<std::optional<AvailableUpdate>> Updater::check() {
  if (!enabled()) return std::optional<AvailableUpdate>{};
  auto current = parse_semver(config_.current_version);
  if (!current) return Failure{"the running version " + config_.current_version + " is not a semantic version"};
  // Decoded here so that a malformed key fails the check before any request; fetch_verified
  // decodes it again to verify.
  if (auto key = decode_minisign_key_file(config_.public_key); !key) return Failure{key.error()};

  std::string platform = std::string(update_target()) + "-" + std::string(update_arch());
  std::string last_error = "no update endpoint answered";
  // A transport error or unexpected status moves on to the next endpoint and is remembered, so the
  // final Failure reports the last endpoint's problem, or "no update endpoint answered" when none
  // is configured.
  for (const auto& templ : config_.endpoints) {
    std::string url = update_request_url(templ, config_.current_version);
    FetchOptions options;
    options.allow_loopback_http = config_.allow_loopback_http;
    options.max_bytes = kMaxDescriptionBytes;
    options.timeout_seconds = 60;
    auto response = http_get(url, options);
    if (!response) {
      last_error = response.error();
      continue;
    }
    if (response->status == 204) return std::optional<AvailableUpdate>{};
    if (response->status != 200) {
      last_error = "the update server answered HTTP " + std::to_string(response->status);
      continue;
    }
    // A 200 answer ends the search either way: a description that does not parse fails the check
    // instead of falling through to the next endpoint.
    auto release = parse_release_description(response->body, platform);
    if (!release) return Failure{release.error()};
    if (!fetch_url_allowed(release->url, config_.allow_loopback_http))
      return Failure{"the release's download address is not https: " + release->url};
    // Zero or below means the offered release is the running version or older, which is no update
    // rather than an error.
    if (compare_semver(release->semver, *current) <= 0) return std::optional<AvailableUpdate>{};

    AvailableUpdate offer{0, release->version, config_.current_version, release->notes, release->pub_date};
    std::lock_guard guard(lock_);
    // One offer at a time: a new check releases what an earlier one left.
    pending_.clear();
    // Handles grow with each offer, so a handle from an earlier check never matches the new entry
    // and calls made with it fail.
    offer.handle = next_handle_++;
    pending_.emplace(offer.handle, Pending{std::move(*release), std::nullopt, false});
    return std::optional<AvailableUpdate>{std::move(offer)};
  }
  return Failure{last_error};
}

// The busy flag set under the lock stands in for holding it during the download, and the release
// is copied out so a concurrent check clearing pending_ cannot remove it from under the fetch.
Expected<std::string> Updater::fetch_verified(std::uint64_t handle, const UpdateProgressSink& progress) {
  ReleaseDescription release;
  {
    std::lock_guard guard(lock_);
    auto it = pending_.find(handle);
    if (it == pending_.end()) return Failure{"there is no pending update with handle " + std::to_string(handle)};
    if (it->second.busy) return Failure{"the update is already being downloaded"};
    it->second.busy = true;
    release = it->second.release;
  }
  // Every return goes through done, which clears busy if the entry still exists, so a failed
  // download can be retried.
  auto done = [&](Expected<std::string> result) {
    std::lock_guard guard(lock_);
    if (auto it = pending_.find(handle); it != pending_.end()) it->second.busy = false;
    return result;
  };

  auto key = decode_minisign_key_file(config_.public_key);
  if (!key) return done(Failure{key.error()});

  // Progress carries bytes since the previous report, not a total: with 100 KiB chunks the third
  // brings unreported to 300 KiB, which is reported and reset to 0.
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
  // The remainder below one step is sent before Finished, so for a successful fetch the Progress
  // reports add up to the bytes received.
  if (unreported) report({UpdateProgress::Kind::Progress, std::nullopt, unreported});
  report({UpdateProgress::Kind::Finished, std::nullopt, 0});

  if (response->body.empty()) return done(Failure{"the downloaded update is empty"});
  auto verified = verify_minisign(*key, release.signature, response->body);
  if (!verified) return done(Failure{verified.error()});
  // A valid signature alone would accept any build signed with the key; requiring the trusted
  // comment to name the offered version ties the bytes to that version.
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
  // A check that ran during the download cleared pending_, so the bytes are dropped rather than
  // attached to another offer.
  if (it == pending_.end()) return Failure{"the update was replaced by a newer check"};
  it->second.verified = std::move(*bytes);
  return true;
}

// The bytes are moved out and the entry marked busy under the lock, then the file is written
// without it; success retires the handle, failure restores the bytes and clears busy for a retry.
Expected<bool> Updater::install(std::uint64_t handle) {
  std::string bytes;
  {
    std::lock_guard guard(lock_);
    auto it = pending_.find(handle);
    if (it == pending_.end()) return Failure{"there is no pending update with handle " + std::to_string(handle)};
    if (it->second.busy) return Failure{"the update is busy being downloaded or installed"};
    if (!it->second.verified) return Failure{"the update has not been downloaded yet"};
    bytes = std::move(*it->second.verified);
    it->second.verified.reset();
    it->second.busy = true;
  }
  std::string target = target_executable();
  Expected<bool> installed = target.empty()
      ? Expected<bool>(Failure{"cannot install the update: the running executable is unknown"})
      : replace_executable(target, bytes);
  std::lock_guard guard(lock_);
  auto it = pending_.find(handle);
  // A check that replaced the offer during the install has already removed the entry; the outcome
  // is still returned.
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

// Needs no earlier download: the bytes go straight from fetch_verified to the executable, and on
// failure they are kept as the entry's verified download so install can retry without fetching.
Expected<bool> Updater::download_and_install(std::uint64_t handle, const UpdateProgressSink& progress) {
  std::string target = target_executable();
  if (target.empty()) return Failure{"cannot install the update: the running executable is unknown"};
  // Refused before the download, so that nothing is fetched that could never be installed.
  if (auto writable = check_folder_writable(target); !writable) return writable;
  auto bytes = fetch_verified(handle, progress);
  if (!bytes) return Failure{bytes.error()};
  auto installed = replace_executable(target, *bytes);
  std::lock_guard guard(lock_);
  if (installed) pending_.erase(handle);
  else if (auto it = pending_.find(handle); it != pending_.end()) it->second.verified = std::move(*bytes);
  return installed;
}

}  // namespace orvane
