// The updater against a release feed on a loopback server, with packages
// signed by the real minisign tool: a check, a verified install, and every
// download that must not replace the program.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "framework/minisign.h"
#include "framework/updater.h"
#include "support/child_process.h"
#include "support/http_loopback.h"
#include "support/temp_dir.h"

namespace orvex::framework {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A minisign key pair made without a password; `sign` writes the signature file's text.
struct Signer {
  Signer(const fs::path& dir, const std::string& name) : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
    // "-W" makes a key without a password, so the tool does not stop to ask for one, and "-f" lets
    // it overwrite existing key files.
    test::ChildResult made = test::run_child({"/usr/bin/minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()});
    ok = made.exit_code == 0;
  }
  std::string public_key() const { return read_file(pub); }
  // The signature file lies beside the signed file, so signing it again with another key replaces
  // it. The text returned earlier is a copy and stays valid. If the tool fails and leaves no file,
  // the result is empty.
  std::string sign(const fs::path& file) const {
    fs::path sig = file.string() + ".minisig";
    test::run_child({"/usr/bin/minisign", "-S", "-s", sec.string(), "-m", file.string(), "-x", sig.string()});
    return read_file(sig);
  }
  fs::path pub, sec;
  // Stays false unless the key was made, which lets the fixture skip its tests when the tool is
  // missing.
  bool ok = false;
};


TEST(UpdaterVersions, ComparesNumericPartsAndPreReleases) {
  // `want` is the sign of the comparison. Parts are compared as numbers, so 10 is above 9, and a
  // missing part counts as 0. A pre-release is below its release, and what follows "+" is ignored.
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {{"1.2.10", "1.2.9", 1}, {"v1.2.0", "1.2", 0}, {"1.2.0-beta.1", "1.2.0", -1},
               {"2.0.0", "10.0.0", -1}, {"0.16.0-local79", "0.16.0-local80", -1}, {"1.0.0+build", "1.0.0", 0}};
  for (const Case& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!signer_.ok || !other_.ok) GTEST_SKIP() << "minisign is not installed";
    package_ = dir_ / "Orvex_1.3.0_amd64.AppImage";
    // The package is 200000 + 11 = 200011 bytes long.
    write_file(package_, std::string(200000, 'n') + "new program");
    program_ = dir_ / "Orvex.AppImage";
    write_file(program_, "old program");
  }
  // The signature goes into the feed as base64 of the whole signature file. Only linux-x86_64 is
  // listed, which the test of a missing platform relies on.
  std::string manifest(const std::string& version, const std::string& signature, const std::string& path = "/pkg") {
    return R"({"version":")" + version + R"(","notes":"Faster","pub_date":"2025-03-04T00:00:00Z","platforms":{"linux-x86_64":{"signature":")" +
           base64_encode(signature) + R"(","url":")" + feed_.url(path) + R"("}}})";
  }
  // The handlers keep copies of the manifest and of the package as it is now, so later changes to
  // the file do not reach the downloads.
  void serve(const std::string& latest) {
    feed_.server.Get("/latest.json", [latest](const httplib::Request&, httplib::Response& res) {
      res.set_content(latest, "application/json");
    });
    std::string body = read_file(package_);
    feed_.server.Get("/pkg", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
    // Promises the whole package, sends a third of it and hangs up.
    feed_.server.Get("/short", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body.size(), "application/octet-stream", [body](size_t offset, size_t, httplib::DataSink& sink) {
        // The first call sends 200011 / 3 = 66670 bytes; the next one, at an offset above 0,
        // returns false, which ends the transfer early.
        if (offset > 0) return false;
        sink.write(body.data(), body.size() / 3);
        return true;
      });
    });
  }
  UpdaterConfig config() { return {feed_.url("/latest.json"), signer_.public_key(), "https://example.invalid/releases"}; }

  // The order matters: both signers write their keys into `dir_` while they are constructed, so it
  // has to come first.
  test::TempDir dir_;
  Signer signer_{dir_.path(), "release"};
  Signer other_{dir_.path(), "stranger"};
  test::HttpLoopback feed_;
  fs::path package_, program_;
};

