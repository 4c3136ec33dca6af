#pragma once
// Minisign signatures over Ed25519 (libsodium), the form updates are signed in.
//
// Public-key file: "untrusted comment: ..." then base64("Ed" | key id (8 bytes) | public key (32)).
// Signature file:  "untrusted comment: ..."
//                  base64(algorithm "Ed" or "ED" | key id (8) | signature (64))
//                  "trusted comment: <text>"
//                  base64(global signature (64))
// "Ed" signs the payload itself, "ED" its BLAKE2b-512 digest; the global signature signs the
// signature bytes followed by the trusted comment's text, so that the comment cannot be altered.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The key from the base64 text of a whole public-key file (as the build settings carry it).
Expected<MinisignKey> decode_minisign_key_file(std::string_view base64_file);

// The key from a public-key file's text (its comment line is optional).
Expected<MinisignKey> parse_minisign_key_file(std::string_view file_text);

// Checks a signature file's text against `payload`. Success yields the trusted comment's text.
// Every failure (malformed file, unknown algorithm, other key, bad signature, altered trusted
// comment) is an error; nothing is accepted on a partial check.
Expected<std::string> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                      std::string_view payload);

// Standard base64 (with padding); none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace orvane
