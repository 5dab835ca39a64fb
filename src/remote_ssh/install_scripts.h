// The host-agent install scripts (sh for Linux and macOS, Windows
// PowerShell), carried as templates and filled per run. A script downloads
// the host package over HTTPS, checks it against the digest this program
// verified from the signed release manifest and against the package's own
// .sha256 file, installs it under ~/.orvex-host, (re)starts the service and
// prints the connection information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "remote_ssh/ssh_runner.h"

namespace orvex::remote_ssh {

// Where the host packages of this version are published and the key their
// digest manifest is signed with: the build's settings, overridden by
// "host-packages.json" in the application-data folder ({"release",
// "publicKey", "caBundle"}, each optional).
struct HostRelease {
  std::string location;  // packages of this version: "{release}/{version}"
  std::string public_key;
  std::optional<std::string> ca_bundle;
  std::string version;
};
HostRelease host_release();

// The verified "digest  file name" lines of the release manifest
// ("SHA256SUMS" and its minisign signature "SHA256SUMS.minisig").
Result<std::string> fetch_host_digests(const HostRelease& release);

struct InstallScriptInputs {
  std::string version;
  std::string release;  // download location of this version's packages
  std::string digests;  // "digest  file name" lines
};
std::string remote_ssh_install_script(ShellKind kind, const InstallScriptInputs& inputs);
// The install script preceded by the force-upgrade and port settings.
std::string remote_ssh_update_script(ShellKind kind, const InstallScriptInputs& inputs, std::uint16_t port);

// The PowerShell definition of Protect-OrvexDirectory.
std::string protect_directory_function();

}  // namespace orvex::remote_ssh
