// A host package for the SSH tests: a small Python program speaking the
// host agent's command line ("--version", "service install/uninstall",
// "connection-info", "pair") and its HTTP calls, packed as
// orvex-host-linux-x64.tar.gz, with its .sha256 file and a release
// manifest signed by a minisign key made for the test, published on a
// loopback HTTPS server.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/https_server.h"
#include "support/temp_dir.h"

namespace orvex::test {

class HostRelease {
 public:
  explicit HostRelease(const std::string& version, const std::string& capabilities = "[]");
  // Why it could not be made; empty when it was.
  const std::string& failure() const { return failure_; }
  const std::string& origin() const { return https_.origin(); }
  std::filesystem::path ca_bundle() const { return https_.ca_bundle(); }
  const std::string& public_key() const { return public_key_; }
  // Served files by name ("orvex-host-linux-x64.tar.gz", "….sha256",
  // "SHA256SUMS", "SHA256SUMS.minisig"); changed files are served at once.
  std::map<std::string, std::string> files;
  std::string package_digest;
  // Re-signs the manifest after `files["SHA256SUMS"]` changed.
  void sign_manifest();
  // The package's bytes for a capability list, and the digest manifest line.
  std::string make_package(const std::string& capabilities);

 private:
  TempDir dir_;
  HttpsServer https_;
  std::string version_;
  std::string public_key_;
  std::string failure_;
};

// Writes "host-packages.json" into the data folder under `data_home`.
void use_host_release(const std::filesystem::path& data_home, const HostRelease& release);

}  // namespace orvex::test
