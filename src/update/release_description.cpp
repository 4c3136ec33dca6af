/*
 * Turns the update server's JSON answer into a ReleaseDescription for one platform, and checks a
 * signature's trusted comment for a version token. Parsing runs without exceptions, then checks
 * each field in turn and stops at the first problem with a message naming it. The signature is
 * base64-decoded here, so callers get the signature file's text. Updater uses
 * trusted_comment_names_version after verification to tie the signed file to the version this
 * description offered.
 */
#include "update/release_description.h"

#include "common/json.h"
#include "update/minisign.h"

namespace orvane {

namespace {

// Returns the member only when it is present and a string; a missing key and a wrong type both
// give nullptr, so callers treat them alike.
const json* string_field(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

Expected<ReleaseDescription> parse_release_description(std::string_view text, std::string_view platform) {
  // The last argument false makes a parse error yield a discarded value instead of throwing, and
  // the next line turns that into a Failure.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Failure{"the release description is not a JSON object"};

  ReleaseDescription r;
  const json* version = string_field(doc, "version");
  if (!version) return Failure{"the release description has no version"};
  r.version = version->get<std::string>();
  auto semver = parse_semver(r.version);
  if (!semver) return Failure{"the release description's version " + r.version + " is not a semantic version"};
  r.semver = *semver;

  // An absent or null notes leaves notes empty; a value of any other type than string is an error
  // rather than being ignored.
  if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return Failure{"the release description's notes are not text"};
    r.notes = it->get<std::string>();
  }
  if (auto it = doc.find("pub_date"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return Failure{"the release description's pub_date is not text"};
    r.pub_date = it->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return Failure{"the release description has no platforms"};
  // Only this build's entry, e.g. "linux-x86_64", is looked at, so a malformed entry for another
  // platform does not fail the parse.
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return Failure{"the release description has no entry for " + std::string(platform)};
  const json* url = string_field(*entry, "url");
  const json* signature = string_field(*entry, "signature");
  // An empty url string counts as missing; whether it is https is left to the caller.
  if (!url || url->get_ref<const std::string&>().empty())
    return Failure{"the release description has no url for " + std::string(platform)};
  if (!signature) return Failure{"the release description has no signature for " + std::string(platform)};
  auto sig_text = decode_base64(signature->get_ref<const std::string&>());
  if (!sig_text) return Failure{"the release description's signature is not valid base64"};
  r.url = url->get<std::string>();
  r.signature = std::move(*sig_text);
  return r;
}

bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version) {
  if (version.empty()) return false;
  std::string wanted = "version:" + std::string(version);
  std::size_t at = 0;
  // Tokens are split on single spaces or tabs, so two separators in a row give an empty token that
  // never matches. The <= bound still examines a trailing empty token, and at = end + 1 past the
  // last token ends the loop. Example: "timestamp:1 version:1.2.0" with version "1.2.0" gives
  // "timestamp:1", then "version:1.2.0", which matches; "version:1.2.0-rc" would not.
  while (at <= trusted_comment.size()) {
    std::size_t end = trusted_comment.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = trusted_comment.size();
    if (trusted_comment.substr(at, end - at) == wanted) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace orvane