TEST_F(Updater, ChecksTheFeed) {
  serve(manifest("1.3.0", signer_.sign(package_)));
  // An empty configuration names no feed and fails before a version is compared.
  EXPECT_EQ(check_for_update({}, "1.2.0").error(), k_no_endpoints);
  auto found = check_for_update(config(), "1.2.0");
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found.value());
  EXPECT_EQ(found.value()->version, "1.3.0");
  EXPECT_EQ(found.value()->current_version, "1.2.0");
  EXPECT_EQ(found.value()->body, "Faster");
  EXPECT_EQ(found.value()->date, "2025-03-04T00:00:00Z");
  // Being up to date is a success that holds no update, so the outer result and the inner optional
  // are checked separately.
  auto same = check_for_update(config(), "1.3.0");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same.value());
  UpdaterConfig elsewhere = config();
  elsewhere.target = "linux-aarch64";
  EXPECT_EQ(check_for_update(elsewhere, "1.0.0").error(),
            "the platform `linux-aarch64` was not found on the response `platforms` object");
}

TEST_F(Updater, InstallsOnlyAVerifiedCompleteDownload) {
  std::string good = signer_.sign(package_);
  serve(manifest("1.3.0", good));
  // Taken from the real feed once; the refused cases below change only the signature, address or
  // key in their own copies.
  UpdateInfo update = check_for_update(config(), "1.2.0").value().value();

  std::string tampered_package = read_file(package_) + "!";
  fs::path tampered = dir_ / "tampered";
  write_file(tampered, tampered_package);
  struct Case {
    // Each row breaks one thing. The signature in the second row is genuine and from the right
    // key, but made over a file with one more byte, while "cut short" pairs the right signature
    // with the download that ends early.
    const char* name;
    std::string signature;
    std::string path;
    std::string key;
  } refused[] = {
      {"signed by another key", other_.sign(package_), "/pkg", ""},
      {"signature of other bytes", signer_.sign(tampered), "/pkg", ""},
      {"unsigned", "", "/pkg", ""},
      {"garbage", "untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n", "/pkg", ""},
      {"cut short", good, "/short", ""},
      {"no key configured", good, "/pkg", "none"},
  };
  for (const Case& c : refused) {
    UpdateInfo u = update;
    u.signature = c.signature;
    u.url = feed_.url(c.path);
    UpdaterConfig cfg = config();
    if (c.key == "none") cfg.public_key.clear();
    Status s = download_and_install(cfg, u, program_, {});
    EXPECT_FALSE(s) << c.name;
    // A refused download must leave the installed program as it was and remove the partial file
    // beside it.
    EXPECT_EQ(read_file(program_), "old program") << c.name;
    EXPECT_FALSE(fs::exists(program_.string() + ".download")) << c.name;
  }

  std::vector<std::string> events;
  std::uint64_t bytes = 0;
  // Progress events are only summed, as the number of chunks is not fixed. Started and Finished
  // are listed, so the comparison below also checks that each comes once and in this order.
  Status s = download_and_install(config(), update, program_, [&](const DownloadEvent& e) {
    if (e.kind == DownloadEvent::Kind::Started) events.push_back("Started " + std::to_string(e.content_length.value_or(0)));
    if (e.kind == DownloadEvent::Kind::Progress) bytes += e.chunk_length;
    if (e.kind == DownloadEvent::Kind::Finished) events.push_back("Finished");
  });
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(read_file(program_), read_file(package_));
  EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(fs::file_size(package_)), "Finished"}));
  EXPECT_EQ(bytes, fs::file_size(package_));
  // The old program was written as a plain file without the execute bit, so the install itself has
  // to set it.
  EXPECT_TRUE((fs::status(program_).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(Updater, VerifierAcceptsTheKeyLineOrFileAndBothSignatureForms) {
  std::string sig = signer_.sign(package_);
  std::string key_file = signer_.public_key();
  // The key file is a comment line followed by the key, so the text after the first newline is the
  // key alone.
  std::string key_line = key_file.substr(key_file.find('\n') + 1);
  EXPECT_TRUE(minisign_verify(key_file, sig, package_));
  EXPECT_TRUE(minisign_verify(key_line, base64_encode(sig), package_));
  std::string altered = sig;
  // The leading newline keeps the search from matching inside "untrusted comment: ". The searched
  // text is 18 characters long, so the 9 characters replaced are the word "timestamp" that starts
  // the tool's default comment, and the length stays the same.
  altered.replace(altered.find("\ntrusted comment: ") + 18, 9, "TIMESTAMP");
  // The package and its own signature still match here; the error comes from the second signature,
  // which covers the trusted comment.
  EXPECT_EQ(minisign_verify(key_file, altered, package_).error(), "the signature's trusted comment was altered");
  EXPECT_EQ(minisign_verify(other_.public_key(), sig, package_).error(), "the signature was made with another key");
  EXPECT_EQ(minisign_verify("not a key", sig, package_).error(), "the update key is not a minisign public key");
}

}  // namespace
}  // namespace orvex::framework
