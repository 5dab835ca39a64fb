/*
 * Creates and checks the identities of the phone link and decides which fingerprints may connect.
 * An identity is a certificate and key in Base64 DER, and its fingerprint is the SHA-256 of the
 * decoded certificate bytes. Enrollment runs from the certificate to its P-256 key, then to the
 * signature over the prefixed challenge, and gives back the fingerprint, the form of key that Gate
 * looks up. The DER helpers accept one exact encoding and run before the signature reaches GnuTLS.
 * Address parsing stands apart and shares no state with the rest.
 */
#include "mobile-link/lib.h"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/base64.h"
#include "common/unicode.h"

namespace orvex::mobile_link {

namespace {

// Signed ahead of the challenge, so a signature the key made over other data does not count as an
// enrollment proof.
constexpr std::string_view kEnrollPrefix = "orvex-mobile-enroll/v1:";

std::string gnutls_text(int rc) { return gnutls_strerror(rc); }

// Borrows the bytes, so `bytes` must outlive the datum. The const_cast is there because the GnuTLS
// type has no const pointer.
gnutls_datum_t datum(std::string_view bytes) {
  return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                        static_cast<unsigned>(bytes.size())};
}

// Takes a DER length at `der[i]`; gives the content's offset and length, or
// nothing for an indefinite, non-minimal or overlong form.
bool der_length(std::string_view der, std::size_t& i, std::size_t& length) {
  if (i >= der.size()) return false;
  auto first = static_cast<unsigned char>(der[i++]);
  if (first < 0x80) {
    length = first;
    return true;
  }
  // Long form: the low seven bits count the length bytes that follow. 82 01 0a gives count 2 and
  // length 0x010a = 266.
  std::size_t count = first & 0x7f;
  if (count == 0 || count > 4 || i + count > der.size()) return false;
  // A leading zero byte means that fewer length bytes would have done.
  if (der[i] == 0) return false;
  length = 0;
  for (std::size_t k = 0; k < count; ++k) length = (length << 8) | static_cast<unsigned char>(der[i++]);
  // Lengths below 128 must use the short form, so 81 7f is refused.
  if (length < 0x80) return false;
  return true;
}

// Whether `der` is exactly one DER SEQUENCE, nothing before or after it.
bool single_der_sequence(std::string_view der) {
  std::size_t i = 0;
  if (der.empty() || static_cast<unsigned char>(der[i++]) != 0x30) return false;
  std::size_t length = 0;
  if (!der_length(der, i, length)) return false;
  // Equality refuses both a truncated sequence and trailing bytes.
  return i + length == der.size();
}

// The order of the P-256 group, big-endian.
constexpr std::array<unsigned char, 32> kP256Order = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

// Reads one DER INTEGER at `der[i]` that is a scalar of P-256 (0 < v < n).
bool read_p256_scalar(std::string_view der, std::size_t& i) {
  if (i >= der.size() || static_cast<unsigned char>(der[i++]) != 0x02) return false;
  std::size_t length = 0;
  if (!der_length(der, i, length) || length == 0 || i + length > der.size()) return false;
  std::string_view value = der.substr(i, length);
  i += length;
  if (static_cast<unsigned char>(value[0]) & 0x80) return false;  // negative
  // A leading zero is allowed only where it keeps the number positive: 00 80 passes, 00 7f is
  // refused as padded.
  if (value.size() > 1 && value[0] == 0 && !(static_cast<unsigned char>(value[1]) & 0x80)) return false;
  while (!value.empty() && value[0] == 0) value.remove_prefix(1);
  // With leading zeros stripped, an empty value is the number 0, and more than 32 bytes exceeds
  // the order.
  if (value.empty() || value.size() > kP256Order.size()) return false;
  // The order's first byte is not zero, so a shorter number is below it.
  if (value.size() < kP256Order.size()) return true;
  // At equal length, comparing big-endian bytes gives the numeric order.
  return std::memcmp(value.data(), kP256Order.data(), kP256Order.size()) < 0;
}

bool is_der_p256_signature(std::string_view der) {
  if (!single_der_sequence(der)) return false;
  // Skips the SEQUENCE tag. single_der_sequence has already read this length successfully, so the
  // second der_length call cannot fail.
  std::size_t i = 1;
  std::size_t length = 0;
  der_length(der, i, length);
  // Each call moves `i` past one INTEGER, first r and then s; the last test refuses anything after
  // them inside the sequence.
  return read_p256_scalar(der, i) && read_p256_scalar(der, i) && i == der.size();
}

// Holds one GnuTLS handle and frees it when the scope ends, so the early error returns below need
// no cleanup. Copying is disabled because two owners would free the handle twice.
template <class T, void (*Free)(T)>
struct Owned {
  T value = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (value) Free(value);
  }
};
using OwnedCert = Owned<gnutls_x509_crt_t, gnutls_x509_crt_deinit>;
using OwnedKey = Owned<gnutls_x509_privkey_t, gnutls_x509_privkey_deinit>;
using OwnedPubkey = Owned<gnutls_pubkey_t, gnutls_pubkey_deinit>;

