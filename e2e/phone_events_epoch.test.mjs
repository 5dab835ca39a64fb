// A paired phone whose very first request is "events.send" keeps its event
// log across a killed program: the log that send made is saved in the data
// folder, so after a restart the phone's watch with the epoch it was given
// resumes, rather than starting a new log.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, openProgram, programPids, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, framesOf, pairPhone, stopPeers } from "./phone_peer.mjs";

let session;
let deviceId;  // the paired phone's, removed at the end
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-epoch-"));
const eventLogs = path.join(E2E_WORK, "data", "com.orvex.desktop", "mobile-events.json");

after(async () => {
  stopPeers();
  if (session) {
    await forgetPhone(session, deviceId);
    await session.close();
  }
  fs.rmSync(work, { recursive: true, force: true });
});

// The hello the desktop sends first on a new event stream.
async function watchEvents(phone, ask, params) {
  const stream = ask.watch("events.watch", params);
  const [watching, hello] = await framesOf(phone, stream, 2, "the event stream's hello");
  assert.deepEqual(watching, { ok: true, watching: true });
  assert.equal(hello.result.type, "hello");
  return hello.result;
}

test("a phone whose first request is a refused send resumes its event log after the program is killed", async () => {
  session = await openProgram();
  await waitFor(() => session.execute("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });
  let port;
  ({ port, deviceId } = await pairPhone(session, work, "Epoch phone"));

  // The first request this phone ever makes: one item of a kind nobody handles.
  const phone = await connectPhone(work, port);
  const ask = asker(phone);
  const sent = await ask("events.send", { items: [{ id: "b1", kind: "bogus.kind" }] });
  assert.deepEqual(sent, { ok: true, result: { accepted: [], rejected: [{ error: "Unsupported item", id: "b1" }] } });

  const first = await watchEvents(phone, ask, { after: 0 });
  assert.equal(first.resume, false);
  const epoch = first.epoch;
  assert.ok(epoch, JSON.stringify(first));
  // The log, with that epoch, is on disk before the program dies.
  await waitFor(() => fs.existsSync(eventLogs) && fs.readFileSync(eventLogs, "utf8").includes(epoch), {
    what: "the phone's event log saved with its epoch",
  });
  phone.send({ peer: "close" });
  await waitFor(() => phone.child.exitCode !== null, { what: "the phone to hang up" });

  // Killed outright: nothing is written on the way out.
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  await waitFor(() => programPids().length === 0, { what: "the killed program gone", timeoutMs: 30000 });
  await session.close().catch(() => {});
  session = undefined;

  session = await openProgram();
  await waitFor(() => session.execute("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge after the restart" });
  const again = await connectPhone(work, port);
  const resumed = await watchEvents(again, asker(again), { epoch, after: first.last });
  assert.deepEqual([resumed.epoch, resumed.resume], [epoch, true], JSON.stringify(resumed));
  again.send({ peer: "close" });
});
