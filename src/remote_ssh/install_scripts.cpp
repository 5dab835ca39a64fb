#include "remote_ssh/install_scripts.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "account_identity/account_identity.h"
#include "app_services/context.h"
#include "common/atomic_file.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/minisign.h"
#include "platform/app_paths.h"
#include "rate_limits/usage_http.h"

#ifndef ORVEX_HOST_RELEASE
#define ORVEX_HOST_RELEASE ""
#endif
#ifndef ORVEX_HOST_RELEASE_PUBKEY
#define ORVEX_HOST_RELEASE_PUBKEY ""
#endif

namespace orvex::remote_ssh {
namespace {

constexpr std::string_view kPosixTemplate = R"SH(set -eu
umask 077
BASE="$HOME/.orvex-host"
ENTRY="$BASE/bin/orvex-host"
VERSION=@@VERSION@@
RELEASE=@@RELEASE@@
DIGESTS=@@DIGESTS@@
EXISTED=0
if [ -x "$ENTRY" ]; then EXISTED=1; fi
FORCE_UPGRADE="${ORVEX_HOST_FORCE_UPGRADE:-0}"
HOST_PORT="${ORVEX_HOST_PORT:-3774}"
fail() { printf '%s\n' "$1" >&2; exit 1; }
if [ "$EXISTED" != 1 ] || [ "$FORCE_UPGRADE" = 1 ]; then
  case "$(uname -s)" in
    Darwin) OS=darwin ;;
    Linux) OS=linux ;;
    *) fail "Orvex Host supports Linux and macOS." ;;
  esac
  case "$(uname -m)" in
    arm64|aarch64) ARCH=arm64 ;;
    x86_64|amd64) ARCH=x64 ;;
    *) fail "Unsupported host architecture." ;;
  esac
  mkdir -p "$BASE/runtime" "$BASE/bin"
  TMP="$(mktemp -d "$BASE/runtime/.install.XXXXXXXX")"
  trap 'rm -rf "$TMP"' EXIT
  trap 'exit 130' HUP INT TERM
  if command -v curl >/dev/null 2>&1; then
    fetch() { curl --proto '=https' --proto-redir '=https' --fail --location --silent --show-error --connect-timeout 15 --max-time 180 -o "$2" "$1"; }
  elif command -v wget >/dev/null 2>&1; then
    fetch() { wget --https-only --timeout=180 --quiet -O "$2" "$1"; }
  else
    fail "Install curl or wget on this host and reconnect."
  fi
  PACKAGE="orvex-host-$OS-$ARCH.tar.gz"
  UNAVAILABLE="The Orvex Host package for version $VERSION is unavailable. Install a Orvex release that includes host packages."
  PINNED=""
  while read -r DIGEST NAME; do
    if [ "$NAME" = "$PACKAGE" ]; then PINNED="$DIGEST"; fi
  done <<DIGEST_LINES
$DIGESTS
DIGEST_LINES
  [ -n "$PINNED" ] || fail "$UNAVAILABLE"
  fetch "$RELEASE/$PACKAGE" "$TMP/$PACKAGE" || fail "$UNAVAILABLE"
  fetch "$RELEASE/$PACKAGE.sha256" "$TMP/$PACKAGE.sha256" || fail "$UNAVAILABLE"
  EXPECTED=""
  { read -r EXPECTED REST || true; } < "$TMP/$PACKAGE.sha256"
  case "$EXPECTED" in
    ''|*[!0-9a-f]*) fail "Invalid host package checksum." ;;
  esac
  [ "${#EXPECTED}" -eq 64 ] || fail "Invalid host package checksum."
  if command -v shasum >/dev/null 2>&1; then
    ACTUAL="$(shasum -a 256 "$TMP/$PACKAGE")"
  elif command -v sha256sum >/dev/null 2>&1; then
    ACTUAL="$(sha256sum "$TMP/$PACKAGE")"
  else
    fail "Install shasum or sha256sum on this host and reconnect."
  fi
  ACTUAL="${ACTUAL%% *}"
  if [ "$ACTUAL" != "$EXPECTED" ] || [ "$ACTUAL" != "$PINNED" ]; then fail "Orvex Host package checksum mismatch."; fi
  mkdir "$TMP/unpacked"
  tar -xzf "$TMP/$PACKAGE" -C "$TMP/unpacked"
  [ "$("$TMP/unpacked/orvex-host" --version)" = "$VERSION" ] || fail "Orvex Host version mismatch."
  DEST="$BASE/runtime/$VERSION-$OS-$ARCH-${TMP##*/}"
  mv "$TMP/unpacked" "$DEST"
  [ "$("$DEST/orvex-host" --version)" = "$VERSION" ] || exit 1
  printf '%s\n' "$DEST" > "$TMP/runtime-path"
  mv "$TMP/runtime-path" "$BASE/runtime-path"
  cat > "$TMP/launcher" <<'LAUNCHER'
