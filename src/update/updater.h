#pragma once
// The self-update facility: asks the update server whether a newer release exists, downloads it,
// checks its minisign signature against the build's key, and only then replaces the running
// executable with it. Nothing here knows the window or the page: update_calls.h puts the page's
// calls and the progress events into JSON, and the window forwards them.
//
// Request: each endpoint template in turn, with {{target}} = "linux", {{arch}} = the build's
// architecture ("x86_64", "aarch64", ...) and {{current_version}} = the running version, until
// one answers. The answer is a release description (see update/release_description.h) or HTTP 204
// for "no update". The entry used is "<target>-<arch>"; its url names the new executable itself.
// A download is installed only when its signature verifies against the build's key and the
// signature's trusted comment names the offered version ("version:<v>").
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/release_description.h"

namespace orvane {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // URL templates; empty: updates are disabled
  std::string public_key;              // base64 of a minisign public-key file; empty: disabled
  std::string current_version;
  std::string executable;              // the file an install replaces; empty: the running executable
  bool allow_loopback_http = false;    // tests only: accept http://127.0.0.1:<port>/ addresses
  std::uint64_t max_download_bytes = std::uint64_t{1} << 30;
};

// A newer release, kept by the facility under `handle` until a later check replaces it.
struct AvailableUpdate {
  std::uint64_t handle = 0;
  std::string version;
  std::string current_version;
  std::string notes;
  std::optional<std::string> pub_date;
};

// In order: one Started (with the announced length, if any), Progress reports with the bytes
// received since the previous report, one Finished once the whole body is in.
struct UpdateProgress {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Progress only
};
using UpdateProgressSink = std::function<void(const UpdateProgress&)>;

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  bool enabled() const { return !config_.endpoints.empty() && !config_.public_key.empty(); }

  // None when updates are disabled or the server offers nothing newer than the running version.
  Expected<std::optional<AvailableUpdate>> check();
  // Downloads and verifies; the verified bytes are kept for install().
  Expected<bool> download(std::uint64_t handle, const UpdateProgressSink& progress);
  // Installs what download() verified.
  Expected<bool> install(std::uint64_t handle);
  Expected<bool> download_and_install(std::uint64_t handle, const UpdateProgressSink& progress);

 private:
  struct Pending {
    ReleaseDescription release;
    std::optional<std::string> verified;  // the downloaded executable, once its signature verified
    bool busy = false;
  };
  Expected<std::string> fetch_verified(std::uint64_t handle, const UpdateProgressSink& progress);
  std::string target_executable() const;

  UpdaterConfig config_;
  std::mutex lock_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t next_handle_ = 1;
};

// The template with {{target}}, {{arch}} and {{current_version}} filled in.
std::string update_request_url(std::string_view templ, std::string_view target, std::string_view arch,
                               std::string_view version);

}  // namespace orvane
