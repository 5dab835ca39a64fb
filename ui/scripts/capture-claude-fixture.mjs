#!/usr/bin/env node
// Records what the real `claude` prints in stream-json mode for one short
// turn, run offline against a loopback server speaking the Anthropic Messages
// streaming API. The lines become the fixture the Claude adapter tests replay.
//
//   node scripts/capture-claude-fixture.mjs /path/to/claude out.jsonl
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [claude, out] = process.argv.slice(2);
if (!claude || !out) {
  console.error("usage: capture-claude-fixture.mjs CLAUDE OUT.jsonl");
  process.exit(2);
}

const TEXT = ["Hello", " from", " the fake model."];
const usage = { input_tokens: 20, output_tokens: 7, cache_read_input_tokens: 300, cache_creation_input_tokens: 0 };

const server = createServer((req, res) => {
  let body = "";
  req.on("data", (c) => (body += c));
  req.on("end", () => {
    let parsed = {};
    try {
      parsed = JSON.parse(body || "{}");
    } catch {
      parsed = {};
    }
    if (!req.url.startsWith("/v1/messages")) {
      res.writeHead(404, { "content-type": "application/json" }).end("{}");
      return;
    }
    if (req.url.startsWith("/v1/messages/count_tokens")) {
      res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ input_tokens: 20 }));
      return;
    }
    const model = parsed.model ?? "claude-sonnet-4-6";
    const message = { id: "msg_fixture_1", type: "message", role: "assistant", model, content: [], stop_reason: null, stop_sequence: null, usage: { ...usage, output_tokens: 1 } };
    if (!parsed.stream) {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ ...message, content: [{ type: "text", text: TEXT.join("") }], stop_reason: "end_turn", usage }));
      return;
    }
    res.writeHead(200, { "content-type": "text/event-stream" });
    const ev = (type, data) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
    ev("message_start", { message });
    ev("content_block_start", { index: 0, content_block: { type: "text", text: "" } });
    for (const text of TEXT) ev("content_block_delta", { index: 0, delta: { type: "text_delta", text } });
    ev("content_block_stop", { index: 0 });
    ev("message_delta", { delta: { stop_reason: "end_turn", stop_sequence: null }, usage: { output_tokens: usage.output_tokens } });
    ev("message_stop", {});
    res.end();
  });
});

await new Promise((r) => server.listen(0, "127.0.0.1", r));
const home = mkdtempSync(join(tmpdir(), "orvex-claude-capture-"));
const work = join(home, "work");
mkdirSync(work);
const args = [
  "--output-format", "stream-json", "--verbose", "--input-format", "stream-json", "--permission-prompt-tool", "stdio",
  "--include-partial-messages", "--setting-sources=user,project,local", "--settings", "{}", "--model", "claude-sonnet-4-6",
  "--permission-mode", "default", "--session-id", "11111111-2222-4333-8444-555555555555",
];
const child = spawn(claude, args, {
  cwd: work,
  env: {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    ANTHROPIC_BASE_URL: `http://127.0.0.1:${server.address().port}`,
    ANTHROPIC_API_KEY: "dummy-key",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_AUTOUPDATER: "1",
    IS_SANDBOX: "1",
  },
  stdio: ["pipe", "pipe", "inherit"],
});
const lines = [];
let buffer = "";
let finish;
const finished = new Promise((r) => (finish = r));
child.stdout.on("data", (chunk) => {
  buffer += chunk;
  let nl;
  while ((nl = buffer.indexOf("\n")) >= 0) {
    const line = buffer.slice(0, nl).trim();
    buffer = buffer.slice(nl + 1);
    if (!line) continue;
    lines.push(line);
    try {
      if (JSON.parse(line).type === "result") finish();
    } catch {
      /* kept as printed */
    }
  }
});
const send = (m) => child.stdin.write(JSON.stringify(m) + "\n");
const timer = setTimeout(() => finish(new Error("capture timed out")), 60_000);
try {
  send({ type: "control_request", request_id: "orvex-1", request: { subtype: "initialize" } });
  send({ type: "user", session_id: "", parent_tool_use_id: null, message: { role: "user", content: [{ type: "text", text: "Say hello." }] }, origin: { kind: "human" } });
  const failure = await finished;
  if (failure) throw failure;
  writeFileSync(out, lines.join("\n") + "\n");
  console.log(`captured ${lines.length} lines into ${out}`);
} finally {
  clearTimeout(timer);
  child.kill();
  server.close();
  rmSync(home, { recursive: true, force: true });
}
