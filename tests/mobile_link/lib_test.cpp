/*
 * Checks the phone link's identity, enrollment, admission and address-parsing functions without
 * opening a connection. Certificates, keys and signatures go through files in a temporary
 * directory to command-line tools such as openssl, so the library is compared with independent
 * implementations. Bad input is mostly covered by tables in which an empty error string marks a
 * case that must succeed, and the other rows pin the exact error text. The admission table is
 * driven by a fake clock that the test moves by hand.
 */
#include "mobile-link/lib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/base64.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::mobile_link {
namespace {

using test::read_file;
using test::run_child;
using test::TempDir;
using test::write_file;

// Records a failure when the command exits non-zero but still returns its output, so the test goes
// on. The failure message reads the first two entries, so argv needs at least two.
std::string ok_output(const std::vector<std::string>& argv) {
  auto r = run_child(argv);
  EXPECT_EQ(r.exit_code, 0) << argv[0] << " " << argv[1] << ": " << r.err;
  return r.out;
}

// Each call makes a new identity; the certificate test relies on two calls giving different
// certificates.
records::Identity generated() {
  auto identity = mobile_link_generate_identity();
  EXPECT_TRUE(identity.ok()) << (identity.ok() ? "" : identity.error());
  return identity.value();
}

TEST(MobileLinkFingerprint, MatchesOpensslOverTheDerBytes) {
  TempDir dir;
  auto identity = generated();
  auto der = base64_decode(identity.certificate).value();
  write_file(dir / "cert.der", der);
  // Openssl parses the certificate and writes it out again, so the digest below is taken over its
  // own DER encoding. The fingerprint can match only if the generated bytes were already in that
  // form.
  ok_output({"/usr/bin/openssl", "x509", "-inform", "der", "-in", (dir / "cert.der").string(), "-outform", "der",
             "-out", (dir / "again.der").string()});
  auto digest = ok_output({"/usr/bin/sha256sum", (dir / "again.der").string()});
  auto fingerprint = mobile_link_fingerprint(der);
  // sha256sum prints 64 hex digits and then the file name, so only the digits are compared.
  EXPECT_EQ(fingerprint, digest.substr(0, 64));
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(mobile_link_fingerprint_base64(identity.certificate).value(), fingerprint);
  // Empty input is hashed like any other and still gives 64 digits.
  EXPECT_EQ(mobile_link_fingerprint("").size(), 64u);
}

TEST(MobileLinkDecodeBase64, BoundsTheSizeAndIsStrict) {
  struct Case {
    std::string text;
    std::string error;  // empty: decodes
  };
  // 4096 groups of four characters make 16384 characters of text, which decode to 4096 * 3 = 12288
  // bytes: the largest input accepted.
  std::string largest;
  for (int i = 0; i < 4096; ++i) largest += "QUFB";
  const std::vector<Case> cases = {
      {largest, ""},
      {largest + "Q", "Identity is too large"},
      {"QUE", "Invalid identity encoding"},          // padding missing
      {"QUFB\nQUFB", "Invalid identity encoding"},   // line break
      {"QUJ=", "Invalid identity encoding"},         // non-zero left-over bits
      {"QUI=", ""},
      {"QUE=", ""},
  };
  for (const auto& c : cases) {
    auto r = mobile_link_decode_base64(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.text.size();
    } else {
      ASSERT_FALSE(r.ok()) << c.text.substr(0, 16);
      EXPECT_EQ(r.error(), c.error) << c.text.substr(0, 16);
    }
  }
  EXPECT_EQ(mobile_link_decode_base64(largest)->size(), 12288u);
}

TEST(MobileLinkGenerateIdentity, IsAP256SelfSignedCertificateForOrvexLocal) {
  TempDir dir;
  auto identity = generated();
  write_file(dir / "cert.der", base64_decode(identity.certificate).value());
  write_file(dir / "key.der", base64_decode(identity.private_key).value());
  // certtool reads PEM unless told otherwise, hence the conversion.
  ok_output({"/usr/bin/openssl", "x509", "-inform", "der", "-in", (dir / "cert.der").string(), "-out",
             (dir / "cert.pem").string()});
  auto info = ok_output({"/usr/bin/certtool", "-i", "--infile", (dir / "cert.pem").string()});
  EXPECT_NE(info.find("Subject Public Key Algorithm: EC/ECDSA"), std::string::npos) << info;
  EXPECT_NE(info.find("Curve:\tSECP256R1"), std::string::npos) << info;
  EXPECT_NE(info.find("Signature Algorithm: ECDSA-SHA256"), std::string::npos) << info;
  EXPECT_NE(info.find("DNSname: orvex.local"), std::string::npos) << info;
  // Finding orvex.local does not rule out further names, so the entries are counted. Each search
  // starts one past the last match, or it would find the same one forever.
  std::size_t names = 0;
  for (auto at = info.find("DNSname:"); at != std::string::npos; at = info.find("DNSname:", at + 1)) ++names;
  EXPECT_EQ(names, 1u);
  // The key is PKCS#8 DER.
  auto key = run_child({"/usr/bin/openssl", "pkey", "-inform", "der", "-in", (dir / "key.der").string(), "-noout"});
  EXPECT_EQ(key.exit_code, 0) << key.err;
  // Read as unencrypted PKCS#8 in particular.
  auto pkcs8 = run_child({"/usr/bin/openssl", "pkcs8", "-nocrypt", "-inform", "der", "-in",
                          (dir / "key.der").string(), "-out", (dir / "key.pem").string()});
  EXPECT_EQ(pkcs8.exit_code, 0) << pkcs8.err;
  EXPECT_NE(generated().certificate, identity.certificate);
}

// The signature as raw r||s, 32 bytes each, from its DER form.
std::string raw_signature(const std::string& der) {
  // Walks the two INTEGERs inside the SEQUENCE, each a tag byte, a length byte and the value. A
  // P-256 signature is at most 72 bytes, so one length byte is enough throughout.
  std::string out;
  std::size_t i = 2;  // SEQUENCE, short length
  for (int k = 0; k < 2; ++k) {
    std::size_t len = static_cast<unsigned char>(der[i + 1]);
    std::string v = der.substr(i + 2, len);
    i += 2 + len;
    while (v.size() > 32) v.erase(0, 1);
    // DER integers vary in length: a value with its top bit set carries a leading zero and takes
    // 33 bytes, trimmed above, while one of 31 bytes gets a zero put back on the left here.
    out += std::string(32 - v.size(), '\0') + v;
  }
  return out;
}

TEST(MobileLinkVerifyEnrollment, ChecksCertificateKeyAndProof) {
  TempDir dir;
  auto path = [&](const char* name) { return (dir / name).string(); };
  ok_output({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path("k.pem")});
  ok_output({"/usr/bin/openssl", "req", "-new", "-x509", "-key", path("k.pem"), "-subj", "/CN=phone", "-days", "2",
             "-outform", "der", "-out", path("c.der")});
  ok_output({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("rsa.key"),
             "-subj", "/CN=rsa", "-days", "2", "-outform", "der", "-out", path("rsa.der")});
  const std::string challenge = "4f1c";
  // The signature covers this prefix plus the challenge, while the function under test is handed
  // the challenge alone.
  write_file(dir / "msg", "orvex-mobile-enroll/v1:" + challenge);
  write_file(dir / "other", "orvex-mobile-enroll/v1:other");
  ok_output({"/usr/bin/openssl", "dgst", "-sha256", "-sign", path("k.pem"), "-out", path("sig"), path("msg")});
  // A well-formed signature by the right key over the wrong message, so only the comparison with
  // the challenge can refuse it.
  ok_output({"/usr/bin/openssl", "dgst", "-sha256", "-sign", path("k.pem"), "-out", path("sig2"), path("other")});
  const std::string cert = read_file(dir / "c.der");
  const std::string sig = read_file(dir / "sig");

  struct Case {
    const char* name;
    std::string certificate, proof;
    std::string expected;  // an error, or "" for the fingerprint
  };
  // One character over the 16384 limit.
  std::string huge(16385, 'A');
  // Apart from the first, each row spoils one argument and keeps the other valid, so the error
  // tells which check refused it. The RSA row carries the EC key's signature and still expects the
  // key error, so the kind of key is judged before the proof.
  const std::vector<Case> cases = {
      {"valid", base64_encode(cert), base64_encode(sig), ""},
      {"raw r||s", base64_encode(cert), base64_encode(raw_signature(sig)), "Invalid device proof"},
      {"rsa certificate", base64_encode(read_file(dir / "rsa.der")), base64_encode(sig), "Invalid device key"},
      {"stray bytes", base64_encode(cert + std::string("\x01\x02", 2)), base64_encode(sig),
       "Invalid device certificate"},
      {"not a certificate", base64_encode("hello"), base64_encode(sig), "Invalid device certificate"},
      {"other challenge", base64_encode(cert), base64_encode(read_file(dir / "sig2")),
       "Device could not prove its identity"},
      {"bad certificate text", "QUE", base64_encode(sig), "Invalid identity encoding"},
      {"huge proof", base64_encode(cert), huge, "Identity is too large"},
  };
  for (const auto& c : cases) {
    auto r = mobile_link_verify_enrollment(c.certificate, challenge, c.proof);
    if (c.expected.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(r.value(), mobile_link_fingerprint(cert)) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.expected) << c.name;
    }
  }
}

