// Setting a machine up over SSH in the running program, through the page's
// bridge, against a real OpenSSH server this file starts on loopback: ssh's
// questions reach the page through remote_ssh_poll, remote_ssh_answer gives
// ssh the answer, and a cancel ends the job with no ssh left running.
//
// The server has a host key, configuration and client key of its own in a
// temporary folder; the program's ssh is the real client behind a stand-in
// on the program's PATH (ORVEX_E2E_PATH) that adds "-F" with this folder's
// client configuration, so the account's own ~/.ssh is neither read nor
// written, and notes the pid of every ssh it started.
//
// The full set-up installs the test host package (tests/support/
// orvex_test_host.py, the one the C++ tests pack) from a loopback HTTPS
// release whose SHA256SUMS is signed with a minisign key made here, named in
// the program's "host-packages.json"; e2e/run gives the program an unlocked
// gnome-keyring for the protected token.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { BRIDGE_READY, E2E_WORK, invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";

const user = os.userInfo().username;
const wrapper = path.join(process.env.ORVEX_E2E_PATH ?? "/nonexistent", "ssh");
const skip = !fs.existsSync("/usr/sbin/sshd") || !process.env.ORVEX_E2E_PATH ? "OpenSSH's server or the e2e PATH folder is missing" : false;
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const appData = path.join(E2E_WORK, "data", "com.orvex.desktop");
let dir;
let session;
const servers = [];

async function call(name, args = {}) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

