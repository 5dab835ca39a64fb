// Tokens at rest in the program's settings files, protected with a per-user
// key in a real (private) Secret Service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "platform/secret_service.h"
#include "records/protected_token.h"
#include "records/remote_machines_file.h"
#include "records/tracker_settings.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

TEST(ProtectedToken, NoSecretServiceIsAClearFailure) {
  // The value is copied into a string before setenv, because the pointer from getenv may not stay
  // valid once the environment changes. An unset variable and an empty one both end up as "", and
  // both are restored as unset.
  std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvex-bus", 1);
  auto r = protect_token("secret-token");
  ASSERT_FALSE(r.ok());
  // A search with rfind limited to position 0 tests for a prefix: the message must begin with the
  // known text and may go on with details.
  EXPECT_EQ(r.error().rfind(platform::kNoSecretService, 0), 0u) << r.error();
  // The environment belongs to the whole process, so the old address is put back for the tests
  // that follow.
  if (saved.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

TEST(ProtectedToken, RoundTripsAndRefusesWhatDoesNotDecrypt) {
  test::SecretServiceSession session;
  // Without a private Secret Service there is nothing to test against, so the test is skipped, not
  // failed.
  if (!session.failure().empty()) GTEST_SKIP() << session.failure();

  std::string stored = protect_token("tok-123").value();
  EXPECT_EQ(stored.find("tok-123"), std::string::npos);
  // A protected token is base64 over bytes that begin with the marker "ORVEXTK1". The marker is
  // how a protected token is told apart from a plain one.
  EXPECT_EQ(base64_decode(stored)->substr(0, 8), "ORVEXTK1");
  auto back = unprotect_token(stored).value();
  EXPECT_EQ(back.plain, "tok-123");
  EXPECT_FALSE(back.was_plain);
  EXPECT_NE(protect_token("tok-123").value(), stored);  // a fresh nonce each time

  // Text without the marker is handed back unchanged with was_plain set, which tells the caller
  // that the token still has to be saved in protected form.
  auto old = unprotect_token("plain-old-token").value();
  EXPECT_EQ(old.plain, "plain-old-token");
  EXPECT_TRUE(old.was_plain);

  std::string bytes = *base64_decode(stored);
  // Flipping one bit in the last byte must make the whole token unreadable. A changed token is
  // refused, not returned as altered text.
  bytes.back() ^= 1;
  EXPECT_EQ(unprotect_token(base64_encode(bytes)).error(), kTokenUnreadable);

  // The remote machines file: a plain token is protected at the next save.
  test::TempDir dir;
  auto file = dir / "remote-machines.json";
  EXPECT_TRUE(RemoteMachinesFile::read(file).value().machines.empty());
  // The first machine has a plain token. The second has the marker followed by 40 filler bytes, so
  // it is taken for a protected token but does not decrypt.
  test::write_file(file, R"([{"id":"m1","name":"Box","endpoint":"http://h:1","environmentId":"e","token":"plain-tok"},)"
                         R"({"id":"m2","name":"Bad","endpoint":"http://h:2","environmentId":"e","token":")" +
                             base64_encode(std::string("ORVEXTK1") + std::string(40, 'x')) + R"(","ssh":null}])");
  auto machines = RemoteMachinesFile::read(file).value();
  // The plain token is what asks for a save. The unreadable one does not fail the read either: its
  // error appears when that machine's token is requested, and the other machine stays usable.
  EXPECT_TRUE(machines.needs_save);
  EXPECT_EQ(machines.token_for("m1").value(), "plain-tok");
  EXPECT_EQ(machines.token_for("m2").error(), kTokenUnreadable);
  ASSERT_TRUE(machines.write(file).ok());
  std::string text = test::read_file(file);
  EXPECT_EQ(text.find("plain-tok"), std::string::npos);
  // The unreadable token is written back exactly as it was stored, so saving the list for one
  // machine does not destroy the entry of another.
  EXPECT_NE(text.find(base64_encode(std::string("ORVEXTK1") + std::string(40, 'x'))), std::string::npos);
  auto again = RemoteMachinesFile::read(file).value();
  EXPECT_FALSE(again.needs_save);
  EXPECT_EQ(again.token_for("m1").value(), "plain-tok");

  test::write_file(file, R"({"not":"an array"})");
  EXPECT_EQ(RemoteMachinesFile::read(file).error(), kRemoteStoreInvalid);
}