#!/bin/sh
set -eu
BASE="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
RUNTIME="$(cat "$BASE/runtime-path")"
exec "$RUNTIME/orvex-host" "$@"
LAUNCHER
  chmod 700 "$TMP/launcher"
  mv "$TMP/launcher" "$ENTRY"
fi
if [ "$EXISTED" = 1 ] && [ "$FORCE_UPGRADE" = 1 ]; then
  "$ENTRY" service uninstall >/dev/null 2>&1 || fail "Could not stop the old host service."
fi
"$ENTRY" service install --port "$HOST_PORT" >/dev/null
"$ENTRY" connection-info
)SH";

constexpr std::string_view kWindowsTemplate = R"PS($ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$base = Join-Path ([Environment]::GetFolderPath('UserProfile')) '.orvex-host'
$version = @@VERSION@@
$release = @@RELEASE@@
$digests = @@DIGESTS@@
$forceUpgrade = $env:ORVEX_HOST_FORCE_UPGRADE -eq '1'
$hostPort = 3774
if ($env:ORVEX_HOST_PORT) { $hostPort = [int]$env:ORVEX_HOST_PORT }
@@ACL@@
function Download-Orvex([string]$Url, [string]$Destination) {
  [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12
  Add-Type -AssemblyName System.Net.Http
  $handler = New-Object System.Net.Http.HttpClientHandler
  $handler.AllowAutoRedirect = $false
  $client = New-Object System.Net.Http.HttpClient($handler)
  $client.Timeout = [TimeSpan]::FromSeconds(180)
  try {
    $current = [Uri]$Url
    for ($hop = 0; $hop -le 10; $hop++) {
      if ($current.Scheme -ne 'https') { throw 'Host downloads require HTTPS.' }
      $response = $client.GetAsync($current).GetAwaiter().GetResult()
      $code = [int]$response.StatusCode
      if ($code -ge 300 -and $code -lt 400) {
        if (-not $response.Headers.Location) { throw 'Missing download redirect.' }
        $current = New-Object Uri($current, $response.Headers.Location)
        continue
      }
      $response.EnsureSuccessStatusCode() | Out-Null
      $bytes = $response.Content.ReadAsByteArrayAsync().GetAwaiter().GetResult()
      [IO.File]::WriteAllBytes($Destination, $bytes)
      return
    }
    throw 'Too many download redirects.'
  } finally {
    $client.Dispose()
  }
}
New-Item -ItemType Directory -Force -Path $base | Out-Null
Protect-OrvexDirectory $base
$lockPath = Join-Path $base 'install.lock'
$lock = $null
for ($attempt = 0; $attempt -lt 120 -and -not $lock; $attempt++) {
  try {
    $lock = [IO.File]::Open($lockPath, [IO.FileMode]::OpenOrCreate, [IO.FileAccess]::ReadWrite, [IO.FileShare]::None)
  } catch {
    Start-Sleep -Milliseconds 250
  }
}
if (-not $lock) { throw 'Another host installation is running. Try again shortly.' }
$temp = $null
try {
  $pointer = Join-Path $base 'runtime-path'
  $existed = Test-Path -LiteralPath $pointer
  if (-not $existed -or $forceUpgrade) {
    $arch = $env:PROCESSOR_ARCHITEW6432
    if (-not $arch) { $arch = $env:PROCESSOR_ARCHITECTURE }
    if ($arch -eq 'AMD64') { $platform = 'win32-x64' }
    elseif ($arch -eq 'ARM64') { $platform = 'win32-arm64' }
    else { throw 'Orvex Host requires x64 or ARM64 Windows.' }
    $runtimeRoot = Join-Path $base 'runtime'
    New-Item -ItemType Directory -Force -Path $runtimeRoot | Out-Null
    $temp = Join-Path $runtimeRoot ('.install-' + [Guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $temp | Out-Null
    $package = "orvex-host-$platform.zip"
    $pinned = $null
    foreach ($line in ($digests -split "`n")) {
      $fields = $line.Trim() -split '\s+'
      if ($fields.Count -ge 2 -and $fields[1] -eq $package) { $pinned = $fields[0] }
    }
    $archive = Join-Path $temp $package
    $checksum = "$archive.sha256"
    try {
      if (-not $pinned) { throw 'The release lists no digest for this package.' }
      Download-Orvex "$release/$package" $archive
      Download-Orvex "$release/$package.sha256" $checksum
    } catch {
      throw ("The Windows host package for version $version could not be downloaded. Install a release with host packages. " + $_.Exception.Message)
    }
    $expected = ((Get-Content -Raw -LiteralPath $checksum).Trim() -split '\s+')[0]
    if ($expected -notmatch '^[a-fA-F0-9]{64}$') { throw 'Invalid host package checksum.' }
    $actual = (Get-FileHash -Algorithm SHA256 -LiteralPath $archive).Hash
    if ($actual -ne $expected -or $actual -ne $pinned) { throw 'Orvex Host package checksum mismatch.' }
    $unpacked = Join-Path $temp 'unpacked'
    Expand-Archive -LiteralPath $archive -DestinationPath $unpacked
    $reported = & (Join-Path $unpacked 'node.exe') (Join-Path $unpacked 'host.mjs') '--version'
    if ($LASTEXITCODE -ne 0 -or "$reported".Trim() -ne $version) { throw 'Orvex Host version mismatch.' }
    $runtimeName = $version + '-' + $platform + '-' + [Guid]::NewGuid().ToString('N')
    $runtime = Join-Path $runtimeRoot $runtimeName
    Move-Item -LiteralPath $unpacked -Destination $runtime
    $bin = Join-Path $base 'bin'
    New-Item -ItemType Directory -Force -Path $bin | Out-Null
    $launcher = "@echo off`r`nsetlocal DisableDelayedExpansion`r`n`"%~dp0..\runtime\$runtimeName\node.exe`" `"%~dp0..\runtime\$runtimeName\host.mjs`" %*`r`nexit /b %errorlevel%`r`n"
    [IO.File]::WriteAllText((Join-Path $bin 'orvex-host.cmd'), $launcher, [Text.Encoding]::ASCII)
    $newPointer = Join-Path $temp 'runtime-path'
    [IO.File]::WriteAllText($newPointer, $runtime, (New-Object Text.UTF8Encoding($false)))
    if (Test-Path -LiteralPath $pointer) {
      [IO.File]::Replace($newPointer, $pointer, (Join-Path $temp 'previous-runtime-path'))
    } else {
      [IO.File]::Move($newPointer, $pointer)
    }
  }
  $runtime = (Get-Content -Raw -LiteralPath $pointer).Trim()
  $node = Join-Path $runtime 'node.exe'
  $hostScript = Join-Path $runtime 'host.mjs'
  if ($existed -and $forceUpgrade) {
    & $node $hostScript service uninstall | Out-Null
    if ($LASTEXITCODE -ne 0) { throw 'Could not stop the old host service.' }
  }
  & $node $hostScript service install --port $hostPort | Out-Null
  if ($LASTEXITCODE -ne 0) { throw 'Host service setup failed. Check the error above and sign in to the Windows desktop as the SSH user.' }
  & $node $hostScript connection-info
  if ($LASTEXITCODE -ne 0) { throw 'The host did not report a connection.' }
} finally {
  if ($lock) { $lock.Dispose() }
  if ($temp -and (Test-Path -LiteralPath $temp)) { Remove-Item -Recurse -Force -LiteralPath $temp }
}
)PS";

constexpr std::string_view kProtectDirectory = R"PS(function Protect-OrvexDirectory([string]$Path) {
  $item = Get-Item -LiteralPath $Path -Force
  if ($item.Attributes -band [IO.FileAttributes]::ReparsePoint) { throw 'The host data directory must not be a link or junction.' }
  $user = [Security.Principal.WindowsIdentity]::GetCurrent().User
  $security = New-Object Security.AccessControl.DirectorySecurity
  $security.SetOwner($user)
  $security.SetAccessRuleProtection($true, $false)
  $inherit = [Security.AccessControl.InheritanceFlags]'ContainerInherit,ObjectInherit'
  $propagate = [Security.AccessControl.PropagationFlags]::None
  $allow = [Security.AccessControl.AccessControlType]::Allow
  $full = [Security.AccessControl.FileSystemRights]::FullControl
  foreach ($sid in @($user, (New-Object Security.Principal.SecurityIdentifier('S-1-5-18')), (New-Object Security.Principal.SecurityIdentifier('S-1-5-32-544')))) {
    $security.AddAccessRule((New-Object Security.AccessControl.FileSystemAccessRule($sid, $full, $inherit, $propagate, $allow)))
  }
  $item.SetAccessControl($security)
})PS";

