/*
 * Signs an enrollment challenge with a phone's key through GnuTLS, and wraps Base64 text as PEM.
 * The key arrives as Base64 of DER and the signature leaves in the same form; the two functions
 * share no state.
 */
#include "support/enrollment_proof.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include "common/base64.h"

namespace orvex::mobile_link::test {

Result<std::string> enrollment_proof(const records::Identity& phone, std::string_view challenge) {
  std::string key = TRY(base64_decode(phone.private_key));
  gnutls_privkey_t pk = nullptr;
  gnutls_privkey_init(&pk);
  // The datums only point into `key` and `message`, so both strings must stay unchanged until
  // signing is done.
  gnutls_datum_t k{reinterpret_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
  std::string message = "orvex-mobile-enroll/v1:" + std::string(challenge);
  gnutls_datum_t m{reinterpret_cast<unsigned char*>(message.data()), static_cast<unsigned>(message.size())};
  gnutls_datum_t sig{nullptr, 0};
  int r = gnutls_privkey_import_x509_raw(pk, &k, GNUTLS_X509_FMT_DER, nullptr, 0);
  if (r >= 0) r = gnutls_privkey_sign_data(pk, GNUTLS_DIG_SHA256, 0, &m, &sig);
  gnutls_privkey_deinit(pk);
  // Checked only after the key handle is released, so a failed import or signature does not leak
  // it.
  if (r < 0) return make_error(gnutls_strerror(r));
  std::string proof = base64_encode(std::string_view(reinterpret_cast<const char*>(sig.data), sig.size));
  gnutls_free(sig.data);
  return proof;
}

std::string pem_text(const char* label, const std::string& base64) {
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  // 100 characters give lines of 64 and 36; empty text gives no line between the markers.
  for (std::size_t i = 0; i < base64.size(); i += 64) out += base64.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

}  // namespace orvex::mobile_link::test
