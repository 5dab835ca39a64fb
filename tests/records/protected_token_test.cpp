// Tokens at rest in the program's settings files, protected with a per-user
// key in a real (private) Secret Service.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/base64.h"
#include "platform/secret_service.h"
#include "records/protected_token.h"
#include "records/remote_machines_file.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

TEST(ProtectedToken, NoSecretServiceIsAClearFailure) {
  std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvex-bus", 1);
  auto r = protect_token("secret-token");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind(platform::kNoSecretService, 0), 0u) << r.error();
  if (saved.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

TEST(ProtectedToken, RoundTripsAndRefusesWhatDoesNotDecrypt) {
  test::SecretServiceSession session;
  if (!session.failure().empty()) GTEST_SKIP() << session.failure();

  std::string stored = protect_token("tok-123").value();
  EXPECT_EQ(stored.find("tok-123"), std::string::npos);
  EXPECT_EQ(base64_decode(stored)->substr(0, 8), "ORVEXTK1");
  auto back = unprotect_token(stored).value();
  EXPECT_EQ(back.plain, "tok-123");
  EXPECT_FALSE(back.was_plain);
  EXPECT_NE(protect_token("tok-123").value(), stored);  // a fresh nonce each time

  auto old = unprotect_token("plain-old-token").value();
  EXPECT_EQ(old.plain, "plain-old-token");
  EXPECT_TRUE(old.was_plain);

  std::string bytes = *base64_decode(stored);
  bytes.back() ^= 1;
  EXPECT_EQ(unprotect_token(base64_encode(bytes)).error(), kTokenUnreadable);

  // The remote machines file: a plain token is protected at the next save.
  test::TempDir dir;
  auto file = dir / "remote-machines.json";
  EXPECT_TRUE(RemoteMachinesFile::read(file).value().machines.empty());
  test::write_file(file, R"([{"id":"m1","name":"Box","endpoint":"http://h:1","environmentId":"e","token":"plain-tok"},)"
                         R"({"id":"m2","name":"Bad","endpoint":"http://h:2","environmentId":"e","token":")" +
                             base64_encode(std::string("ORVEXTK1") + std::string(40, 'x')) + R"(","ssh":null}])");
  auto machines = RemoteMachinesFile::read(file).value();
  EXPECT_TRUE(machines.needs_save);
  EXPECT_EQ(machines.token_for("m1").value(), "plain-tok");
  EXPECT_EQ(machines.token_for("m2").error(), kTokenUnreadable);
  ASSERT_TRUE(machines.write(file).ok());
  std::string text = test::read_file(file);
  EXPECT_EQ(text.find("plain-tok"), std::string::npos);
  EXPECT_NE(text.find(base64_encode(std::string("ORVEXTK1") + std::string(40, 'x'))), std::string::npos);
  auto again = RemoteMachinesFile::read(file).value();
  EXPECT_FALSE(again.needs_save);
  EXPECT_EQ(again.token_for("m1").value(), "plain-tok");

  test::write_file(file, R"({"not":"an array"})");
  EXPECT_EQ(RemoteMachinesFile::read(file).error(), kRemoteStoreInvalid);
}

}  // namespace
}  // namespace orvex::records
