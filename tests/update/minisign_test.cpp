/*
 * Tests minisign key decoding, signature verification and base64 decoding against key pairs and
 * signature files made fresh by SigningKey. A signature file has four lines: the untrusted
 * comment, then base64 of the algorithm, key id and signature, then the trusted comment, then
 * base64 of the global signature over the signature and the trusted comment. The two line helpers
 * rewrite or read single lines to produce each kind of damage. Each refusal is checked against the
 * exact reason text verify_minisign returns.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstring>

#include "update/minisign_fixture.h"

namespace orvane {
namespace {

using test::SigningKey;
using test::to_base64;

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& file, int index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (int i = 0; start < file.size(); ++i) {
    std::size_t nl = file.find('\n', start);
    // Every output line ends with a newline; a four-line file comes back as four lines, with only
    // line `index` changed.
    out += (i == index ? line : file.substr(start, nl - start)) + "\n";
    start = nl + 1;
  }
  return out;
}

std::string line_of(const std::string& file, int index) {
  std::size_t start = 0;
  // Skips `index` newlines. On a signature file, index 1 yields the base64 signature line without
  // its newline.
  for (int i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

TEST(MinisignKey, DecodesTheBuildSettingForm) {
  SigningKey k;
  auto key = decode_minisign_key_file(k.public_key_setting());
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->key_id.data()), 8), k.key_id);
  EXPECT_EQ(0, std::memcmp(key->public_key.data(), k.pk, 32));
  // The length follows from fixed sizes. The comment line is 39 characters of text, 16 hex digits
  // and a newline, which is 56 bytes. The key line is base64 of 42 bytes ("Ed", an 8-byte id and a
  // 32-byte key), which is 56 characters plus a newline, so 57 bytes. That makes 113 bytes, and
  // base64 of 113 bytes is 38 groups, or 152 characters.
  EXPECT_EQ(std::string(k.public_key_setting()).size(), 152u) << "the form the window's build check expects";
}

TEST(MinisignKey, AcceptsWhatTheWindowsBuildCheckAccepts) {
  // The key of the build settings' own check, decoded the same way at run time.
  auto key = decode_minisign_key_file(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApSV1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=");
  ASSERT_TRUE(key) << key.error();
  // The key id comes back as raw bytes, so it is compared as an array of eight values.
  EXPECT_EQ(key->key_id, (std::array<std::uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The same shape whose key line is not "Ed".
  EXPECT_FALSE(decode_minisign_key_file(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApXR1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo="));
}

TEST(MinisignKey, RefusesWhatIsNotAnEd25519KeyFile) {
  SigningKey k;
  std::string raw_pk(reinterpret_cast<const char*>(k.pk), 32);
  struct Case {
    const char* what;
    std::string setting;
  } cases[] = {
      {"not base64", "not base64!"},
      {"empty", ""},
      {"short key line", to_base64("untrusted comment: x\n" + to_base64("Ed" + k.key_id) + "\n")},
      {"other algorithm", to_base64("untrusted comment: x\n" + to_base64("XX" + k.key_id + raw_pk) + "\n")},
      {"two key lines", to_base64(k.public_key_file() + to_base64("Ed" + k.key_id + raw_pk) + "\n")},
  };
  // "short key line" drops the 32-byte key after the id. "two key lines" appends a second key line
  // to a valid file, so any trailing extra line must cause a refusal rather than be ignored.
  for (const auto& c : cases) EXPECT_FALSE(decode_minisign_key_file(c.setting)) << c.what;
}

TEST(MinisignVerify, AcceptsBothAlgorithmsAndYieldsTheTrustedComment) {
  SigningKey k;
  auto key = *decode_minisign_key_file(k.public_key_setting());
  std::string payload = "\x7f" "ELF new executable";
  for (bool prehash : {false, true}) {
    // On success the result is the trusted comment text, which is why it is compared with the text
    // passed to the signer.
    auto ok = verify_minisign(key, k.signature_file(payload, prehash, "timestamp:42"), payload);
    ASSERT_TRUE(ok) << ok.error() << (prehash ? " (ED)" : " (Ed)");
    EXPECT_EQ(*ok, "timestamp:42");
  }
  // An empty payload signs and verifies like any other.
  EXPECT_TRUE(verify_minisign(key, k.signature_file(""), ""));
  // A file with CRLF line ends, as an editor on another system might leave it.
  std::string crlf;
  // Each "\n" becomes "\r\n", so verification succeeds only if the trailing "\r" is dropped from
  // each line.
  for (char c : k.signature_file(payload)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_minisign(key, crlf, payload));
}

TEST(MinisignVerify, RefusesEveryTamperedOrForeignSignature) {
  SigningKey k, other;
  auto key = *decode_minisign_key_file(k.public_key_setting());
  // A 100000-byte payload; the tampered copy differs only at index 500.
  std::string payload(100000, 'p');
  std::string good = k.signature_file(payload);
  std::string good_ed = k.signature_file(payload, true);

  // The same key id on another key: the id matches, the signature cannot.
  SigningKey impostor;
  // The copied id lets the key-id check pass, so only the signature check can refuse it.
  impostor.key_id = k.key_id;

  std::string tampered_payload = payload;
  tampered_payload[500] = 'q';

  // The trusted comment changed after signing; the payload's own signature still verifies.
  std::string new_comment = with_line(good, 2, "trusted comment: timestamp:1\tfile:evil");

  // An "ED" signature relabelled "Ed" (and the reverse) must not verify.
  auto relabel = [&](const std::string& file, const char* alg) {
    // The algorithm bytes are overwritten while the key id and signature bytes are kept as they
    // are, so only the label changes the outcome.
    auto raw = *decode_base64(line_of(file, 1));
    raw.replace(0, 2, alg);
    return with_line(file, 1, to_base64(raw));
  };

  // Each refusal names its own reason.
  const std::string not_minisign = "the update signature is not a minisign signature";
  const std::string does_not_verify = "the update's signature does not verify";
  const std::string comment_does_not_verify = "the update signature's trusted comment does not verify";
  struct Case {
    const char* what;
    std::string signature;
    std::string payload;
    std::string reason;
  } cases[] = {
      {"tampered payload (Ed)", good, tampered_payload, does_not_verify},
      {"tampered payload (ED)", good_ed, tampered_payload, does_not_verify},
      {"truncated payload", good, payload.substr(0, payload.size() - 1), does_not_verify},
      {"other key id", other.signature_file(payload), payload, "the update is signed with another key"},
      {"same id, other key", impostor.signature_file(payload), payload, does_not_verify},
      {"tampered trusted comment", new_comment, payload, comment_does_not_verify},
      {"global signature of another key", with_line(good, 3, line_of(other.signature_file(payload), 3)), payload,
       comment_does_not_verify},
      {"prehashed relabelled as plain", relabel(good_ed, "Ed"), payload, does_not_verify},
      {"plain relabelled as prehashed", relabel(good, "ED"), payload, does_not_verify},
      {"unknown algorithm", relabel(good, "Ex"), payload, "the update signature uses an unknown algorithm"},
      {"missing global signature", good.substr(0, good.rfind('\n', good.size() - 2) + 1), payload, not_minisign},
      {"no trusted comment prefix", with_line(good, 2, "comment: timestamp:1765000000\tfile:orvane"), payload,
       not_minisign},
      {"signature line not base64", with_line(good, 1, "@@@@"), payload, not_minisign},
      {"empty file", "", payload, not_minisign},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(key, c.signature, c.payload);
    EXPECT_FALSE(r) << c.what;
    // error() is read only when the result is a refusal, so an unexpected success reports just its
    // case name.
    if (!r) {
      EXPECT_EQ(r.error(), c.reason) << c.what;
    }
  }
}

TEST(Base64, TakesOnlyCanonicalTextOfTheStandardAlphabet) {
  EXPECT_EQ(decode_base64("b3J2YW5lIQ=="), "orvane!");
  // Empty text is accepted and decodes to empty bytes rather than being refused.
  EXPECT_EQ(decode_base64(""), "");
  struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"bytes above 0x7F after digits", "b3J2\xa9\xa9\xa9\xa9"},
      {"bytes above 0x7F alone", "\xa9\xa9\xa9\xa9"},
      {"URL-safe digits", "b3J2YW5l_-=="},
      {"missing padding", "b3J2YW5lIQ"},
      {"non-zero bits in the padding", "b3J2YW5="},
      {"a blank inside", "b3J2 YW5l"},
      {"text after the padding", "b3J2YW5lIQ==b3J2"},
  };
  // For "non-zero bits in the padding", the last group "YW5=" carries 18 bits for 2 bytes, so the
  // low 2 bits of '5' (value 57, binary 111001) must be zero, and here they are 01. Input with
  // missing padding, another alphabet, whitespace or anything after the padding is refused the
  // same way.
  for (const auto& c : refused) EXPECT_FALSE(decode_base64(c.text)) << c.what;
}

}  // namespace
}  // namespace orvane
