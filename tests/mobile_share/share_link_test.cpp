// Sharing over the real phone link: a paired phone (the phone test peer)
// uploads a file in pieces, fetches a file this computer offered, sends a
// text item and acknowledges what it was sent, all through the QUIC
// endpoint, the trust gate and the request router.
#include <gtest/gtest.h>

#include "common/base64.h"
#include "framework/state.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_events/event_stream.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_fixture.h"
#include "mobile_share/share_send.h"
#include "support/phone_link.h"
#include "support/secret_service_session.h"

namespace orvex::mobile_share {
namespace {

using mobile_link::test::Phone;
using records::ShareDirection;
using records::ShareStatus;
using share_test::ShareFixture;

// Runs one phone's whole visit over the real link: it pairs, reconnects with its saved identity,
// and then exchanges files and texts with the share handlers. The order matters. The handlers and
// the host must be ready before the phone connects, and pairing has to finish before the second
// connection can use its certificate. After that one connection carries the requests, and the
// history's first entry shows the effect of the latest step. A file entry becomes done through its
// download, a text entry through an acknowledgement.
std::string text(const json::Value& v) { return json::to_text(v); }

// Returns 0 while the host has no endpoint. The guard is held during the read, so the endpoint
// cannot be swapped between the check and the call.
std::uint16_t port_of(const mobile_access::MobileAccessHost& host) {
  auto guard = host.lock();
  return (*guard)->endpoint ? (*guard)->endpoint->local_port() : 0;
}

TEST(ShareOverTheLink, UploadDownloadItemsAndAcknowledgements) {
  // Declared first, so it is destroyed last and outlives the fixture and the host.
  orvex::test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  ShareFixture f;
  mobile_events::mobile_events_install();
  share_register_phone_handlers();

  mobile_access::MobileAccessOptions options;
  options.settings_path = f.dir / "mobile-access.json";
  // Port 0 lets the system pick a free port, so the real number has to be asked for with port_of()
  // once the host is running.
  options.port = 0;
  // A fixed address keeps the invitation independent of the machine's own network. The phone still
  // connects through the loopback address.
  options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
  auto host = std::make_shared<mobile_access::MobileAccessHost>(
      mobile_access::MobileAccessHost::load(std::move(options)).value());
  framework::StateRegistry states;
  states.manage(host);
  // From here the share code sees the phones paired with the host and not the fixture's list. The
  // lambda holds a reference to states, so it must not be called after this test's scope ends.
  share_services().paired_phones = [&states] { return mobile_access::mobile_access_paired_phones(states); };
  ASSERT_TRUE(mobile_access::mobile_configure(*host, true, false, "").ok());

  const std::string url = mobile_access::mobile_invite_create(*host).value()["url"].as_string();
  const std::string port = std::to_string(port_of(*host));
  // This first connection pairs and stores the phone's certificate and key in the test folder,
  // where the second connection picks them up.
  Phone pairing({"--pair", url, "--host", "::1", "--port", port, "--name", "Pixel 9", "--save-identity",
                 f.dir.path().string()});
  json::Value saved = pairing.next();
  ASSERT_TRUE(saved["fingerprint"].is_string()) << text(saved);
  // The share code addresses this phone by its fingerprint, which is also the key to its messages
  // and outbox below.
  const std::string fingerprint = saved["fingerprint"].as_string();
  ASSERT_TRUE(pairing.next_of_stream(0)["frame"]["ok"].as_bool());
  pairing.send(R"({"peer":"close"})");

  Phone phone({"--host", "::1", "--port", port, "--cert", (f.dir / "phone.crt").string(), "--key",
               (f.dir / "phone.key").string(), "--print-limit", "4000000"});
  json::Value connected = phone.next();
  ASSERT_TRUE(connected["connected"].is_bool()) << text(connected);
  int stream = 0;
  // Sends one request and returns the frame of its answer. The nth request is taken to use stream
  // n, counted from 0, so the requests must go through here one after another and in order.
  auto ask = [&](const std::string& method, const json::Value& params) {
    json::Object request{{"version", 1}, {"method", method}, {"params", params}};
    phone.send(text(json::Value(std::move(request))));
    json::Value line = phone.next_of_stream(stream++);
    EXPECT_TRUE(line["frame"].is_object()) << method << " " << text(line);
    return line["frame"];
  };

  // Upload: three pieces of 1 MiB and a last short one.
  std::string bytes(3 * 1'048'576 + 123, '\0');
  // The first term repeats each 256 bytes and the second changes each 512, so neighbouring
  // stretches of the file differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 9));
  // The offsets are 0, 1,048,576, 2,097,152 and 3,145,728. At the last one substr() runs out of
  // data and gives the remaining 123 bytes.
  for (std::size_t offset = 0; offset < bytes.size(); offset += 1'048'576) {
    json::Object params{{"fileId", "up-1"},
                        {"offset", json::Value(offset)},
                        {"size", json::Value(bytes.size())},
                        {"data", base64_encode(std::string_view(bytes).substr(offset, 1'048'576))},
                        {"name", "holiday"},
                        {"mimeType", "image/jpeg"}};
    json::Value answer = ask("share.upload", json::Value(std::move(params)));
    ASSERT_TRUE(answer["ok"].as_bool()) << text(answer);
    // The total is 3,145,851 bytes. After the third piece 3,145,728 have arrived, so done is still
    // false; the fourth piece makes it true.
    EXPECT_EQ(answer["result"]["done"].as_bool(), offset + 1'048'576 >= bytes.size());
  }
  // The phone named the file "holiday" without an extension, and the .jpg was added from its media
  // type.
  EXPECT_EQ(orvex::test::read_file(f.orvex_downloads() / "holiday.jpg"), bytes);
  // The entry carries the name the phone gave when it paired.
  EXPECT_EQ(f.history()[0].device, "Pixel 9");
  // "QQ" would be one byte if it carried its padding, "QQ==". Size and offset are fine, so the
  // refusal is about the base64 alone.
  json::Value refused = ask("share.upload", json::Value(json::Object{{"fileId", "x"}, {"offset", 0}, {"size", 1}, {"data", "QQ"}}));
  EXPECT_EQ(text(refused), R"({"error":"Invalid data","ok":false})");

  // Download: the file this computer offers comes back whole.
  orvex::test::write_file(f.dir / "offer.bin", bytes);
  ASSERT_TRUE(share_send_files({(f.dir / "offer.bin").string()}, std::nullopt).ok());
  // The offer is the latest message to this phone, and its fileId is what the phone must quote to
  // fetch the file.
  const std::string file_id = f.sent_to(fingerprint).back()["fileId"].as_string();
  std::string fetched;
  while (true) {
    // The number of bytes fetched so far is the next offset, so the pieces join up whatever length
    // the desktop chooses for each.
    json::Value answer = ask("share.download", json::Value(json::Object{{"fileId", file_id}, {"offset", json::Value(fetched.size())}}));
    ASSERT_TRUE(answer["ok"].as_bool()) << text(answer);
    fetched += base64_decode(answer["result"]["data"].as_string()).value();
    if (fetched.size() >= answer["result"]["size"].as_uint()) break;
  }
  EXPECT_EQ(fetched, bytes);
  // Fetching the file to its end marked the entry as done, with no acknowledgement sent.
  EXPECT_EQ(f.history()[0].status, ShareStatus::done);
  // One entry for the upload and one for the offer.
  EXPECT_EQ(ask("share.history", json::Value(json::Object{}))["result"]["entries"].as_array().size(), 2u);

  // An item from the phone, and the acknowledgement of a text sent to it.
  json::Value sent = ask("events.send", json::parse(R"({"items":[{"id":"i1","kind":"share","payload":{"type":"text","text":"hello desktop","entryId":"p1"}}]})").value());
  // The answer names the item's own id, "i1", and not the entryId inside its payload.
  EXPECT_EQ(text(sent["result"]), R"({"accepted":["i1"],"rejected":[]})");
  EXPECT_EQ(f.history()[0].direction, ShareDirection::in);
  EXPECT_EQ(*f.history()[0].text, "hello desktop");
  ASSERT_TRUE(share_send_text("for the phone", false, std::nullopt).ok());
  // The text just sent is the last item in the outbox. Its sequence number, together with the
  // outbox's epoch, is what the phone sends back as its acknowledgement.
  auto box = mobile_events::mobile_events_outbox(fingerprint).value();
  json::Value acked = ask("events.ack", json::Value(json::Object{{"epoch", box.epoch}, {"seq", json::Value(box.items.back().seq)}}));
  ASSERT_TRUE(acked["ok"].as_bool()) << text(acked);
  // Once acknowledged, the text's entry is done, unlike a file's, which needs its download.
  EXPECT_EQ(f.history()[0].status, ShareStatus::done);
  EXPECT_EQ(*f.history()[0].text, "for the phone");
  phone.send(R"({"peer":"close"})");
}

}  // namespace
}  // namespace orvex::mobile_share
