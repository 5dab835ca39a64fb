#!/usr/bin/env node
// Records what the real `opencode serve` prints and streams for one short
// turn, run against a loopback server speaking the OpenAI chat-completions
// streaming API through an OpenCode provider `baseURL`. The result becomes the
// fixture the OpenCode adapter tests replay.
//
//   node scripts/capture-opencode-fixture.mjs /path/to/opencode out.json
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "./lib/fakeChatCompletions.mjs";

const [opencode, out] = process.argv.slice(2);
if (!opencode || !out) {
  console.error("usage: capture-opencode-fixture.mjs OPENCODE OUT.json");
  process.exit(2);
}

const model = await startFakeChatCompletions();

const home = mkdtempSync(join(tmpdir(), "orvex-opencode-capture-"));
const work = join(home, "work");
mkdirSync(work);
writeFileSync(join(work, "opencode.json"), fakeOpenCodeConfig(model.port));

const port = 40000 + Math.floor(Math.random() * 20000);
const child = spawn(opencode, ["serve", "--hostname=127.0.0.1", `--port=${port}`], {
  cwd: work,
  env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"), XDG_STATE_HOME: join(home, "state"), OPENCODE_DISABLE_MODELS_FETCH: "1", OPENCODE_DISABLE_AUTOUPDATE: "1" },
  stdio: ["ignore", "pipe", "pipe"],
});
const stdout = [];
let base;
const ready = new Promise((resolve) => {
  const onData = (chunk) => {
    for (const line of String(chunk).split("\n").map((l) => l.trim()).filter(Boolean)) {
      stdout.push(line);
      const m = /https?:\/\/[^\s]+/.exec(line);
      if (/listening/i.test(line) && m) {
        base = m[0].replace(/[.,;]+$/, "");
        resolve();
      }
    }
  };
  child.stdout.on("data", onData);
  child.stderr.on("data", onData);
});

const call = (method, path, body) =>
  new Promise((resolve, reject) => {
    const url = new URL(base + path);
    url.searchParams.set("directory", work);
    const req = http.request(url, { method, headers: { "content-type": "application/json", "x-opencode-directory": encodeURIComponent(work) } }, (res) => {
      let text = "";
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve({ status: res.statusCode, body: text }));
    });
    req.on("error", reject);
    if (body !== undefined) req.write(JSON.stringify(body));
    req.end();
  });

const events = [];
const timer = setTimeout(() => {
  console.error("capture timed out");
  process.exit(1);
}, 120_000);
try {
  await ready;
  const created = await call("POST", "/session", { permission: [{ permission: "*", pattern: "*", action: "ask" }] });
  const session = JSON.parse(created.body);
  const idle = new Promise((resolve) => {
    const url = new URL(base + "/event");
    url.searchParams.set("directory", work);
    http.get(url, (res) => {
      let buf = "";
      res.on("data", (c) => {
        buf += c;
        let i;
        while ((i = buf.indexOf("\n\n")) >= 0) {
          const block = buf.slice(0, i);
          buf = buf.slice(i + 2);
          const data = block.split("\n").filter((l) => l.startsWith("data:")).map((l) => l.slice(5).trim()).join("\n");
          if (!data) continue;
          events.push(data);
          const ev = JSON.parse(data);
          if (ev.type === "session.idle" && ev.properties?.sessionID === session.id) resolve();
        }
      });
    });
  });
  await new Promise((r) => setTimeout(r, 300));
  const prompt = await call("POST", `/session/${session.id}/prompt_async`, { model: { providerID: "fixture", modelID: "fixture-model" }, agent: "build", parts: [{ type: "text", text: "Say hello." }] });
  await idle;
  writeFileSync(out, JSON.stringify({ version: String(stdout.find((l) => /\d+\.\d+\.\d+/.test(l)) ?? ""), stdout, created, prompt, sessionId: session.id, directory: work, events }, null, 1) + "\n");
  console.log(`captured ${events.length} events into ${out}`);
} finally {
  clearTimeout(timer);
  child.kill();
  await model.close();
  rmSync(home, { recursive: true, force: true });
}