TEST(ProtectedToken, TokensSealedAtOnceOnAFreshKeyringAllOpen) {
  test::SecretServiceSession session;
  if (!session.failure().empty()) GTEST_SKIP() << session.failure();
  // The key must not exist yet, or the threads below would not compete to create it. If two of
  // them each stored a key of their own, tokens sealed with the replaced one could no longer be
  // opened.
  ASSERT_FALSE(platform::secret_lookup(kTokenKeyEntry).value());

  constexpr int kThreads = 6;
  // The slots are filled beforehand with an error, so a thread that did no work shows up as a
  // failure. Each thread writes to its own element and the vector is not resized, so no lock is
  // needed.
  std::vector<Result<std::string>> sealed(kThreads, make_error("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&sealed, i] { sealed[i] = protect_token("token-" + std::to_string(i)); });
  // All threads are joined before the first result is read. The tokens are then opened one by one,
  // which succeeds for all of them when they share the stored key.
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(sealed[i].ok()) << sealed[i].error();
    auto opened = unprotect_token(*sealed[i]);
    ASSERT_TRUE(opened.ok()) << "token " << i << ": " << opened.error();
    EXPECT_EQ(opened->plain, "token-" + std::to_string(i));
  }
}

TEST(ProtectedToken, TrackerSettingsReadPlainSaveProtected) {
  test::SecretServiceSession session;
  if (!session.failure().empty()) GTEST_SKIP() << session.failure();
  test::TempDir dir;

  // Saving makes the folder and keeps the keys, the token protected.
  auto jira = dir / "app" / "jira-config.json";
  // A missing file is a success that holds no settings, meaning the tracker is not connected.
  EXPECT_FALSE(load_jira_settings_file(jira).value());
  ASSERT_TRUE(save_tracker_settings(jira, JiraConfig{"https://x.atlassian.net", "a@b", "jira-secret"}));
  std::string text = test::read_file(jira);
  EXPECT_EQ(text.find("jira-secret"), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"site":"https://x.atlassian.net","email":"a@b","token":")", 0), 0u) << text;
  auto loaded = load_jira_settings_file(jira).value();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->token, "jira-secret");
  EXPECT_EQ(test::read_file(jira), text);  // already protected: not rewritten

  // A plain token (a file written before) loads and is written back protected.
  auto gitlab = dir / "gitlab-config.json";
  // The array form and the spaces round the token are both accepted, and the token is trimmed on
  // loading.
  test::write_file(gitlab, R"(["https://gitlab.example.com"," glpat-plain "])");
  auto gl = load_gitlab_settings_file(gitlab).value();
  ASSERT_TRUE(gl);
  EXPECT_EQ(gl->token, "glpat-plain");
  // The file is read again after loading, since the load itself replaces the plain token on disk.
  // The rewritten file also has the object form instead of the array.
  text = test::read_file(gitlab);
  EXPECT_EQ(text.find("glpat"), std::string::npos) << text;
  EXPECT_EQ(text.rfind(R"({"url":"https://gitlab.example.com","token":")", 0), 0u) << text;
  EXPECT_EQ(load_gitlab_settings_file(gitlab).value()->token, "glpat-plain");

  // A protected blank token counts as not connected; one that does not
  // decrypt is refused and the file kept as it is.
  ASSERT_TRUE(save_tracker_settings(gitlab, GitlabConfig{"https://gitlab.example.com", "  "}));
  EXPECT_FALSE(load_gitlab_settings_file(gitlab).value());
  // The text has the marker, so it is treated as protected and not as a plain token to be saved
  // again. Its content does not decrypt.
  const std::string broken = R"({"url":"u","token":")" + base64_encode(std::string("ORVEXTK1") + std::string(40, 'x')) + R"("})";
  test::write_file(gitlab, broken);
  EXPECT_EQ(load_gitlab_settings_file(gitlab).error(), kTokenUnreadable);
  EXPECT_EQ(test::read_file(gitlab), broken);

  // Azure DevOps: the reader's message, and a plain token re-saved.
  auto azure = dir / "azure-devops-config.json";
  test::write_file(azure, R"({"url":"https://dev.azure.com/org"})");
  EXPECT_EQ(load_azure_devops_settings_file(azure).error(), "missing field `token` at line 1 column 35");
  test::write_file(azure, R"({"url":"https://dev.azure.com/org","token":"pat"})");
  EXPECT_EQ(load_azure_devops_settings_file(azure).value()->token, "pat");
  // The search includes the quotes, because the three letters alone could turn up by chance in the
  // base64 text.
  EXPECT_EQ(test::read_file(azure).find("\"pat\""), std::string::npos);
  EXPECT_EQ(load_azure_devops_settings_file(azure).value()->token, "pat");
  // A path that exists but cannot be read as a file is an error, unlike a missing file, which
  // counts as not connected.
  EXPECT_FALSE(load_jira_settings_file(dir.path()).ok());  // a folder does not read
}

TEST(ProtectedToken, TrackerSettingsAreNeverSavedInTheClear) {
  std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvex-bus", 1);
  test::TempDir dir;
  // With no Secret Service the token cannot be protected, so the save fails as a whole. The file
  // must not appear even without its token.
  auto status = save_tracker_settings(dir / "jira-config.json", JiraConfig{"s", "a@b", "tok"});
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "jira-config.json"));
  // A plain token still loads; the file stays as it was.
  test::write_file(dir / "jira-config.json", R"({"site":"s","email":"a@b","token":"tok"})");
  // Protecting the token on load is an attempt that may fail: the user still gets the settings,
  // and the plain file stays byte for byte as it was.
  EXPECT_EQ(load_jira_settings_file(dir / "jira-config.json").value()->token, "tok");
  EXPECT_EQ(test::read_file(dir / "jira-config.json"), R"({"site":"s","email":"a@b","token":"tok"})");
  if (saved.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

}  // namespace
}  // namespace orvex::records
