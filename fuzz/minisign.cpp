// Update keys and signatures: the key files, the base64 of the build setting and the signature
// files are parsed without a fault, and a signature file is accepted only when it verifies under
// the key. The first byte picks the parser: 0 a public-key file, 1 a key setting (base64 of a
// key file), 2 a signature file over the payload "orvane", 3 bare base64.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "update/minisign.h"
#include "fuzz_check.h"

namespace {

// A fixed key, so that the seed corpus can hold signatures that verify.
const orvane::MinisignKey& fuzz_key() {
  static const orvane::MinisignKey key = [] {
    FUZZ_CHECK(sodium_init() >= 0);
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::memset(seed, 0x42, sizeof seed);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    orvane::MinisignKey k;
    std::memcpy(k.key_id.data(), "fuzz-key", 8);
    std::memcpy(k.public_key.data(), pk, sizeof pk);
    return k;
  }();
  return key;
}

std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      if (auto key = orvane::parse_minisign_key_file(text)) {
        // What parses is a key of the Ed25519 form, and its setting form parses to the same key.
        auto again = orvane::decode_minisign_key_file(to_base64(text));
        FUZZ_CHECK(again && again->key_id == key->key_id && again->public_key == key->public_key);
      }
      break;
    case 1:
      (void)orvane::decode_minisign_key_file(text);
      break;
    case 2: {
      auto comment = orvane::verify_minisign(fuzz_key(), text, "orvane");
      // Whatever verifies names its trusted comment on the third line.
      if (comment) FUZZ_CHECK(text.find("trusted comment: " + *comment) != std::string_view::npos);
      break;
    }
    case 3:
      if (auto bytes = orvane::decode_base64(text)) {
        // Only canonical base64 is accepted, so encoding gives the text back.
        FUZZ_CHECK(to_base64(*bytes) == text);
      }
      break;
  }
  return 0;
}
