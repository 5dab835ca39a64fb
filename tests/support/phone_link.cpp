/*
 * Plays both ends of the phone link: a desktop service in this process and phones as child
 * processes. The service answers requests by their "method" and records what it saw in a shared,
 * locked object that the test inspects. A phone is driven by lines written to the child and read
 * back as JSON; lines read while looking for another stream are kept and handed out later. An
 * identity has to be written to disk first, since the child is given file paths.
 */
#include "support/phone_link.h"

#include <gtest/gtest.h>

#include <asio/ip/address.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "common/base64.h"
#include "support/enrollment_proof.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile-link/tls.h"

namespace orvex::mobile_link::test {


PhoneIdentity make_phone_identity(const orvex::test::TempDir& dir, const std::string& name) {
  auto identity = mobile_link_generate_identity();
  EXPECT_TRUE(identity.ok());
  PhoneIdentity out;
  out.cert_pem = dir / (name + ".crt");
  out.key_pem = dir / (name + ".key");
  orvex::test::write_file(out.cert_pem, pem_text("CERTIFICATE", identity->certificate));
  orvex::test::write_file(out.key_pem, pem_text("PRIVATE KEY", identity->private_key));
  // Leaves the private key readable and writable by its owner alone, whatever mode the file was
  // created with.
  std::filesystem::permissions(out.key_pem, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  out.fingerprint = mobile_link_fingerprint_base64(identity->certificate).value();
  return out;
}

LinkTimings LinkService::quick_timings() {
  LinkTimings t;
  t.heartbeat_second = std::chrono::milliseconds(20);
  return t;
}

LinkService::LinkService(const std::string& bind_address, LinkTimings timings, quic::TransportSettings settings) {
  auto desktop = mobile_link_generate_identity();
  EXPECT_TRUE(desktop.ok());
  // Binds to port 0, so services can run side by side; the port really given is read back below
  // for the phones to dial.
  auto made = mobile_link_endpoint(desktop.value(), gate,
                                   asio::ip::udp::endpoint(asio::ip::make_address(bind_address), 0), settings);
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
  if (!made) return;
  endpoint = made.value();
  port = endpoint.local_port();
  auto context = std::make_shared<ServiceContext>();
  context->gate = gate;
  context->timings = timings;
  // The handlers capture this shared pointer and not `this`, so a coroutine still running when the
  // service object is gone has a live record to write to.
  auto seen_here = seen;
  context->route = [seen_here](std::shared_ptr<const ServiceContext>, std::string fingerprint,
                               json::Value request) -> asio::awaitable<Result<json::Value>> {
    {
      // The lock covers both pushes, which keeps a request and its fingerprint at the same index,
      // and is released before any co_await below.
      std::lock_guard g(seen_here->lock);
      seen_here->requests.push_back(request);
      seen_here->fingerprints.push_back(fingerprint);
    }
    if (request.is_string()) co_return json::Value(json::Object{{"length", request.as_string().size()}});
    const auto& method = request["method"];
    if (method.is_string() && method.as_string() == "slow") {
      asio::steady_timer timer(co_await asio::this_coro::executor,
                               std::chrono::milliseconds(request["ms"].as_uint()));
      co_await timer.async_wait(asio::use_awaitable);
      co_return json::Value(json::Object{{"slow", true}});
    }
    // The text alone fills the limit, and its JSON quotes take the reply over it.
    if (method.is_string() && method.as_string() == "big") co_return json::Value(std::string(kReplyFrameLimit, 'x'));
    if (method.is_string() && method.as_string() == "large")
      co_return json::Value(std::string(request["bytes"].as_uint(), 'x'));
    co_return json::Value(json::Object{{"echo", request}});
  };
  context->watch = [seen_here](std::shared_ptr<const ServiceContext>, std::string, json::Value request,
                               PushSender sender) -> asio::awaitable<Status> {
    const auto& method = request["method"];
    if (method.is_string() && method.as_string() == "refuse") co_return make_error("Watch refused");
    if (method.is_string() && method.as_string() == "slow") {
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(request["ms"].as_uint()));
      co_await timer.async_wait(asio::use_awaitable);
      co_return ok_status();
    }
    // Taken after the slow branch has returned, so the lock is not held across a co_await.
    std::lock_guard g(seen_here->lock);
    if (method.is_string() && method.as_string() == "fill") {
      // Before the watch starts, nothing drains the queue.
      for (int i = 0; i < 65; ++i)
        seen_here->fill_outcomes.push_back(sender.try_push(json::Object{{"n", i}}));
    }
    // Comes after the "fill" pushes because the move gives the sender away; keeping it lets the
    // test push to the watch later.
    seen_here->watchers.push_back(std::move(sender));
    co_return ok_status();
  };
  // Started last, when the context has both handlers and its timings.
  mobile_start_service(endpoint, context);
}

// The endpoint is empty when the constructor could not make one.
LinkService::~LinkService() {
  if (endpoint) endpoint.close(0, "test over");
}

Phone::Phone(std::uint16_t port, const PhoneIdentity* identity, const std::string& host, const std::string& alpn)
    : child([&] {
        std::vector<std::string> argv = {ORVEX_PHONE_PEER, "--host", host, "--port", std::to_string(port), "--alpn",
                                         alpn};
        // Without an identity the two options are left out entirely, so the peer offers no
        // certificate.
        if (identity) {
          argv.insert(argv.end(), {"--cert", identity->cert_pem.string(), "--key", identity->key_pem.string()});
        }
        return argv;
      }()) {}

Phone::Phone(std::vector<std::string> peer_args)
    : child([&] {
        peer_args.insert(peer_args.begin(), ORVEX_PHONE_PEER);
        return peer_args;
      }()) {}

json::Value Phone::next(int timeout_ms) {
  // Kept lines go first, oldest first, so nothing passed over by next_of_stream is lost.
  if (!kept_.empty()) {
    auto v = std::move(kept_.front());
    kept_.erase(kept_.begin());
    return v;
  }
  auto line = child.read_line(timeout_ms);
  if (!line) return json::Value();
  auto parsed = json::parse(*line);
  EXPECT_TRUE(parsed.ok()) << *line;
  return parsed ? parsed.value() : json::Value();
}

// Searches the kept lines before reading new ones, which preserves the order within a stream.
// Asked for stream 4 when the child prints a line for 0 and then one for 4, it keeps the first and
// returns the second. The timeout applies to each line read, not to the whole search.
json::Value Phone::next_of_stream(int k, int timeout_ms) {
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    const auto& s = kept_[i]["stream"];
    if (s.is_integer() && s.as_uint() == static_cast<std::uint64_t>(k)) {
      auto v = std::move(kept_[i]);
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      return v;
    }
  }
  for (;;) {
    auto line = child.read_line(timeout_ms);
    if (!line) return json::Value();
    auto parsed = json::parse(*line);
    if (!parsed) return json::Value();
    const auto& s = (*parsed)["stream"];
    if (s.is_integer() && s.as_uint() == static_cast<std::uint64_t>(k)) return parsed.value();
    kept_.push_back(parsed.value());
  }
}

// A refused phone: its handshake fails, or (TLS 1.3 checks the client's
// certificate after the client has finished) the desktop closes the
// connection with a TLS alert before any request of the phone is read.
void expect_refused(Phone& phone, const char* name) {
  // Gives the desktop something it could answer, so a "frame" line below would prove that the
  // phone was let in.
  phone.send(R"({"method":"never read"})");
  for (;;) {
    auto line = phone.next();
    ASSERT_FALSE(line.is_null()) << name;
    EXPECT_FALSE(line["frame"].is_object()) << name << ": " << json::to_text(line);
    if (line["handshake"].is_bool()) return;
    if (line["closed"].is_bool()) {
      EXPECT_FALSE(line["application"].as_bool()) << name << ": " << json::to_text(line);
      // QUIC carries a TLS alert as 0x100 plus its number, so alert 42 arrives as 0x12a.
      EXPECT_GE(line["code"].as_uint(), 0x100u) << name << ": " << json::to_text(line);  // a TLS alert
      return;
    }
  }
}

}  // namespace orvex::mobile_link::test
