/*
 * Binds the UDP socket and builds a factory that configures one GnuTLS server session per
 * connection. mobile_link_endpoint loads the credentials and priorities once into a shared
 * ServerTls and captures them, with a Verifier, in the factory lambda. Each call of the lambda
 * returns a session, the reference that keeps ServerTls alive and the certificate check to run
 * during the handshake. One trial session is made and discarded before serving, so settings GnuTLS
 * rejects fail the start rather than the first phone.
 */
#include "mobile-link/tls.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <algorithm>

#include "background_work/runtime.h"

namespace orvex::mobile_link {

namespace {

// TLS 1.3 only; QUIC carries no change-cipher-spec compatibility records.
constexpr char kPriority[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

// Both handles start null and are freed only when set, so a set-up that stops halfway still cleans
// up. Sessions refer to them without owning them, which is why each TlsSession carries this object
// in `keep`.
struct ServerTls {
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_priority_t priority = nullptr;
  ~ServerTls() {
    if (credentials) gnutls_certificate_free_credentials(credentials);
    if (priority) gnutls_priority_deinit(priority);
  }
};

// Borrows the bytes without copying, so they must outlive every use of the datum. The const_cast
// only satisfies the non-const field type.
gnutls_datum_t datum(std::string_view bytes) {
  return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                        static_cast<unsigned>(bytes.size())};
}

// Wipes key material when it goes.
struct SecretBytes {
  std::string bytes;
  // gnutls_memset is used because a plain memset before destruction may be dropped as a dead
  // store.
  ~SecretBytes() { gnutls_memset(bytes.data(), 0, bytes.size()); }
};

Result<std::shared_ptr<ServerTls>> server_tls(const records::Identity& identity) {
  auto tls = std::make_shared<ServerTls>();
  const char* where = nullptr;
  int rc = gnutls_priority_init(&tls->priority, kPriority, &where);
  if (rc >= 0) rc = gnutls_certificate_allocate_credentials(&tls->credentials);
  if (rc < 0) return make_error(gnutls_strerror(rc));
  auto cert = TRY(mobile_link_decode_base64(identity.certificate));
  SecretBytes key{TRY(mobile_link_decode_base64(identity.private_key))};
  gnutls_datum_t cert_d = datum(cert);
  gnutls_datum_t key_d = datum(key.bytes);
  // GnuTLS imports both items into the credentials here, so the decoded certificate and the key
  // buffer may go when the function returns.
  rc = gnutls_certificate_set_x509_key_mem2(tls->credentials, &cert_d, &key_d, GNUTLS_X509_FMT_DER, nullptr,
                                            GNUTLS_PKCS_PLAIN);
  if (rc < 0) return make_error(gnutls_strerror(rc));
  return tls;
}

}  // namespace

Status Verifier::check_client_certificate(std::string_view der) const {
  if (gate.is_allowed(mobile_link_fingerprint(der))) return ok_status();
  return make_error("Device identity is not trusted");
}

Status Verifier::check_tls12_signature() const { return make_error("TLS 1.3 required"); }

// Prints a fixed text, so nothing the gate holds reaches a log.
std::ostream& operator<<(std::ostream& out, const Verifier&) { return out << "Verifier { gate: Gate { .. } }"; }

quic::TransportSettings mobile_link_transport_settings() {
  quic::TransportSettings settings;
  settings.max_idle_timeout = std::chrono::seconds(30);
  settings.handshake_timeout = std::chrono::seconds(10);
  settings.max_streams_bidi = 16;
  settings.max_streams_uni = 0;
  return settings;
}

Result<quic::Endpoint> mobile_link_endpoint(const records::Identity& identity, Gate gate,
                                            const asio::ip::udp::endpoint& bind, quic::TransportSettings settings) {
  auto& runtime = background_work::Runtime::shared();
  auto executor = quic::make_executor(runtime.io_context());
  asio::ip::udp::socket socket(executor);
  asio::error_code ec;
  socket.open(bind.protocol(), ec);
  // Must come between open and bind: the dual-stack choice cannot be changed on a bound socket.
  // The `!ec` chain keeps the first error for the message below.
  if (!ec && bind.address().is_v6()) socket.set_option(asio::ip::v6_only(false), ec);
  if (!ec) socket.bind(bind, ec);
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return make_error(ec.message());
  quic::set_buffer_sizes(socket);

  auto tls = TRY(server_tls(identity));
  Verifier verifier{std::move(gate)};
  quic::SessionFactory sessions = [tls, verifier]() -> Result<quic::TlsSession> {
    gnutls_session_t session = nullptr;
    // No session tickets: every connection is a full handshake in which the
    // phone's certificate is checked, and no early data can be replayed.
    int rc = gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA | GNUTLS_NO_TICKETS);
    if (rc < 0) return make_error(gnutls_strerror(rc));
    quic::TlsSession out{session, tls, nullptr};
    rc = gnutls_priority_set(session, tls->priority);
    if (rc >= 0) rc = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, tls->credentials);
    if (rc >= 0) {
      gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUIRE);
      gnutls_certificate_send_x509_rdn_sequence(session, 1);  // no authority names
      gnutls_datum_t proto = datum(kAlpn);
      rc = gnutls_alpn_set_protocols(session, &proto, 1, GNUTLS_ALPN_MANDATORY | GNUTLS_ALPN_SERVER_PRECEDENCE);
    }
    if (rc < 0) {
      // TlsSession has no destructor, so a session that is not returned has to be released here.
      gnutls_deinit(session);
      return make_error(gnutls_strerror(rc));
    }
    out.verify_peer = [verifier](const std::vector<std::string>& certs) {
      return verifier.check_client_certificate(certs.front());
    };
    return out;
  };
  // The cipher suites and groups QUIC needs must be there.
  {
    // The probe never reaches the QUIC layer, hence the explicit deinit.
    auto probe = sessions();
    if (!probe) return make_error(probe.error());
    gnutls_deinit(probe->session);
  }
  return quic::Endpoint::serve(executor, std::move(socket), std::move(sessions), settings);
}

int mobile_link_heartbeat_secs(const json::Value& request) {
  const json::Value* beat = request.find("heartbeat");
  if (!beat || beat->kind() != json::Kind::UInt) return 10;
  // Clamped as 64 bits before the cast, so a huge number cannot overflow int: 3 gives 5, 12 stays
  // 12, 4000000000 gives 25.
  return static_cast<int>(std::clamp<std::uint64_t>(beat->as_uint(), 5, 25));
}

}  // namespace orvex::mobile_link