// Exports through a gnutls datum into a string; the datum is wiped if it held
// key material.
std::string take_datum(gnutls_datum_t& d, bool secret) {
  std::string out(reinterpret_cast<const char*>(d.data), d.size);
  // Wiped before it is freed, as freed memory may keep its contents.
  if (secret && d.data) gnutls_memset(d.data, 0, d.size);
  gnutls_free(d.data);
  d.data = nullptr;
  return out;
}

// Colons are allowed for bare IPv6 addresses. Names outside ASCII and zone suffixes with "%" are
// refused.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '_';
}

// An optional "+" and decimal digits, at most 65,535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so `value` is at most 65,535 before the next one and cannot
    // overflow however long the text is. Zero passes here and is refused by
    // mobile_link_parse_address.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string mobile_link_fingerprint(std::string_view der) {
  unsigned char digest[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, der.data(), der.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (std::size_t i = 0; i < 32; ++i) {
    // High half first, so byte 0xa3 becomes "a3".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return out;
}

Result<std::string> mobile_link_decode_base64(std::string_view text) {
  // Checked before decoding, which bounds the work and memory that a long text can cost.
  if (text.size() > kMaxEncodedIdentity) return make_error("Identity is too large");
  auto bytes = base64_decode(text);
  if (!bytes) return make_error("Invalid identity encoding");
  return std::move(bytes).value();
}

Result<std::string> mobile_link_fingerprint_base64(std::string_view text) {
  // The bytes are only hashed, not parsed, so success does not mean that the text holds a
  // certificate.
  auto der = TRY(mobile_link_decode_base64(text));
  return mobile_link_fingerprint(der);
}

std::uint64_t mobile_link_now_secs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

Result<records::Identity> mobile_link_generate_identity() {
  OwnedKey key;
  int rc = gnutls_x509_privkey_init(&key.value);
  // From here each step runs only if the ones before it succeeded, and a single check at the end
  // reports the first error.
  if (rc >= 0)
    rc = gnutls_x509_privkey_generate(key.value, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
  if (rc < 0) return make_error(gnutls_text(rc));

  OwnedCert cert;
  rc = gnutls_x509_crt_init(&cert.value);
  if (rc >= 0) rc = gnutls_x509_crt_set_version(cert.value, 3);
  unsigned char serial[16];
  if (rc >= 0) rc = gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial);
  serial[0] &= 0x7f;  // a positive serial number
  if (rc >= 0) rc = gnutls_x509_crt_set_serial(cert.value, serial, sizeof serial);
  std::time_t now = std::time(nullptr);
  // Starts a day in the past, so a peer whose clock is some hours behind does not find the
  // certificate not yet valid.
  if (rc >= 0) rc = gnutls_x509_crt_set_activation_time(cert.value, now - 24 * 3600);
  // Identities are pinned by fingerprint; the validity only has to be wide.
  if (rc >= 0) rc = gnutls_x509_crt_set_expiration_time(cert.value, static_cast<std::time_t>(4102444800));
  static constexpr char kName[] = "orvex.local";
  if (rc >= 0)
    rc = gnutls_x509_crt_set_dn_by_oid(cert.value, GNUTLS_OID_X520_COMMON_NAME, 0, "Orvex", 5);
  if (rc >= 0)
    rc = gnutls_x509_crt_set_subject_alt_name(cert.value, GNUTLS_SAN_DNSNAME, kName, sizeof kName - 1,
                                              GNUTLS_FSAN_SET);
  if (rc >= 0) rc = gnutls_x509_crt_set_key(cert.value, key.value);
  // Signed by its own key, and last, because the signature covers all the fields set above.
  if (rc >= 0) rc = gnutls_x509_crt_sign2(cert.value, cert.value, key.value, GNUTLS_DIG_SHA256, 0);
  if (rc < 0) return make_error(gnutls_text(rc));

  gnutls_datum_t cert_der{nullptr, 0};
  rc = gnutls_x509_crt_export2(cert.value, GNUTLS_X509_FMT_DER, &cert_der);
  if (rc < 0) return make_error(gnutls_text(rc));
  std::string cert_bytes = take_datum(cert_der, false);
  gnutls_datum_t key_der{nullptr, 0};
  rc = gnutls_x509_privkey_export2_pkcs8(key.value, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &key_der);
  if (rc < 0) return make_error(gnutls_text(rc));
  std::string key_bytes = take_datum(key_der, true);
  records::Identity identity{base64_encode(cert_bytes), base64_encode(key_bytes)};
  // Clears the raw copy only; the returned identity still holds the key as Base64, which the
  // caller must keep secret.
  gnutls_memset(key_bytes.data(), 0, key_bytes.size());
  return identity;
}

Result<std::string> mobile_link_verify_enrollment(std::string_view certificate, std::string_view challenge,
                                                  std::string_view proof) {
  auto der = TRY(mobile_link_decode_base64(certificate));
  OwnedCert cert;
  gnutls_datum_t cert_datum = datum(der);
  // The fingerprint covers every decoded byte, so extra bytes after the certificate would give the
  // same certificate a second fingerprint.
  if (!single_der_sequence(der) || gnutls_x509_crt_init(&cert.value) < 0 ||
      gnutls_x509_crt_import(cert.value, &cert_datum, GNUTLS_X509_FMT_DER) < 0)
    return make_error("Invalid device certificate");

  OwnedPubkey pubkey;
  gnutls_ecc_curve_t curve = GNUTLS_ECC_CURVE_INVALID;
  if (gnutls_pubkey_init(&pubkey.value) < 0 || gnutls_pubkey_import_x509(pubkey.value, cert.value, 0) < 0 ||
      gnutls_pubkey_get_pk_algorithm(pubkey.value, nullptr) != GNUTLS_PK_ECDSA)
    return make_error("Invalid device key");
  // The coordinates are exported only to learn the curve, and are freed before `rc` is checked so
  // that no return path leaks them.
  gnutls_datum_t x{nullptr, 0}, y{nullptr, 0};
  int rc = gnutls_pubkey_export_ecc_raw(pubkey.value, &curve, &x, &y);
  gnutls_free(x.data);
  gnutls_free(y.data);
  if (rc < 0 || curve != GNUTLS_ECC_CURVE_SECP256R1 || gnutls_pubkey_verify_params(pubkey.value) < 0)
    return make_error("Invalid device key");

  auto signature = TRY(mobile_link_decode_base64(proof));
  if (!is_der_p256_signature(signature)) return make_error("Invalid device proof");

  std::string message;
  message.reserve(kEnrollPrefix.size() + challenge.size());
  message.append(kEnrollPrefix).append(challenge);
  gnutls_datum_t data = datum(message);
  gnutls_datum_t sig = datum(signature);
  // Takes the message itself and hashes it with SHA-256 as part of the check; a negative result
  // means the signature does not match.
  if (gnutls_pubkey_verify_data2(pubkey.value, GNUTLS_SIGN_ECDSA_SHA256, 0, &data, &sig) < 0)
    return make_error("Device could not prove its identity");
  return mobile_link_fingerprint(der);
}

Gate::Gate(Clock clock) : table_(std::make_shared<Table>()) {
  // Set once, before the table can be shared. is_allowed calls the clock under the read lock, so a
  // custom clock must bear calls from several threads at once and must not insert into or remove
  // from the same gate.
  table_->clock = clock ? std::move(clock) : Clock(&mobile_link_now_secs);
}

// An existing entry gets the new expiry, even an earlier one; no expiry makes it permanent.
void Gate::insert(std::string fingerprint, std::optional<std::uint64_t> expiry) {
  std::unique_lock lock(table_->lock);
  table_->entries.insert_or_assign(std::move(fingerprint), expiry);
}

bool Gate::is_allowed(std::string_view fingerprint) const {
  std::shared_lock lock(table_->lock);
  auto it = table_->entries.find(fingerprint);
  if (it == table_->entries.end()) return false;
  if (!it->second) return true;
  // With expiry 1000 the fingerprint is allowed at 999 and refused at 1000.
  return *it->second > table_->clock();
}

// An unknown fingerprint is ignored. Searching by string_view first avoids building a string for
// the erase.
void Gate::remove(std::string_view fingerprint) {
  std::unique_lock lock(table_->lock);
  auto it = table_->entries.find(fingerprint);
  if (it != table_->entries.end()) table_->entries.erase(it);
}

Result<Address> mobile_link_parse_address(std::string_view text) {
  static constexpr char kEnter[] = "Enter a hostname or IP address with an optional port";
  // Trim Unicode white space at both ends.
  for (std::size_t n; !text.empty() && (n = white_space_at(text, 0)) > 0;) text.remove_prefix(n);
  // UTF-8 can't be stepped backwards directly, so this tries the last 1, 2 and 3 bytes and cuts
  // them when one white space character fills them exactly. It repeats until nothing was cut.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      std::size_t at = text.size() - back;
      if (white_space_at(text, at) == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
  }
  // The limit applies to the whole trimmed text, brackets and port included.
  if (text.empty() || text.size() > 253) return make_error(kEnter);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#' || c == '@' || white_space_at(text, i) > 0) return make_error(kEnter);
  }

  Address address;
  if (text[0] == '[') {
    auto close = text.find(']', 1);
    if (close == std::string_view::npos) return make_error("Invalid IPv6 address");
    // For "[::1]:80" `close` is 4, so the literal is "::1" and the port text starts at index 6.
    std::string literal(text.substr(1, close - 1));
    in6_addr parsed{};
    // The parsed form serves only as a check; the host keeps the spelling the user typed.
    if (inet_pton(AF_INET6, literal.c_str(), &parsed) != 1) return make_error("Invalid IPv6 address");
    // Nothing after the bracket leaves the default port in place.
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return make_error("Invalid port");
      auto port = parse_port(text.substr(close + 2));
      if (!port) return make_error("Invalid port");
      address.port = *port;
    }
    address.host = std::move(literal);
  } else {
    auto colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    // Only a single colon separates a port. "pc" and "fe80::1:80" are taken whole as the host,
    // with the default port, so an IPv6 address needs brackets to carry a port.
    if (colons != 1) {
      address.host = std::string(text);
    } else {
      auto colon = text.find(':');
      auto port = parse_port(text.substr(colon + 1));
      if (!port) return make_error("Invalid port");
      address.host = std::string(text.substr(0, colon));
      address.port = *port;
    }
  }
  // Catches "pc:0" and ":80", which the steps above let through.
  if (address.port == 0 || address.host.empty()) return make_error("Invalid address");
  for (char c : address.host)
    if (!is_host_char(c)) return make_error("Invalid address");
  return address;
}

}  // namespace orvex::mobile_link