// Replaces each placeholder in one pass, so that no filled-in text is read
// as a placeholder again.
std::string fill(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [name, value] : values)
      if (text.compare(i, name.size(), name) == 0) {
        out += value;
        i += name.size();
        replaced = true;
        break;
      }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string with_line_ends(std::string_view text, bool crlf) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' && crlf) out += '\r';
    out += c;
  }
  return out;
}

std::optional<std::string> setting(const json::Value* settings, std::string_view key) {
  const json::Value* v = settings && settings->is_object() ? settings->find(key) : nullptr;
  if (!v || !v->is_string() || trim_whitespace(v->as_string()).empty()) return std::nullopt;
  return std::string(trim_whitespace(v->as_string()));
}

}  // namespace

HostRelease host_release() {
  HostRelease release{ORVEX_HOST_RELEASE, ORVEX_HOST_RELEASE_PUBKEY, std::nullopt, std::string(app::kVersion)};
  std::optional<json::Value> settings;
  if (auto data = platform::app_data_folder(); data.ok())
    settings = account_identity::read_json_file_value(*data / "host-packages.json");
  const json::Value* s = settings ? &*settings : nullptr;
  if (auto v = setting(s, "release")) release.location = *v;
  if (auto v = setting(s, "publicKey")) release.public_key = *v;
  release.ca_bundle = setting(s, "caBundle");
  while (!release.location.empty() && release.location.back() == '/') release.location.pop_back();
  if (!release.location.empty()) release.location += "/" + release.version;
  return release;
}

