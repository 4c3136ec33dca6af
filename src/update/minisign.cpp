/*
 * Checks minisign keys and signatures with libsodium. Files are split into lines, with trailing
 * blank lines dropped, and their fields are base64-decoded and checked for exact lengths. A
 * signature is accepted only after its algorithm tag and key id match and the payload verifies,
 * either directly or through its BLAKE2b-512 digest. The global signature over the signature bytes
 * and the trusted comment must then verify too, and the comment is returned. Each function that
 * calls libsodium first runs ensure_sodium. Each failure is a Failure with its own message.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvane {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The function-local static runs sodium_init only once, so only the first call can reach abort.
void ensure_sodium() {
  // sodium_init is safe to call repeatedly and from several threads; it fails only without a
  // usable random source, which no signature check may run without.
  static const int ready = sodium_init();
  if (ready < 0) {
    std::fprintf(stderr, "orvane: libsodium could not be initialised\n");
    std::abort();
  }
}

// Splits on '\n' and drops one trailing '\r' per line. "a\r\nb\n" gives ["a","b"], with no empty
// last line, and "a\n\nb" keeps the empty middle line. Empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Only spaces and tabs are removed; other whitespace stays.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  ensure_sodium();
  // libsodium 1.0.18 takes some bytes above 0x7F for base64 digits, so only the alphabet and the
  // padding may reach it.
  for (char c : text) {
    bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=';
    if (!alphabet) return std::nullopt;
  }
  // Every 4 characters decode to at most 3 bytes, plus 3 bytes of slack. A 56-character key line
  // gets 45 bytes of room for its 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding must also consume the whole text, so trailing characters the decoder stops at count
  // as failure.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

Expected<MinisignKey> parse_minisign_key_file(std::string_view file_text) {
  auto lines = split_lines(file_text);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  // After the optional comment line is removed, exactly one line, the key, must remain.
  if (lines.size() != 1) return Failure{"the update key is not a minisign public key"};
  auto raw = decode_base64(trim(lines[0]));
  // 42 bytes: a 2-byte algorithm tag, an 8-byte key id and a 32-byte public key, copied out at
  // offsets 2 and 10.
  if (!raw || raw->size() != 42) return Failure{"the update key is not a minisign public key"};
  if (raw->compare(0, 2, "Ed") != 0) return Failure{"the update key is not an Ed25519 minisign key"};
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

// The settings carry the whole key file base64-encoded, so it is decoded here once and again for
// its key line inside.
Expected<MinisignKey> decode_minisign_key_file(std::string_view base64_file) {
  auto file = decode_base64(trim(base64_file));
  if (!file) return Failure{"the update key is not valid base64"};
  return parse_minisign_key_file(*file);
}

Expected<std::string> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                      std::string_view payload) {
  ensure_sodium();
  auto lines = split_lines(signature_file);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  // Exactly four lines must remain after trailing blanks are dropped, with the comment prefixes on
  // the first and third.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Failure{"the update signature is not a minisign signature"};

  auto sig = decode_base64(trim(lines[1]));
  // 74 bytes: a 2-byte tag, an 8-byte key id and a 64-byte signature starting at offset 10.
  if (!sig || sig->size() != 74) return Failure{"the update signature is not a minisign signature"};
  std::string_view algorithm(sig->data(), 2);
  bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return Failure{"the update signature uses an unknown algorithm"};
  // The key id is compared before any signature math, so a file signed with another key fails with
  // its own message.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return Failure{"the update is signed with another key"};
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int verified;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so the digest is BLAKE2b-512, and that digest is what an
    // "ED" signature signs.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest, sizeof digest, key.public_key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(payload.data()),
                                           payload.size(), key.public_key.data());
  }
  if (verified != 0) return Failure{"the update's signature does not verify"};

  // The text after the prefix is kept untrimmed, since its exact bytes are signed. Only a trailing
  // '\r' was removed by split_lines.
  std::string comment(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(trim(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES)
    return Failure{"the update signature is not a minisign signature"};
  // The global signature covers the 64 signature bytes followed by the comment text.
  std::string signed_comment(reinterpret_cast<const char*>(signature), 64);
  signed_comment += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return Failure{"the update signature's trusted comment does not verify"};
  // The comment is returned only after both signatures have verified.
  return comment;
}

}  // namespace orvane
