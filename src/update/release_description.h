#pragma once
// The release description the update server answers with (UTF-8 JSON):
//
//   {
//     "version": "1.2.0",                      semantic version of the release (required)
//     "notes": "What changed",                 release notes (optional string, "" when absent)
//     "pub_date": "2026-12-01T10:00:00Z",      publication date (optional string, passed through)
//     "platforms": {                           one entry per "<target>-<arch>" (required)
//       "linux-x86_64": {
//         "url": "https://host/orvane-1.2.0",  the new executable (https)
//         "signature": "dW50cnVzdGVk..."       base64 of its minisign signature file (required)
//       }
//     }
//   }
//
// Unknown keys are ignored. An answer of HTTP 204 (No Content) means there is no update.
//
// The signature covers the file only; its trusted comment (signed too) binds the file to a
// version. The release is signed with a trusted comment that holds the token "version:<version>",
// tokens being separated by spaces or tabs, e.g.
//   minisign -S -m orvane -t "timestamp:1765000000 version:1.2.0"
// Without that binding a server could offer an older, validly signed build as a newer version.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/semver.h"

namespace orvane {

struct ReleaseDescription {
  std::string version;
  Semver semver;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // the signature file's text, decoded from base64
};

// Reads the description and picks the entry of `platform` ("linux-x86_64"). A missing or
// malformed field, or no entry for this platform, is an error naming what is wrong.
Expected<ReleaseDescription> parse_release_description(std::string_view text, std::string_view platform);

// True when `trusted_comment` holds the token "version:" + `version` exactly (no prefix or suffix
// of another version matches).
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version);

}  // namespace orvane