Result<std::string> fetch_host_digests(const HostRelease& release) {
  const std::string unavailable = "The Orvex Host package for version " + release.version +
                                  " is unavailable. Install a Orvex release that includes host packages.";
  if (release.location.empty() || release.public_key.empty()) return make_error(unavailable);
  auto get = [&](const std::string& name) -> std::optional<std::string> {
    rate_limits::UsageRequest request;
    request.url = release.location + "/" + name;
    request.timeout = std::chrono::seconds(30);
    request.body_limit = 1024 * 1024;
    auto response = rate_limits::usage_request(request, release.ca_bundle);
    if (!response.ok() || response->status != 200 || response->too_large) return std::nullopt;
    return response->body;
  };
  auto manifest = get("SHA256SUMS");
  auto signature = manifest ? get("SHA256SUMS.minisig") : std::nullopt;
  if (!manifest || !signature) return make_error(unavailable);
  auto folder = platform::app_cache_folder();
  if (!folder.ok()) return make_error(unavailable);
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  const std::filesystem::path file = *folder / ("host-digests-" + new_uuid_v4());
  if (!write_file_atomically(file, *manifest).ok()) return make_error(unavailable);
  Status verified = framework::minisign_verify(release.public_key, *signature, file);
  std::filesystem::remove(file, ec);
  if (!verified.ok()) return make_error(unavailable);
  return *manifest;
}

std::string remote_ssh_install_script(ShellKind kind, const InstallScriptInputs& inputs) {
  bool windows = kind == ShellKind::Windows;
  std::string script = with_line_ends(windows ? kWindowsTemplate : kPosixTemplate, windows);
  return fill(script, {{"@@VERSION@@", shell_quote(kind, inputs.version)},
                       {"@@RELEASE@@", shell_quote(kind, inputs.release)},
                       {"@@DIGESTS@@", shell_quote(kind, inputs.digests)},
                       {"@@ACL@@", windows ? with_line_ends(kProtectDirectory, true) : std::string("@@ACL@@")}});
}

std::string remote_ssh_update_script(ShellKind kind, const InstallScriptInputs& inputs, std::uint16_t port) {
  std::string prefix = kind == ShellKind::Posix
                           ? "ORVEX_HOST_FORCE_UPGRADE=1\nORVEX_HOST_PORT=" + std::to_string(port) + "\n"
                           : "$env:ORVEX_HOST_FORCE_UPGRADE = '1'\n$env:ORVEX_HOST_PORT = '" + std::to_string(port) + "'\n";
  return prefix + remote_ssh_install_script(kind, inputs);
}

std::string protect_directory_function() { return std::string(kProtectDirectory); }

}  // namespace orvex::remote_ssh
