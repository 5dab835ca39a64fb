#!/usr/bin/env node
// Records what the real `codex app-server` prints for one short turn, run
// offline against a loopback model server speaking the OpenAI Responses
// streaming API. The lines become the fixture the Codex adapter tests replay.
//
//   node scripts/capture-codex-fixture.mjs /path/to/codex out.jsonl
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { onJsonLines } from "./lib/jsonLines.mjs";

const [codex, out] = process.argv.slice(2);
if (!codex || !out) {
  console.error("usage: capture-codex-fixture.mjs CODEX OUT.jsonl");
  process.exit(2);
}

const sse = (res, type, body) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...body })}\n\n`);

const server = createServer((req, res) => {
  let body = "";
  req.on("data", (c) => (body += c));
  req.on("end", () => {
    if (!req.url.endsWith("/responses")) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/event-stream" });
    const id = "resp_fixture_1";
    const item = { id: "msg_fixture_1", type: "message", role: "assistant", status: "in_progress", content: [] };
    sse(res, "response.created", { response: { id, status: "in_progress", output: [] } });
    sse(res, "response.output_item.added", { output_index: 0, item });
    sse(res, "response.content_part.added", { output_index: 0, item_id: item.id, content_index: 0, part: { type: "output_text", text: "" } });
    for (const delta of ["Hello", " from", " the fake model."]) {
      sse(res, "response.output_text.delta", { output_index: 0, item_id: item.id, content_index: 0, delta });
    }
    const text = "Hello from the fake model.";
    sse(res, "response.output_text.done", { output_index: 0, item_id: item.id, content_index: 0, text });
    const done = { ...item, status: "completed", content: [{ type: "output_text", text, annotations: [] }] };
    sse(res, "response.output_item.done", { output_index: 0, item: done });
    sse(res, "response.completed", {
      response: {
        id,
        status: "completed",
        output: [done],
        usage: { input_tokens: 1200, input_tokens_details: { cached_tokens: 200 }, output_tokens: 12, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 1212 },
      },
    });
    res.end();
  });
});

await new Promise((r) => server.listen(0, "127.0.0.1", r));
const port = server.address().port;
const home = mkdtempSync(join(tmpdir(), "orvex-codex-capture-"));
const work = join(home, "work");
writeFileSync(
  join(home, "config.toml"),
  `model = "gpt-fixture"\nmodel_provider = "fixture"\n\n[model_providers.fixture]\nname = "fixture"\nbase_url = "http://127.0.0.1:${port}/v1"\nwire_api = "responses"\nenv_key = "FIXTURE_API_KEY"\n`,
);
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
  server.close();
  rmSync(home, { recursive: true, force: true });
}
