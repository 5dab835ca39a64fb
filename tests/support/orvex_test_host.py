#!/usr/bin/env python3
# A stand-in for the Orvex host agent, packed by the SSH tests (C++ and
# end-to-end): its command line ("--version", "service install/uninstall",
# "connection-info", "pair") and its HTTP calls. A template: the packer
# fills in VERSION (a Python string) and CAPABILITIES (a JSON list) below.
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
