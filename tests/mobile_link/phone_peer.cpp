// The phone test peer: a QUIC client of the phone link that connects with a
// given PEM certificate and key and is driven by JSON lines on its standard
// input, printing what it sees as JSON lines on its standard output.
//
//   orvex_phone_peer --host H --port P [--cert C.pem --key K.pem] [--alpn A]
//                    [--session-out FILE] [--session-in FILE] [--print-limit BYTES]
//                    [--stream-window BYTES]
//   orvex_phone_peer --pair URL [--name N] [--save-identity DIR] [--host H --port P]
//
// --pair plays a phone scanning a pairing code: it connects with the
// invitation's provisional identity (to the invitation's first address
// unless --host/--port are given), makes an identity of its own and sends
// "device.enroll" with it and its proof as stream 0 (with "name" N when
// given). --save-identity writes that identity as DIR/phone.crt and
// DIR/phone.key and prints {"fingerprint":F,"savedIdentity":true}.
//
// --print-limit: frames up to this size are printed whole (64 KiB unless
// given; a phone fetching files asks for more).
//
// --stream-window: the receive window of each stream (32 MiB unless given),
// so that a reply the phone leaves unread holds the desktop's writer.
//
// --session-out saves the TLS session when the server issues a ticket (and
// prints {"savedSession":true}); --session-in offers a saved session for
// resumption.
//
// Input lines:
//   any JSON object        a request: one new stream, the line as its frame;
//                          the sending side is finished unless "watch" is true
//   {"peer":"raw","hex":X[,"finish":true][,"reset":true]}
//                          a new stream with these bytes
//   {"peer":"sized","length":N}   a frame whose body is a JSON string of N bytes
//   {"peer":"prefix","length":N}  only a length prefix, the stream kept open
//   {"peer":"finish","stream":K}  finishes the sending side of stream K
//   {"peer":"hold","count":N}     opens up to N streams at once without waiting
//   {"peer":"unread","request":R} R on a new stream, its side finished; the
//                                 reply is left unread until "read"
//   {"peer":"read","stream":K}    starts reading stream K's replies
//   {"peer":"swapped","first":A,"second":B}
//                                 requests A and B on two new streams, B's
//                                 frame sent 50 ms before A's
//   {"peer":"close"}              closes the connection and exits
// At the end of input the peer waits for its ordinary streams, then closes.
//
// Output lines:
//   {"connected":true,"alpn":..,"idleTimeout":ms,"maxStreamsBidi":n,"maxStreamsUni":n,"uni":bool}
//   {"handshake":false,"error":..}                      (exit status 3)
//   {"frame":V,"stream":K,"text":body}  or {"size":N,"stream":K} for bodies over the print limit
//   {"end":true,"stream":K} / {"error":..,"stream":K}
//   {"opened":N}
//   {"application":..,"closed":true,"code":..,"idle":..,"reason":..,"resumed":..,"ticket":..}
// Streams are numbered by the input lines that opened them, from 0.
#include <gnutls/gnutls.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "common/base64.h"
#include "support/enrollment_proof.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "mobile-link/lib.h"
#include "mobile-link/quic.h"

using namespace orvex;
using namespace orvex::mobile_link;