const freePort = () => new Promise((resolve) => {
  const s = net.createServer();
  s.listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

const accepts = (port) => new Promise((resolve) => {
  const c = net.connect(port, "127.0.0.1");
  c.on("connect", () => (c.destroy(), resolve(true)));
  c.on("error", () => resolve(false));
});

// An sshd on a free loopback port; with `passwordOnly` it takes no key, so
// ssh has to ask for a password.
// `env` is set in every session (as the machine's own environment would be).
async function startSshd({ passwordOnly = false, env = [] } = {}) {
  const port = await freePort();
  const config = path.join(dir, `sshd_config-${port}`);
  fs.writeFileSync(config, [
    "ListenAddress 127.0.0.1", `HostKey ${dir}/host_key`, `PidFile ${dir}/sshd-${port}.pid`, "UsePAM no", "StrictModes no",
    "PermitRootLogin yes", `AuthorizedKeysFile ${dir}/authorized_keys`, `PubkeyAuthentication ${passwordOnly ? "no" : "yes"}`,
    "PasswordAuthentication yes", "KbdInteractiveAuthentication no", "PermitUserRC no", "PrintMotd no", "PrintLastLog no",
    "LogLevel ERROR", `SetEnv HOME=${dir}/home ${env.join(" ")}`.trimEnd(), ""].join("\n"));
  const child = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", config, "-p", String(port)], { stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  servers.push(child);
  await waitFor(() => accepts(port), { what: `sshd on port ${port}${log ? `: ${log}` : ""}` });
  return port;
}

// The ssh clients the stand-in started that still run.
function runningClients() {
  let pids = [];
  try {
    pids = fs.readFileSync(path.join(dir, "ssh-pids"), "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
  return pids.filter((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      return stat[stat.lastIndexOf(")") + 2] !== "Z";
    } catch {
      return false;
    }
  });
}

const knownHosts = () => fs.readFileSync(path.join(dir, "known_hosts"), "utf8");

// Polls a job until its question shows (or it ends).
const nextPrompt = (jobId, seen = null) =>
  waitFor(async () => {
    const status = await call("remote_ssh_poll", { jobId });
    return status.done || (status.prompt && status.prompt.id !== seen) ? status : false;
  }, { what: "the job's question", timeoutMs: 30000 });

before(async () => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-e2e-sshd-"));
  fs.mkdirSync(path.join(dir, "home"));
  if (process.getuid() === 0) fs.mkdirSync("/run/sshd", { recursive: true, mode: 0o755 }); // privilege separation
  for (const name of ["host_key", "id_ed25519"])
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", path.join(dir, name)]);
  fs.copyFileSync(path.join(dir, "id_ed25519.pub"), path.join(dir, "authorized_keys"));
  fs.writeFileSync(path.join(dir, "known_hosts"), "");
  fs.writeFileSync(path.join(dir, "ssh_config"), `Host *\n  UserKnownHostsFile ${dir}/known_hosts\n  GlobalKnownHostsFile /dev/null\n` +
    `  IdentityFile ${dir}/id_ed25519\n  IdentitiesOnly yes\n  User ${user}\n`);
  fs.writeFileSync(wrapper, `#!/bin/sh\necho $$ >> '${dir}/ssh-pids'\nexec /usr/bin/ssh -F '${dir}/ssh_config' "$@"\n`, { mode: 0o755 });
  session = await openProgram(BRIDGE_READY);
});

after(async () => {
  if (session) await session.close();
  if (release) await new Promise((r) => release.server.close(r));
  fs.rmSync(path.join(appData, "host-packages.json"), { force: true });
  // The host service the set-up's install started, by the pid it noted.
  if (dir) {
    try {
      process.kill(Number(fs.readFileSync(path.join(dir, "home", ".orvex-host", "service.pid"), "utf8")));
    } catch {}
  }
  fs.rmSync(wrapper, { force: true });
  for (const child of servers) {
    child.kill();
    await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once("exit", r)));
  }
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test("the host key question reaches the page, the answer is taken and the job ends on its own", { skip }, async () => {
  const listed = await call("remote_machines");
  const port = await startSshd();
  const jobId = await call("remote_ssh_begin", { target: `  ${user}@127.0.0.1 `, name: "E2E box", port });
  assert.equal(typeof jobId, "string");
  const asked = await nextPrompt(jobId);
  assert.equal(asked.done, false, JSON.stringify(asked));
  assert.equal(asked.prompt.confirm, true);
  assert.match(asked.prompt.message, /\(yes\/no\/\[fingerprint\]\)/);
  assert.equal(knownHosts(), "");

  assert.equal(await call("remote_ssh_answer", { jobId, promptId: asked.prompt.id, answer: "yes" }), null);
  // ssh took it: the host key is now known, and the job goes on and ends by itself.
  await waitFor(() => knownHosts().includes(`[127.0.0.1]:${port} ssh-ed25519 `), { what: "the host key written by ssh" });
  const ended = await waitFor(async () => {
    const status = await call("remote_ssh_poll", { jobId });
    return status.done ? status : false;
  }, { what: "the job's end", timeoutMs: 60000 });
  // It got past ssh (the shell was found) to the host package, which no
  // release location serves to this build: a clear error, and no machine.
  assert.equal(ended.message, "Installing or starting Orvex Host…");
  assert.match(ended.error, /^The Orvex Host package for version \S+ is unavailable\. Install a Orvex release that includes host packages\.$/);
  assert.equal(ended.machine ?? null, null);
  assert.equal(ended.prompt ?? null, null);
  assert.deepEqual(await call("remote_machines"), listed);
  await waitFor(() => runningClients().length === 0, { what: "no ssh left" });
});

test("an answered host key leads to the password question, and a cancel there ends the job with no ssh left", { skip }, async () => {
  const listed = await call("remote_machines");
  const port = await startSshd({ passwordOnly: true });
  const jobId = await call("remote_ssh_begin", { target: `${user}@127.0.0.1`, name: "E2E password box", port });
  const hostKey = await nextPrompt(jobId);
  assert.equal(hostKey.prompt?.confirm, true, JSON.stringify(hostKey));
  await assert.rejects(invokeIn(session, "remote_ssh_answer", { jobId, promptId: "stale", answer: "yes" }).then((a) => {
    if (!a.ok) throw new Error(String(a.error));
  }), /This SSH prompt has expired/);
  assert.equal(await call("remote_ssh_answer", { jobId, promptId: hostKey.prompt.id, answer: "yes" }), null);

  const password = await nextPrompt(jobId, hostKey.prompt.id);
  assert.equal(password.done, false, JSON.stringify(password));
  assert.equal(password.prompt.confirm, false);
  assert.match(password.prompt.message, /password/);
  assert.ok(knownHosts().includes(`[127.0.0.1]:${port} ssh-ed25519 `));
  assert.equal(runningClients().length, 1);

  assert.equal(await call("remote_ssh_cancel", { jobId }), null);
  const ended = await waitFor(async () => {
    const status = await call("remote_ssh_poll", { jobId });
    return status.done ? status : false;
  }, { what: "the cancelled job's end" });
  assert.equal(ended.error, "Connection cancelled");
  assert.equal(ended.machine ?? null, null);
  await waitFor(() => runningClients().length === 0, { what: "no ssh left after the cancel" });
  await waitFor(async () => !(await call("remote_ssh_poll", { jobId })).prompt, { what: "the question withdrawn" });
  assert.deepEqual(await call("remote_machines"), listed);
});

const formText = () => session.execute(`return document.querySelector("[data-remote-machines]")?.closest("section")?.innerText ?? ""`);
const formButton = (label) => `[...(document.querySelector("[data-remote-machines]")?.closest("section")?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === ${JSON.stringify(label)})`;

test("the SSH form of Settings › Connections: Advanced's port, the host key question naming it, the password question, Cancel connection", { skip }, async () => {
  const port = await startSshd({ passwordOnly: true });
  try {
    await driveSshForm(port);
  } finally {
    // Leaving the view cancels a job it started, so a failure here leaves none for the next test.
    await session.execute("window.__orvexWorkspace?.root?.views?.closeSettings?.()");
  }
});

async function driveSshForm(port) {
  // The workspace may still be mounting: the event is sent again until Connections shows.
  await waitFor(() => session.execute(`if (${formButton("Add machine")}) return true; window.dispatchEvent(new CustomEvent("orvex:open-connections")); return false`), { what: "Add machine", everyMs: 500 });
  await session.execute(`${formButton("Add machine")}.click()`);
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute("aria-label") === "SSH address"`), { what: "the address field focused" });
  await session.typeKeys(`  ${user}@127.0.0.1 `);
  await session.execute(`document.querySelector("[data-ssh-form] details summary").click()`);
  const portField = '[data-ssh-form] input[aria-label="SSH port"]';
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])?.offsetParent`, [portField]), { what: "the SSH port field" });
  assert.equal(await session.execute(`return document.querySelector(arguments[0]).placeholder`, [portField]), "From SSH config");
  // A port outside 1–65535 keeps Connect disabled.
  await session.click(portField);
  await session.typeKeys("65536");
  await waitFor(() => session.execute(`return ${formButton("Connect")}.disabled`), { what: "Connect disabled for port 65536" });
  await session.execute(`const f = document.querySelector(arguments[0]); f.select();`, [portField]);
  await session.typeKeys(String(port));
  await waitFor(() => session.execute(`return !${formButton("Connect")}.disabled`), { what: "Connect enabled" });
  await session.execute(`${formButton("Connect")}.click()`);

  // The start shows at once, then ssh's host key question naming the port.
  await waitFor(async () => /Starting connection…|Connecting to SSH/.test(await formText()), { what: "the progress line" });
  await waitFor(async () => (await formText()).includes(`[127.0.0.1]:${port}`), { what: "the host key question naming the port", timeoutMs: 30000 });
  assert.equal(await session.execute(`return document.querySelector("[data-ssh-progress] [role=status]") !== null`), true);
  await shot("remote-setup-host-key");
  await session.execute(`${formButton("Trust host and continue")}.click()`);

  const secret = '[data-ssh-progress] input[aria-label="SSH password or passphrase"]';
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [secret]), { what: "the password question", timeoutMs: 30000 });
  await waitFor(() => session.execute(`return document.activeElement === document.querySelector(arguments[0])`, [secret]), { what: "the password field focused" });
  assert.match(await formText(), /password/);
  await shot("remote-setup-password");
  await session.execute(`${formButton("Cancel connection")}.click()`);
  await waitFor(async () => (await formText()).includes("Connection cancelled"), { what: "the cancelled job's error line" });
  assert.equal(await session.execute(`return document.querySelector("[data-remote-machines] [role=alert]")?.textContent`), "Connection cancelled");
  assert.equal(await session.execute(`return !!document.querySelector("[data-ssh-progress]")`), false);
  await waitFor(() => runningClients().length === 0, { what: "no ssh left after the cancel" });
}