TEST(MobileLinkGate, ExpiryIsExclusiveAndInsertReplaces) {
  // The clock lambda holds its own reference to this counter, so storing a new value moves the
  // gate's time.
  auto now = std::make_shared<std::atomic<std::uint64_t>>(1000);
  Gate gate([now] { return now->load(); });
  Gate copy = gate;  // shares the table
  // Allowed at 1004 and refused at 1005: the expiry itself is already too late.
  gate.insert("a", 1000 + 5);
  now->store(1004);
  EXPECT_TRUE(copy.is_allowed("a"));
  now->store(1005);
  EXPECT_FALSE(copy.is_allowed("a"));
  gate.insert("a", std::nullopt);  // revives the lapsed entry
  now->store(999999);
  EXPECT_TRUE(gate.is_allowed("a"));
  gate.insert("a", 1000000);  // an expiry replaces the permanent entry
  now->store(1000000);
  EXPECT_FALSE(gate.is_allowed("a"));
  EXPECT_FALSE(gate.is_allowed("b"));
  // Removal goes through the copy, and the entry is then added and removed again through the
  // original, this time without an expiry.
  copy.remove("a");
  gate.insert("a", std::nullopt);
  gate.remove("a");
  EXPECT_FALSE(gate.is_allowed("a"));
  gate.remove("never there");
}

