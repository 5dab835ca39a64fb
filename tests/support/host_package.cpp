/*
 * Builds a signed host package release and publishes it over loopback HTTPS. The constructor makes
 * a minisign key, packs the program, fills `files` with the package, its digest and the manifest,
 * signs the manifest and only then starts the server. Requests are answered from `files`, and
 * use_host_release() writes the configuration that points a data folder at the server.
 */
#include "support/host_package.h"

#include <fstream>

#include "support/child_process.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// The host program, shared with the end-to-end tests; its version and
// capability placeholders are filled in per package.
std::string host_program() { return read_file(fs::path(ORVEX_SOURCE_DIR) / "tests/support/orvex_test_host.py"); }

std::string replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string sha256(const fs::path& file) {
  auto r = run_child({"/usr/bin/sha256sum", file.string()});
  // sha256sum prints 64 hex digits before the file name.
  return r.out.substr(0, 64);
}

}  // namespace

HostRelease::HostRelease(const std::string& version, const std::string& capabilities) : version_(version) {
  const fs::path d = dir_.path();
  auto made = run_child({"/usr/bin/minisign", "-G", "-W", "-f", "-p", (d / "key.pub").string(), "-s",
                         (d / "key.sec").string()});
  if (made.exit_code != 0) {
    failure_ = "minisign: " + made.err;
    // The server is not started on this path, so origin() stays empty; check failure() first.
    return;
  }
  std::ifstream pub(d / "key.pub");
  std::string line;
  // The first line of a minisign public key file is a comment; the key is on the second.
  std::getline(pub, line);
  std::getline(pub, public_key_);
  std::string package = make_package(capabilities);
  files["orvex-host-linux-x64.tar.gz"] = package;
  files["orvex-host-linux-x64.tar.gz.sha256"] = package_digest + "  orvex-host-linux-x64.tar.gz\n";
  files["SHA256SUMS"] = package_digest + "  orvex-host-linux-x64.tar.gz\n" + std::string(64, 'a') +
                        "  orvex-host-darwin-arm64.tar.gz\n";
  // Needs the "SHA256SUMS" entry set above and adds its signature to `files`.
  sign_manifest();
  https_.server().Get(R"(/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    // Looked up on each request, so later changes to `files` show without a restart. The path is
    // /version/name, and another version gets 404 even for a known name.
    auto found = files.find(req.matches[2]);
    if (req.matches[1] != version_ || found == files.end()) {
      res.status = 404;
      return;
    }
    res.set_content(found->second, "application/octet-stream");
  });
  https_.start();
}

// Repacks from an emptied folder and overwrites `package_digest`, but leaves `files` alone: to
// publish the result, the caller stores the bytes and the digest lines there, then calls
// sign_manifest().
std::string HostRelease::make_package(const std::string& capabilities) {
  const fs::path d = dir_.path() / "package";
  fs::remove_all(d);
  fs::create_directories(d);
  // The version is put in within single quotes, the capability list exactly as given.
  std::string program = replace(replace(host_program(), "@VERSION@", "'" + version_ + "'"), "@CAPABILITIES@", capabilities);
  write_file(d / "orvex-host", program);
  fs::permissions(d / "orvex-host", fs::perms::owner_all);
  const fs::path archive = dir_.path() / "package.tar.gz";
  auto packed = run_child({"/bin/tar", "-czf", archive.string(), "-C", d.string(), "orvex-host"});
  if (packed.exit_code != 0) failure_ = "tar: " + packed.err;
  package_digest = sha256(archive);
  return read_file(archive);
}

void HostRelease::sign_manifest() {
  const fs::path manifest = dir_.path() / "SHA256SUMS";
  // minisign works on files, so the manifest is written out and its signature read back into
  // `files`.
  write_file(manifest, files["SHA256SUMS"]);
  auto signed_ = run_child({"/usr/bin/minisign", "-S", "-s", (dir_.path() / "key.sec").string(), "-m",
                            manifest.string(), "-x", (dir_.path() / "SHA256SUMS.minisig").string()});
  if (signed_.exit_code != 0) failure_ = "minisign -S: " + signed_.err;
  files["SHA256SUMS.minisig"] = read_file(dir_.path() / "SHA256SUMS.minisig");
}

// The values go into the JSON unescaped, so they must hold no quotes or backslashes.
void use_host_release(const fs::path& data_home, const HostRelease& release) {
  write_file(data_home / "com.orvex.desktop" / "host-packages.json",
             R"({"release":")" + release.origin() + R"(","publicKey":")" + release.public_key() +
                 R"(","caBundle":")" + release.ca_bundle().string() + "\"}");
}

}  // namespace orvex::test
