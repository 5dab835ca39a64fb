// The phone test peer driven from an e2e test: a child process speaking the
// real phone link, its output lines parsed, and the pairing of a phone with
// the running program.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { invokeIn, waitFor } from "./webdriver.mjs";

const peerPath = path.join(path.dirname(process.env.ORVEX_BIN), "orvex_phone_peer");

// The peers a test started, to end them (by their own child handle) at its end.
export const peers = [];
export function stopPeers() {
  for (const peer of peers) if (peer.child.exitCode === null) peer.child.kill();
}

// The phone test peer with these arguments; its output lines, parsed.
export function phonePeer(args) {
  const child = spawn(peerPath, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  let rest = "";
  child.stdout.on("data", (d) => {
    rest += d;
    for (let at = rest.indexOf("\n"); at >= 0; at = rest.indexOf("\n")) {
      lines.push(JSON.parse(rest.slice(0, at)));
      rest = rest.slice(at + 1);
    }
  });
  const peer = { child, lines, send: (line) => child.stdin.write(JSON.stringify(line) + "\n") };
  peers.push(peer);
  return peer;
}

// The frames the desktop sent on stream `k`, once there are `count` of them.
export const framesOf = (peer, k, count, what) =>
  waitFor(
    () => {
      const frames = peer.lines.filter((l) => l.stream === k && "frame" in l).map((l) => l.frame);
      return frames.length >= count ? frames : null;
    },
    { what, timeoutMs: 20000 },
  );

// Requests one at a time on the phone's next stream from `first` on (a
// watch may have taken the ones before): the reply frame. `ask.watch` starts
// a watch on the next stream and gives that stream.
export function asker(phone, first = 0) {
  let stream = first;
  const ask = async (method, params, id = `${method}-${stream}`) => {
    const k = stream++;
    phone.send({ version: 1, id, method, params });
    const [frame] = await framesOf(phone, k, 1, `the answer to ${method}`);
    return frame;
  };
  ask.watch = (method, params, id = `${method}-${stream}`) => {
    phone.send({ version: 1, id, method, watch: true, params });
    return stream++;
  };
  return ask;
}

// Turns phone access on and pairs a phone named `name` whose identity is
// saved in `folder`: the link's port and the paired device's id.
export async function pairPhone(session, folder, name) {
  const on = await invokeIn(session, "mobile_configure", { enabled: true, openRouter: false, remoteAddress: "" });
  assert.ok(on.ok, JSON.stringify(on.error));
  const invite = await invokeIn(session, "mobile_invite");
  assert.ok(invite.ok, JSON.stringify(invite.error));
  const { url } = invite.value;
  const invitation = JSON.parse(Buffer.from(url.slice("orvex://pair?i=".length), "base64url").toString("utf8"));
  const port = String(invitation.addresses[0].port);
  const pairing = phonePeer(["--pair", url, "--name", name, "--host", "::1", "--port", port, "--save-identity", folder]);
  const [enrolled] = await framesOf(pairing, 0, 1, "the enrollment reply");
  assert.equal(enrolled.ok, true, JSON.stringify(enrolled));
  pairing.send({ peer: "close" });
  return { port, deviceId: enrolled.result.deviceId };
}

// The paired phone connecting with its own identity from `folder`.
export async function connectPhone(folder, port, extra = []) {
  const phone = phonePeer(["--host", "::1", "--port", port, "--cert", path.join(folder, "phone.crt"), "--key", path.join(folder, "phone.key"), ...extra]);
  await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection", timeoutMs: 20000 });
  return phone;
}

// Leaves phone access as a test found it: the phone `deviceId` revoked, the
// share history emptied (received files first, then every entry, pinned and
// saved ones too) and phone access off.
export async function forgetPhone(session, deviceId) {
  if (deviceId) await invokeIn(session, "mobile_revoke", { deviceId }).catch(() => {});
  await invokeIn(session, "mobile_share_clear", {}).catch(() => {});
  await invokeIn(session, "mobile_share_remove", { ids: null }).catch(() => {});
  await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
}