TEST(MobileLinkParseAddress, Table) {
  struct Case {
    std::string text;
    std::string host;  // when accepted
    std::uint16_t port = 0;
    std::string error;
  };
  const std::string label(63, 'a');
  // Three labels of 63, three dots and 61 more make 189 + 3 + 61 = 253 characters, the longest
  // name accepted.
  const std::string name253 = label + "." + label + "." + label + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  // 38416 is the port when the text gives none. Several colons without brackets are read as a bare
  // IPv6 address, so a port after one needs the brackets. Port 0 parses as a number and fails
  // later as an address, unlike 65536, which does not fit 16 bits. The padded 253-character name
  // passes, so length is measured after trimming.
  const std::vector<Case> cases = {
      {"example.lan", "example.lan", 38416, ""},
      {"example.lan:9000", "example.lan", 9000, ""},
      {"10.0.0.5:+80", "10.0.0.5", 80, ""},
      {"fe80::1", "fe80::1", 38416, ""},
      {"[fe80::1]:7000", "fe80::1", 7000, ""},
      {"[fe80::1]", "fe80::1", 38416, ""},
      {"  Host_1.lan \t", "Host_1.lan", 38416, ""},
      {"\u3000h:1\u00a0", "h", 1, ""},
      {"[fe80::1]x", "", 0, "Invalid port"},
      {"[fe80::1", "", 0, "Invalid IPv6 address"},
      {"[nope]", "", 0, "Invalid IPv6 address"},
      {"[fe80::1%eth0]", "", 0, "Invalid IPv6 address"},
      {"h:", "", 0, "Invalid port"},
      {"h:-1", "", 0, "Invalid port"},
      {"h:65536", "", 0, "Invalid port"},
      {"h:99999999999999999999", "", 0, "Invalid port"},
      {"h:0", "", 0, "Invalid address"},
      {":80", "", 0, "Invalid address"},
      {"h!", "", 0, "Invalid address"},
      {"a b", "", 0, "Enter a hostname or IP address with an optional port"},
      {"http://h", "", 0, "Enter a hostname or IP address with an optional port"},
      {"u@h", "", 0, "Enter a hostname or IP address with an optional port"},
      {"h?x", "", 0, "Enter a hostname or IP address with an optional port"},
      {"", "", 0, "Enter a hostname or IP address with an optional port"},
      {"   ", "", 0, "Enter a hostname or IP address with an optional port"},
      {"  " + name253 + "  ", name253, 38416, ""},
      {name253 + "c", "", 0, "Enter a hostname or IP address with an optional port"},
  };
  for (const auto& c : cases) {
    auto r = mobile_link_parse_address(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << "'" << c.text << "': " << r.error();
      EXPECT_EQ(r->host, c.host) << c.text;
      EXPECT_EQ(r->port, c.port) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << "'" << c.text << "'";
      EXPECT_EQ(r.error(), c.error) << "'" << c.text << "'";
    }
  }
}

}  // namespace
}  // namespace orvex::mobile_link
