/*
 * Verifies a P-256 signature over a text and turns the signer's public key into a short mark.
 * CheckSignature decodes both base64url inputs, parses the key, converts the signature for OpenSSL
 * and verifies it with SHA-256. A refusal at any step gives an empty string, so a mark is returned
 * only after the signature has verified.
 */
#include "board/mark.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "board/intake.h"

namespace board {
namespace {

// Base64url without padding, as the page writes it; nullopt for anything else.
std::optional<std::vector<uint8_t>> FromBase64Url(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // The low count bits wait for the next digit. For "TQ", 19 and 16 give 1232 in 12 bits;
      // shifting right by 4 yields 77, the byte "M".
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  if (count >= 6) return std::nullopt;  // a lone digit holds no byte
  return out;
}

}  // namespace

std::string SignedText(const std::string& digest, const std::string& token) {
  return "grimblewheel run " + digest + " " + token;
}

std::string CheckSignature(const std::string& key, const std::string& signature,
                           const std::string& text) {
  // A P-256 key's SubjectPublicKeyInfo is 91 bytes, its signature 64.
  if (key.size() > 200 || signature.size() > 100) return {};
  const auto keyBytes = FromBase64Url(key);
  const auto raw = FromBase64Url(signature);
  if (!keyBytes || !raw || raw->size() != 64) return {};
  // d2i_PUBKEY moves p past what it parsed, so the comparison with the end below refuses keys with
  // trailing bytes.
  const uint8_t* p = keyBytes->data();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(keyBytes->size())), EVP_PKEY_free);
  if (!pkey || p != keyBytes->data() + keyBytes->size() || !EVP_PKEY_is_a(pkey.get(), "EC"))
    return {};
  char group[32] = {};
  size_t groupLength = 0;
  if (EVP_PKEY_get_group_name(pkey.get(), group, sizeof group, &groupLength) != 1 ||
      std::string(group) != "prime256v1")
    return {};
  // Web Crypto writes r and s side by side; OpenSSL reads them in DER.
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  BIGNUM* r = BN_bin2bn(raw->data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw->data() + 32, 32, nullptr);
  // On success sig owns r and s, so they are freed by hand only on failure; BN_free accepts null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  unsigned char* der = nullptr;
  // Given a null der, OpenSSL allocates the buffer itself, which is why derHeld releases it with
  // OPENSSL_free.
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) return {};
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derHeld(
      der, [](unsigned char* d) { OPENSSL_free(d); });
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // EVP_DigestVerify returns 0 for a mismatch and may return a negative value for other errors, so
  // only exactly 1 counts as verified.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(derLength),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
    return {};
  // 64 bits of the key's digest: a player's own among the table's.
  return Digest(*keyBytes).substr(0, 16);
}

}  // namespace board
