/*
 * Seals access tokens for storage and opens them again, using GnuTLS and a key held in the Secret
 * Service. Both directions get the key from token_key, but only protect_token lets it make one;
 * opening without a stored key is an error. Text that lacks the header never reaches the key
 * lookup and is handed back as it is.
 */
#include "records/protected_token.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cstring>
#include <mutex>

#include "common/base64.h"
#include "platform/secret_service.h"

namespace orvex::records {

namespace {

// unprotect_token tells sealed values from plain ones by this prefix alone. If it changed, values
// already sealed would be taken for plain tokens.
constexpr std::string_view kHeader = "ORVEXTK1";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// A damaged key is an error and is not replaced, even when token_key may create one: a new key
// could not open tokens sealed under the old.
Result<std::string> decode_key(const std::string& stored) {
  auto key = base64_decode(stored);
  if (key && key->size() == kKeySize) return *key;
  return make_error("The saved token protection key is damaged");
}

// The per-user key from the Secret Service; made and stored when `create`.
// Looking it up and making it happen under one lock, and a made key is read
// back after the store: two callers never seal with different keys, and the
// key used is always the one the keyring keeps.
Result<std::string> token_key(bool create) {
  static std::mutex key_mutex;
  std::lock_guard lock(key_mutex);
  auto stored = TRY(platform::secret_lookup(kTokenKeyEntry));
  if (stored) return decode_key(*stored);
  if (!create) return make_error(std::string(kTokenUnreadable));
  std::string key(kKeySize, '\0');
  if (gnutls_rnd(GNUTLS_RND_KEY, key.data(), key.size()) != 0) return make_error("Could not make a token protection key");
  TRY_STATUS(platform::secret_store(kTokenKeyEntry, "Orvex token protection key", base64_encode(key)));
  auto kept = TRY(platform::secret_lookup(kTokenKeyEntry));
  if (!kept) return make_error("The token protection key could not be read back after it was saved");
  return decode_key(*kept);
}

// Frees the cipher handle on each return path. The handle is usable only after init has returned
// true.
struct Aead {
  gnutls_aead_cipher_hd_t handle = nullptr;
  ~Aead() {
    if (handle) gnutls_aead_cipher_deinit(handle);
  }
  bool init(std::string& key) {
    gnutls_datum_t k{reinterpret_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
    return gnutls_aead_cipher_init(&handle, GNUTLS_CIPHER_AES_256_GCM, &k) == 0;
  }
};

}  // namespace

Result<std::string> protect_token(std::string_view plain) {
  std::string key = TRY(token_key(true));
  Aead aead;
  if (!aead.init(key)) return make_error("Could not protect the access token");
  std::string nonce(kNonceSize, '\0');
  // GCM must not use a nonce twice under one key, so each call draws a new one.
  if (gnutls_rnd(GNUTLS_RND_NONCE, nonce.data(), nonce.size()) != 0) return make_error("Could not protect the access token");
  // Leaves room for the tag that encryption appends: a 40-byte token needs 56 bytes. sealed_size
  // goes in as the capacity and comes out as the length written.
  std::string sealed(plain.size() + kTagSize, '\0');
  std::size_t sealed_size = sealed.size();
  if (gnutls_aead_cipher_encrypt(aead.handle, nonce.data(), nonce.size(), kHeader.data(), kHeader.size(), kTagSize,
                                 plain.data(), plain.size(), sealed.data(), &sealed_size) != 0)
    return make_error("Could not protect the access token");
  sealed.resize(sealed_size);
  std::string bytes(kHeader);
  bytes += nonce;
  bytes += sealed;
  return base64_encode(bytes);
}

Result<StoredToken> unprotect_token(std::string_view stored) {
  auto bytes = base64_decode(stored);
  if (!bytes || bytes->size() < kHeader.size() || std::string_view(*bytes).substr(0, kHeader.size()) != kHeader)
    return StoredToken{std::string(stored), true};
  // The least is 8 + 12 + 16 = 36 bytes, which is a sealed empty token.
  if (bytes->size() < kHeader.size() + kNonceSize + kTagSize) return make_error(std::string(kTokenUnreadable));
  std::string key = TRY(token_key(false));
  Aead aead;
  if (!aead.init(key)) return make_error(std::string(kTokenUnreadable));
  const char* nonce = bytes->data() + kHeader.size();
  const char* sealed = nonce + kNonceSize;
  std::size_t sealed_size = bytes->size() - kHeader.size() - kNonceSize;
  std::string plain(sealed_size, '\0');
  std::size_t plain_size = plain.size();
  // The header is authenticated along with the token, so it must be the same bytes as when
  // sealing. A wrong key or a changed byte fails here.
  if (gnutls_aead_cipher_decrypt(aead.handle, nonce, kNonceSize, kHeader.data(), kHeader.size(), kTagSize, sealed,
                                 sealed_size, plain.data(), &plain_size) != 0)
    return make_error(std::string(kTokenUnreadable));
  plain.resize(plain_size);
  return StoredToken{std::move(plain), false};
}

}  // namespace orvex::records