namespace {

struct Options {
  std::string host = "::1";
  unsigned port = 0;
  std::string cert, key;
  std::string alpn = "orvex-mobile/1";
  std::string session_out, session_in;
  std::string pair_url, name, save_identity;
  bool has_name = false;
};

std::string g_session_out;
std::size_t g_print_limit = 65536;
std::uint64_t g_stream_window = 32u << 20;

void print(const json::Value& v) {
  std::string line = json::to_text(v);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int on_ticket(gnutls_session_t session, unsigned, unsigned, unsigned, const gnutls_datum_t*) {
  gnutls_datum_t data{nullptr, 0};
  if (g_session_out.empty() || gnutls_session_get_data2(session, &data) < 0) return 0;
  if (FILE* f = std::fopen(g_session_out.c_str(), "wb")) {
    std::fwrite(data.data, 1, data.size, f);
    std::fclose(f);
    print(json::Object{{"savedSession", true}});
  }
  gnutls_free(data.data);
  return 0;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string prefix(std::uint32_t n) {
  std::string p(4, '\0');
  p[0] = static_cast<char>(n >> 24);
  p[1] = static_cast<char>(n >> 16);
  p[2] = static_cast<char>(n >> 8);
  p[3] = static_cast<char>(n);
  return p;
}

struct Peer {
  std::string first_line;  // sent as stream 0 once connected
  Options options;
  quic::Endpoint endpoint;
  quic::Connection conn;
  std::map<int, std::shared_ptr<quic::Stream>> streams;
  std::map<int, std::shared_ptr<quic::Stream>> unread;
  std::vector<std::shared_ptr<quic::Stream>> held;
  int next_index = 0;
  int open_ordinary = 0;
  bool input_done = false;
  bool finished = false;

  asio::awaitable<void> read_replies(int index, std::shared_ptr<quic::Stream> stream, bool ordinary) {
    for (;;) {
      std::string head;
      bool ended = false;
      while (head.size() < 4) {
        char buf[4];
        auto got = co_await stream->read_some(buf, 4 - head.size());
        if (!got) {
          print(json::Object{{"error", got.error()}, {"stream", index}});
          ended = true;
          break;
        }
        if (*got == 0) {
          if (!head.empty()) print(json::Object{{"error", "truncated frame"}, {"stream", index}});
          else print(json::Object{{"end", true}, {"stream", index}});
          ended = true;
          break;
        }
        head.append(buf, *got);
      }
      if (ended) break;
      std::uint32_t n = (std::uint32_t(std::uint8_t(head[0])) << 24) | (std::uint32_t(std::uint8_t(head[1])) << 16) |
                        (std::uint32_t(std::uint8_t(head[2])) << 8) | std::uint32_t(std::uint8_t(head[3]));
      std::string body(n, '\0');
      std::size_t done = 0;
      while (done < n) {
        auto got = co_await stream->read_some(body.data() + done, n - done);
        if (!got || *got == 0) break;
        done += *got;
      }
      if (done < n) {
        print(json::Object{{"error", "truncated frame"}, {"stream", index}});
        break;
      }
      if (n > g_print_limit) {
        print(json::Object{{"size", n}, {"stream", index}});
        continue;
      }
      auto parsed = json::parse(body);
      print(json::Object{{"frame", parsed ? parsed.value() : json::Value(body)}, {"stream", index}, {"text", body}});
    }
    streams.erase(index);
    if (ordinary) --open_ordinary;
    maybe_finish();
  }

  void maybe_finish() {
    if (input_done && open_ordinary == 0 && !finished) {
      finished = true;
      conn.close(0, "done");
      report_close();
    }
  }

  void report_close() {
    auto info = conn.close_info();
    unsigned flags = gnutls_session_get_flags(conn.tls_session());
    print(json::Object{{"application", info.application},
                       {"closed", true},
                       {"code", info.code},
                       {"idle", info.idle},
                       {"reason", info.reason},
                       {"resumed", gnutls_session_is_resumed(conn.tls_session()) != 0},
                       {"ticket", (flags & GNUTLS_SFLAGS_SESSION_TICKET) != 0}});
    std::fflush(stdout);
    std::_Exit(0);
  }

  // A new stream whose replies are printed (or kept unread until "read");
  // null (reported) when none opens.
  asio::awaitable<std::shared_ptr<quic::Stream>> open_stream(bool ordinary, bool read = true) {
    int index = next_index++;
    if (ordinary) ++open_ordinary;
    auto opened = co_await conn.open_bidi();
    if (!opened) {
      print(json::Object{{"error", "no stream"}, {"stream", index}});
      co_return nullptr;
    }
    auto stream = std::make_shared<quic::Stream>(std::move(*opened));
    streams[index] = stream;
    if (read) asio::co_spawn(endpoint.executor(), read_replies(index, stream, ordinary), asio::detached);
    else unread[index] = stream;
    co_return stream;
  }

  asio::awaitable<void> start_swapped(std::string first, std::string second) {
    auto a = co_await open_stream(true);
    auto b = co_await open_stream(true);
    if (!a || !b) co_return;
    (void)co_await b->write(std::move(second));
    (void)b->finish();
    asio::steady_timer pause(endpoint.executor(), std::chrono::milliseconds(50));
    co_await pause.async_wait(asio::use_awaitable);
    (void)co_await a->write(std::move(first));
    (void)a->finish();
  }

  asio::awaitable<void> start_stream(std::string bytes, bool finish, bool reset, bool ordinary, bool read = true) {
    int index = next_index;
    auto stream = co_await open_stream(ordinary, read);
    if (!stream) co_return;
    if (!bytes.empty()) {
      auto written = co_await stream->write(std::move(bytes));
      if (!written) print(json::Object{{"error", written.error()}, {"stream", index}});
    }
    if (reset) stream->reset(7);
    else if (finish) (void)stream->finish();
  }

  void on_line(const std::string& line) {
    if (line.empty() || finished) return;
    auto parsed = json::parse(line);
    const json::Value* peer = parsed ? parsed->find("peer") : nullptr;
    if (!peer) {
      bool watch = parsed && parsed->find("watch") && (*parsed)["watch"].is_bool() && (*parsed)["watch"].as_bool();
      spawn(start_stream(prefix(static_cast<std::uint32_t>(line.size())) + line, !watch, false, !watch));
      return;
    }
    const std::string& what = peer->as_string();
    auto number = [&](const char* key) {
      const auto& v = (*parsed)[key];
      return v.is_integer() ? static_cast<std::uint64_t>(v.as_uint()) : 0;
    };
    auto flag = [&](const char* key) {
      const auto& v = (*parsed)[key];
      return v.is_bool() && v.as_bool();
    };
    if (what == "raw") {
      bool finish = flag("finish"), reset = flag("reset");
      spawn(start_stream(from_hex((*parsed)["hex"].as_string()), finish, reset, finish));
    } else if (what == "sized") {
      auto n = number("length");
      std::string body(n, 'a');
      body.front() = '"';
      body.back() = '"';
      spawn(start_stream(prefix(static_cast<std::uint32_t>(n)) + body, true, false, true));
    } else if (what == "prefix") {
      spawn(start_stream(prefix(static_cast<std::uint32_t>(number("length"))), false, false, false));
    } else if (what == "finish") {
      auto it = streams.find(static_cast<int>(number("stream")));
      if (it != streams.end()) (void)it->second->finish();
    } else if (what == "unread") {
      std::string text = json::to_text((*parsed)["request"]);
      spawn(start_stream(prefix(static_cast<std::uint32_t>(text.size())) + text, true, false, false, false));
    } else if (what == "read") {
      auto it = unread.find(static_cast<int>(number("stream")));
      if (it != unread.end()) {
        spawn(read_replies(it->first, it->second, false));
        unread.erase(it);
      }
    } else if (what == "hold") {
      std::uint64_t opened = 0;
      for (std::uint64_t i = 0; i < number("count"); ++i) {
        auto s = conn.try_open_bidi();
        if (!s) break;
        held.push_back(std::make_shared<quic::Stream>(std::move(*s)));
        ++opened;
      }
      print(json::Object{{"opened", opened}});
    } else if (what == "swapped") {
      auto frame = [](const json::Value& v) {
        std::string text = json::to_text(v);
        return prefix(static_cast<std::uint32_t>(text.size())) + text;
      };
      spawn(start_swapped(frame((*parsed)["first"]), frame((*parsed)["second"])));
    } else if (what == "close") {
      finished = true;
      conn.close(0, "done");
      report_close();
    }
  }

  void spawn(asio::awaitable<void> task) { asio::co_spawn(endpoint.executor(), std::move(task), asio::detached); }

  asio::awaitable<void> run() {
    auto hs = co_await conn.handshake();
    if (!hs) {
      print(json::Object{{"error", hs.error()}, {"handshake", false}});
      std::fflush(stdout);
      std::_Exit(3);
    }
    auto params = conn.peer_params();
    print(json::Object{{"alpn", conn.alpn()},
                       {"connected", true},
                       {"idleTimeout", params.max_idle_timeout_ms},
                       {"maxStreamsBidi", params.max_streams_bidi},
                       {"maxStreamsUni", params.max_streams_uni},
                       {"uni", conn.can_open_uni()}});
    auto ex = endpoint.executor();
    if (!first_line.empty()) on_line(first_line);
    std::thread([this, ex] {
      std::string line;
      while (std::getline(std::cin, line)) asio::post(ex, [this, line] { on_line(line); });
      asio::post(ex, [this] {
        input_done = true;
        maybe_finish();
      });
    }).detach();
    co_await conn.wait_closed();
    if (!finished) {
      finished = true;
      report_close();
    }
  }
};


// Reads the pairing link, picks the address, makes the phone's own identity
// and its proof, and gives the "device.enroll" request line.
Result<std::string> enrollment(Options& options, records::Identity& provisional) {
  constexpr std::string_view prefix = "orvex://pair?i=";
  if (options.pair_url.rfind(prefix, 0) != 0) return make_error("not a pairing link");
  auto text = base64url_decode(std::string_view(options.pair_url).substr(prefix.size()));
  if (!text) return make_error("the pairing link does not decode");
  auto invitation = TRY(json::parse(*text));
  provisional.certificate = invitation["identity"]["certificate"].as_string();
  provisional.private_key = invitation["identity"]["privateKey"].as_string();
  if (options.port == 0) {
    const auto& first = invitation["addresses"].as_array().at(0);
    options.host = first["host"].as_string();
    options.port = static_cast<unsigned>(first["port"].as_double());
  }
  auto challenge = TRY(mobile_link_fingerprint_base64(provisional.certificate));
  auto own = TRY(mobile_link_generate_identity());
  auto proof = TRY(test::enrollment_proof(own, challenge));
  json::Object params{{"certificate", own.certificate}, {"proof", proof}};
  if (options.has_name) params.set("name", options.name);
  if (!options.save_identity.empty()) {
    auto write = [](const std::string& path, const std::string& body) {
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
      }
    };
    write(options.save_identity + "/phone.crt", test::pem_text("CERTIFICATE", own.certificate));
    write(options.save_identity + "/phone.key", test::pem_text("PRIVATE KEY", own.private_key));
    print(json::Object{{"fingerprint", TRY(mobile_link_fingerprint_base64(own.certificate))}, {"savedIdentity", true}});
  }
  return json::to_text(json::Object{{"id", "enroll"}, {"method", "device.enroll"}, {"params", std::move(params)},
                                    {"version", 1}});
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--host") options.host = v;
    else if (a == "--port") options.port = static_cast<unsigned>(std::stoul(v));
    else if (a == "--cert") options.cert = v;
    else if (a == "--key") options.key = v;
    else if (a == "--alpn") options.alpn = v;
    else if (a == "--session-out") options.session_out = v;
    else if (a == "--session-in") options.session_in = v;
    else if (a == "--pair") options.pair_url = v;
    else if (a == "--save-identity") options.save_identity = v;
    else if (a == "--name") options.name = v, options.has_name = true;
    else if (a == "--print-limit") g_print_limit = static_cast<std::size_t>(std::stoull(v));
    else if (a == "--stream-window") g_stream_window = std::stoull(v);
  }
  std::string first_line;
  records::Identity provisional;
  if (!options.pair_url.empty()) {
    auto enrolled = enrollment(options, provisional);
    if (!enrolled) {
      std::fprintf(stderr, "%s\n", enrolled.error().c_str());
      return 2;
    }
    first_line = *enrolled;
  }
  asio::io_context io;
  auto ex = quic::make_executor(io);
  gnutls_certificate_credentials_t cred = nullptr;
  gnutls_certificate_allocate_credentials(&cred);
  if (!provisional.certificate.empty()) {
    std::string cert = test::pem_text("CERTIFICATE", provisional.certificate);
    std::string key = test::pem_text("PRIVATE KEY", provisional.private_key);
    gnutls_datum_t c{reinterpret_cast<unsigned char*>(cert.data()), static_cast<unsigned>(cert.size())};
    gnutls_datum_t k{reinterpret_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
    if (gnutls_certificate_set_x509_key_mem(cred, &c, &k, GNUTLS_X509_FMT_PEM) < 0) {
      std::fprintf(stderr, "cannot load the provisional identity\n");
      return 2;
    }
  } else if (!options.cert.empty() &&
      gnutls_certificate_set_x509_key_file(cred, options.cert.c_str(), options.key.c_str(), GNUTLS_X509_FMT_PEM) < 0) {
    std::fprintf(stderr, "cannot load the certificate and key\n");
    return 2;
  }
  auto alpn = options.alpn;
  g_session_out = options.session_out;
  std::string saved;
  if (!options.session_in.empty()) {
    if (FILE* f = std::fopen(options.session_in.c_str(), "rb")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) saved.append(buf, n);
      std::fclose(f);
    }
  }
  quic::SessionFactory sessions = [cred, alpn, saved]() -> Result<quic::TlsSession> {
    gnutls_session_t s = nullptr;
    gnutls_init(&s, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA);
    gnutls_priority_set_direct(s, "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE", nullptr);
    gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_datum_t proto{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                         static_cast<unsigned>(alpn.size())};
    gnutls_alpn_set_protocols(s, &proto, 1, 0);
    gnutls_server_name_set(s, GNUTLS_NAME_DNS, "orvex.local", 11);
    if (!saved.empty()) gnutls_session_set_data(s, saved.data(), saved.size());
    if (!g_session_out.empty())
      gnutls_handshake_set_hook_function(s, GNUTLS_HANDSHAKE_NEW_SESSION_TICKET, GNUTLS_HOOK_POST, on_ticket);
    return quic::TlsSession{s, nullptr, nullptr};
  };
  asio::error_code ec;
  auto address = asio::ip::make_address(options.host, ec);
  if (ec) {
    std::fprintf(stderr, "bad host\n");
    return 2;
  }
  auto peer = std::make_shared<Peer>();
  peer->options = options;
  peer->first_line = first_line;
  asio::post(ex, [&] {
    quic::TransportSettings settings;
    settings.max_streams_bidi = 0;
    settings.max_streams_uni = 3;  // what an HTTP/3 server (gtlsserver) insists on
    settings.handshake_timeout = std::chrono::seconds(60);  // waits out attempts the desktop turns away
    settings.max_data = 64u << 20;
    settings.max_stream_data = g_stream_window;
    auto made = quic::Endpoint::connect(ex, asio::ip::udp::endpoint(address, static_cast<unsigned short>(options.port)),
                                        sessions, settings);
    if (!made) {
      print(json::Object{{"error", made.error()}, {"handshake", false}});
      std::_Exit(3);
    }
    peer->endpoint = made->first;
    peer->conn = made->second;
    asio::co_spawn(ex, peer->run(), asio::detached);
  });
  io.run();
  return 0;
}
