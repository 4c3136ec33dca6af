#pragma once
// Minisign key pairs and signature files made in the test with libsodium.
#include <sodium.h>

#include <string>
#include <string_view>

namespace orvane::test {

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct SigningKey {
  std::string key_id = std::string(8, '\0');
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];

  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string public_key_file() const {
    // As minisign writes it: the key id in upper-case hexadecimal (little-endian) in the comment.
    std::string id_hex;
    for (int i = 7; i >= 0; --i) {
      static const char digits[] = "0123456789ABCDEF";
      auto b = static_cast<unsigned char>(key_id[i]);
      id_hex += digits[b >> 4];
      id_hex += digits[b & 15];
    }
    return "untrusted comment: minisign public key " + id_hex + "\n" +
           to_base64("Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
  }
  // What the build settings carry: base64 of the whole public-key file.
  std::string public_key_setting() const { return to_base64(public_key_file()); }

  std::string sign(std::string_view bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  // A signature file; `prehash` selects "ED" (BLAKE2b-512 of the payload) over "Ed".
  std::string signature_file(std::string_view payload, bool prehash = false,
                             std::string_view trusted = "timestamp:1765000000\tfile:orvane") const {
    std::string sig;
    if (prehash) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         nullptr, 0);
      sig = sign(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    } else {
      sig = sign(payload);
    }
    std::string global = sign(sig + std::string(trusted));
    return "untrusted comment: signature from minisign secret key\n" +
           to_base64(std::string(prehash ? "ED" : "Ed") + key_id + sig) + "\ntrusted comment: " + std::string(trusted) +
           "\n" + to_base64(global) + "\n";
  }
};

}  // namespace orvane::test