// A host package release on a loopback HTTPS server: /{version}/{file} for
// the package, its .sha256 and the signed SHA256SUMS; anything else is 404.
let release;
async function startRelease(version) {
  const d = fs.mkdtempSync(path.join(dir, "release-"));
  const run = (cmd, args, opts = {}) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "pipe"], ...opts });
  run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE",
    "-keyout", path.join(d, "key.pem"), "-out", path.join(d, "cert.pem")]);
  run("minisign", ["-G", "-W", "-f", "-p", path.join(d, "key.pub"), "-s", path.join(d, "key.sec")]);
  fs.mkdirSync(path.join(d, "package"));
  const program = fs.readFileSync(path.join(source, "tests/support/orvex_test_host.py"), "utf8")
    .replaceAll("@VERSION@", JSON.stringify(version))
    .replaceAll("@CAPABILITIES@", JSON.stringify(["git.index", "files.list", "files.create", "files.searchContent"]));
  fs.writeFileSync(path.join(d, "package", "orvex-host"), program, { mode: 0o700 });
  const archive = "orvex-host-linux-x64.tar.gz";
  run("tar", ["-czf", path.join(d, archive), "-C", path.join(d, "package"), "orvex-host"]);
  const digest = run("sha256sum", [path.join(d, archive)], { encoding: "utf8" }).slice(0, 64);
  fs.writeFileSync(path.join(d, `${archive}.sha256`), `${digest}  ${archive}\n`);
  fs.writeFileSync(path.join(d, "SHA256SUMS"), `${digest}  ${archive}\n${"a".repeat(64)}  orvex-host-darwin-arm64.tar.gz\n`);
  run("minisign", ["-S", "-s", path.join(d, "key.sec"), "-m", path.join(d, "SHA256SUMS"), "-x", path.join(d, "SHA256SUMS.minisig")]);
  const served = [archive, `${archive}.sha256`, "SHA256SUMS", "SHA256SUMS.minisig"];
  const requests = [];
  const server = https.createServer({ key: fs.readFileSync(path.join(d, "key.pem")), cert: fs.readFileSync(path.join(d, "cert.pem")) },
    (req, res) => {
      requests.push(req.url);
      const [, v, name] = req.url.match(/^\/([^/]+)\/([^/]+)$/) ?? [];
      if (v !== version || !served.includes(name)) return res.writeHead(404).end();
      res.writeHead(200, { "Content-Type": "application/octet-stream" }).end(fs.readFileSync(path.join(d, name)));
    });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const publicKey = fs.readFileSync(path.join(d, "key.pub"), "utf8").split("\n")[1];
  release = { server, requests, origin: `https://127.0.0.1:${server.address().port}`, publicKey, caBundle: path.join(d, "cert.pem") };
  return release;
}

