#include "support/host_package.h"

#include <fstream>

#include "support/child_process.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHostProgram = R"PY(#!/usr/bin/env python3
import json, os, secrets, signal, socket, subprocess, sys, time, uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

VERSION = @VERSION@
CAPABILITIES = @CAPABILITIES@
HOME = os.path.join(os.environ["HOME"], ".orvex-host")

def path(name):
    return os.path.join(HOME, name)

def read(name, make=None):
    if not os.path.exists(path(name)) and make:
        with open(path(name), "w") as f:
            f.write(make())
    if not os.path.exists(path(name)):
        return None
    with open(path(name)) as f:
        return f.read().strip()

def note(line):
    with open(path("log"), "a") as f:
        f.write(line + "\n")

def stop_service():
    pid = read("service.pid")
    if pid:
        try:
            os.kill(int(pid), signal.SIGTERM)
        except OSError:
            pass
        os.remove(path("service.pid"))

class Rpc(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        if self.headers.get("Authorization") != "Bearer " + (read("token") or ""):
            return self.reply(401, {"error": "unknown device"})
        method = body.get("method")
        if method == "environment.describe":
            return self.reply(200, {"result": {"protocolVersion": 1, "environmentId": read("environment-id"),
                                               "name": "test-host", "providers": [], "capabilities": CAPABILITIES}})
        if method == "files.read":
            return self.reply(200, {"result": "x" * int(body["params"]["size"])})
        return self.reply(200, {"result": {"method": method, "params": body.get("params")}})
    def reply(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

args = sys.argv[1:]
if args == ["--version"]:
    print(VERSION)
elif args[:2] == ["service", "install"]:
    port = args[3]
    note("install " + port)
    stop_service()
    with open(path("port"), "w") as f:
        f.write(port)
    child = subprocess.Popen([sys.executable, os.path.realpath(__file__), "serve", port], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    with open(path("service.pid"), "w") as f:
        f.write(str(child.pid))
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", int(port)), 0.2).close()
            break
        except OSError:
            time.sleep(0.02)
elif args[:2] == ["service", "uninstall"]:
    note("uninstall")
    stop_service()
elif args == ["connection-info"]:
    reported = read("report-port")
    print('{"port": %s}' % (reported if reported is not None else read("port")))
elif args[:1] == ["pair"]:
    note("pair " + args[2])
    print(json.dumps({"token": read("token", lambda: secrets.token_urlsafe(32)),
                      "environmentId": read("environment-id", lambda: str(uuid.uuid4()))}))
elif args[:1] == ["serve"]:
    ThreadingHTTPServer(("127.0.0.1", int(args[1])), Rpc).serve_forever()
else:
    sys.exit(2)
)PY";

std::string replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string sha256(const fs::path& file) {
  auto r = run_child({"/usr/bin/sha256sum", file.string()});
  return r.out.substr(0, 64);
}

}  // namespace

HostRelease::HostRelease(const std::string& version, const std::string& capabilities) : version_(version) {
  const fs::path d = dir_.path();
  auto made = run_child({"/usr/bin/minisign", "-G", "-W", "-f", "-p", (d / "key.pub").string(), "-s",
                         (d / "key.sec").string()});
  if (made.exit_code != 0) {
    failure_ = "minisign: " + made.err;
    return;
  }
  std::ifstream pub(d / "key.pub");
  std::string line;
  std::getline(pub, line);
  std::getline(pub, public_key_);
  std::string package = make_package(capabilities);
  files["orvex-host-linux-x64.tar.gz"] = package;
  files["orvex-host-linux-x64.tar.gz.sha256"] = package_digest + "  orvex-host-linux-x64.tar.gz\n";
  files["SHA256SUMS"] = package_digest + "  orvex-host-linux-x64.tar.gz\n" + std::string(64, 'a') +
                        "  orvex-host-darwin-arm64.tar.gz\n";
  sign_manifest();
  https_.server().Get(R"(/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto found = files.find(req.matches[2]);
    if (req.matches[1] != version_ || found == files.end()) {
      res.status = 404;
      return;
    }
    res.set_content(found->second, "application/octet-stream");
  });
  https_.start();
}

std::string HostRelease::make_package(const std::string& capabilities) {
  const fs::path d = dir_.path() / "package";
  fs::remove_all(d);
  fs::create_directories(d);
  std::string program = replace(replace(kHostProgram, "@VERSION@", "'" + version_ + "'"), "@CAPABILITIES@", capabilities);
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
  write_file(manifest, files["SHA256SUMS"]);
  auto signed_ = run_child({"/usr/bin/minisign", "-S", "-s", (dir_.path() / "key.sec").string(), "-m",
                            manifest.string(), "-x", (dir_.path() / "SHA256SUMS.minisig").string()});
  if (signed_.exit_code != 0) failure_ = "minisign -S: " + signed_.err;
  files["SHA256SUMS.minisig"] = read_file(dir_.path() / "SHA256SUMS.minisig");
}

void use_host_release(const fs::path& data_home, const HostRelease& release) {
  write_file(data_home / "com.orvex.desktop" / "host-packages.json",
             R"({"release":")" + release.origin() + R"(","publicKey":")" + release.public_key() +
                 R"(","caBundle":")" + release.ca_bundle().string() + "\"}");
}

}  // namespace orvex::test
