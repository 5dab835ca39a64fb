#!/usr/bin/env node
// Records what the real `codex app-server` prints for one short turn, run
// offline against a loopback model server speaking the OpenAI Responses
// streaming API. The lines become the fixture the Codex adapter tests replay.
//
//   node scripts/capture-codex-fixture.mjs /path/to/codex out.jsonl
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fakeCodexConfig, startFakeResponses } from "./lib/fakeResponses.mjs";
import { onJsonLines } from "./lib/jsonLines.mjs";

const [codex, out] = process.argv.slice(2);
if (!codex || !out) {
  console.error("usage: capture-codex-fixture.mjs CODEX OUT.jsonl");
  process.exit(2);
}

const fake = await startFakeResponses();
const port = fake.port;
const home = mkdtempSync(join(tmpdir(), "orvex-codex-capture-"));
const work = join(home, "work");
writeFileSync(join(home, "config.toml"), fakeCodexConfig(port, { envKey: "FIXTURE_API_KEY" }));
await import("node:fs").then((fs) => fs.mkdirSync(work));

const child = spawn(codex, ["app-server"], {
  cwd: work,
  env: { ...process.env, CODEX_HOME: home, HOME: home, FIXTURE_API_KEY: "dummy", RUST_LOG: "error" },
  stdio: ["pipe", "pipe", "inherit"],
});
const lines = [];
const waiters = [];
onJsonLines(child.stdout, (line, parsed) => {
  lines.push(line);
  if (parsed) for (const w of [...waiters]) w(parsed);
});
const send = (m) => child.stdin.write(JSON.stringify(m) + "\n");
const until = (pred, ms = 30000) =>
  new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error("capture timed out")), ms);
    const w = (m) => {
      if (pred(m)) {
        clearTimeout(t);
        waiters.splice(waiters.indexOf(w), 1);
        resolve(m);
      }
    };
    waiters.push(w);
  });

try {
  send({ id: 1, method: "initialize", params: { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } } });
  await until((m) => m.id === 1);
  send({ method: "initialized" });
  send({ id: 2, method: "thread/start", params: { cwd: work, approvalPolicy: "untrusted", sandbox: "read-only", approvalsReviewer: "user", sandboxPolicy: { type: "readOnly" } } });
  const started = await until((m) => m.id === 2);
  const threadId = started.result?.thread?.id;
  send({ id: 3, method: "turn/start", params: { threadId, input: [{ type: "text", text: "Say hello." }], approvalPolicy: "untrusted", approvalsReviewer: "user", sandboxPolicy: { type: "readOnly" } } });
  await until((m) => m.method === "turn/completed");
  writeFileSync(out, lines.join("\n") + "\n");
  console.log(`captured ${lines.length} lines into ${out}`);
} finally {
  child.kill();
  await fake.close();
  rmSync(home, { recursive: true, force: true });
}