test("a full set-up installs and pairs the host, opens its forward and ends in the machine list", { skip }, async () => {
  const version = fs.readFileSync(path.join(source, "src/app_services/context.h"), "utf8").match(/kVersion = "([^"]+)"/)[1];
  const { origin, publicKey, caBundle, requests } = await startRelease(version);
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(path.join(appData, "host-packages.json"), JSON.stringify({ release: origin, publicKey, caBundle }));
  const hostPort = await freePort();
  // The machine trusts the release's certificate, and its host listens on a free port.
  const port = await startSshd({ env: [`CURL_CA_BUNDLE=${caBundle}`, `ORVEX_HOST_PORT=${hostPort}`] });
  const before = await call("remote_machines");

  const jobId = await call("remote_ssh_begin", { target: `${user}@127.0.0.1`, name: "E2E host", port });
  const hostKey = await nextPrompt(jobId);
  assert.equal(hostKey.prompt?.confirm, true, JSON.stringify(hostKey));
  assert.equal(await call("remote_ssh_answer", { jobId, promptId: hostKey.prompt.id, answer: "yes" }), null);
  const messages = [];
  const ended = await waitFor(async () => {
    const status = await call("remote_ssh_poll", { jobId });
    if (messages.at(-1) !== status.message) messages.push(status.message);
    return status.done ? status : false;
  }, { what: "the set-up's end", timeoutMs: 60000, everyMs: 20 });
  assert.equal(ended.error ?? null, null, JSON.stringify(ended));
  assert.equal(ended.message, "Connected");
  // The steps show in their order (a quick one can fall between two polls).
  const steps = ["Connecting to SSH and setting up Orvex Host…", "Checking the remote machine…", "Installing or starting Orvex Host…",
    "Pairing this desktop with the host…", "Opening the secure connection…", "Connected"];
  const at = messages.map((m) => steps.indexOf(m));
  assert.ok(at.every((i, n) => i >= 0 && (n === 0 || i > at[n - 1])), JSON.stringify(messages));

  const machine = ended.machine;
  assert.equal(machine.name, "E2E host"); // the name given, over the one the host reports
  assert.equal(machine.endpoint, `ssh://${user}@127.0.0.1`);
  assert.equal(machine.ssh.remotePort, hostPort);
  assert.deepEqual(await call("remote_machines"), [...before, machine]);
  // The package came from the release, checked against the signed manifest.
  assert.deepEqual(requests.filter((u) => u.endsWith("SHA256SUMS") || u.endsWith(".minisig")),
    [`/${version}/SHA256SUMS`, `/${version}/SHA256SUMS.minisig`]);
  assert.ok(requests.includes(`/${version}/orvex-host-linux-x64.tar.gz`), JSON.stringify(requests));

  // A request reaches the host through the forward.
  assert.deepEqual(await call("remote_request", { machineId: machine.id, method: "projects.list", params: { k: 1 } }),
    { method: "projects.list", params: { k: 1 } });
  // The device token the host issued is kept protected, and no reply shows it.
  const token = fs.readFileSync(path.join(dir, "home", ".orvex-host", "token"), "utf8").trim();
  assert.ok(token.length > 20);
  const stored = fs.readFileSync(path.join(appData, "remote-machines.json"), "utf8");
  assert.ok(!stored.includes(token));
  assert.equal(JSON.parse(stored).find((m) => m.id === machine.id)?.token?.length > 0, true);
  assert.ok(!JSON.stringify(await call("remote_machines")).includes(token));
  assert.ok(!JSON.stringify(ended).includes(token));
});
