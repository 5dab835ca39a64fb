#!/usr/bin/env node
// Records what the real `claude` prints in stream-json mode, run offline
// against a loopback server speaking the Anthropic Messages streaming API.
// The lines become the fixtures the Claude adapter tests replay.
//
//   node scripts/capture-claude-fixture.mjs /path/to/claude out.jsonl [turn|background]
//
// turn: one short answer. background: a turn that starts a background shell
// command which ends after the turn's result; the capture runs until the
// tool's own round about the finished command has its result too.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { contentTexts, startFakeAnthropic } from "./lib/fakeAnthropic.mjs";
import { onJsonLines } from "./lib/jsonLines.mjs";

const [claudeArg, out, scenario = "turn"] = process.argv.slice(2);
if (!claudeArg || !out || !["turn", "background"].includes(scenario)) {
  console.error("usage: capture-claude-fixture.mjs CLAUDE OUT.jsonl [turn|background]");
  process.exit(2);
}
const claude = resolve(claudeArg);
const SESSION = "11111111-2222-4333-8444-555555555555";

// Stateless: the answer follows from the conversation's last user message.
function answerFor({ messages = [] }) {
  if (scenario === "turn") return { deltas: ["Hello", " from", " the fake model."], id: "msg_fixture_1" };
  const seen = contentTexts(messages.at(-1)?.content).join("\n");
  if (seen.includes("<task-notification>")) return { deltas: ["The background job finished."], id: "msg_bg_3" };
  if (seen.includes("<tool_result>")) return { deltas: ["Started the job in the background."], id: "msg_bg_2" };
  return { id: "msg_bg_1", tool: { id: "toolu_bg_1", name: "Bash", input: { command: "sleep 2; echo job-done", description: "Wait two seconds", run_in_background: true } } };
}

const fake = await startFakeAnthropic(answerFor);
const home = mkdtempSync(join(tmpdir(), "orvex-claude-capture-"));
const work = join(home, "work");
mkdirSync(work);
const args = [
  "--output-format", "stream-json", "--verbose", "--input-format", "stream-json", "--permission-prompt-tool", "stdio",
  "--include-partial-messages", "--setting-sources=user,project,local", "--settings", "{}", "--model", "claude-sonnet-4-6",
  "--permission-mode", "default", "--session-id", SESSION,
];
const child = spawn(claude, args, {
  cwd: work,
  env: {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    ANTHROPIC_BASE_URL: `http://127.0.0.1:${fake.port}`,
    ANTHROPIC_API_KEY: "dummy-key",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_AUTOUPDATER: "1",
    IS_SANDBOX: "1",
  },
  stdio: ["pipe", "pipe", "inherit"],
});
const lines = [];
const wantedResults = scenario === "background" ? 2 : 1;
let results = 0;
let finish;
const finished = new Promise((r) => (finish = r));
const send = (m) => child.stdin.write(JSON.stringify(m) + "\n");
onJsonLines(child.stdout, (line, m) => {
  lines.push(line);
  if (!m) return;
  if (m.type === "control_request" && m.request?.subtype === "can_use_tool") {
    send({ type: "control_response", response: { subtype: "success", request_id: m.request_id, response: { behavior: "allow", updatedInput: m.request.input } } });
  }
  // A further second lets anything the tool prints after its last result in.
  if (m.type === "result" && ++results === wantedResults) setTimeout(() => finish(), scenario === "background" ? 1000 : 0);
});
const timer = setTimeout(() => finish(new Error("capture timed out")), 60_000);
try {
  send({ type: "control_request", request_id: "orvex_1", request: { subtype: "initialize" } });
  const prompt = scenario === "background" ? "Run the job in the background." : "Say hello.";
  send({ type: "user", session_id: "", parent_tool_use_id: null, message: { role: "user", content: [{ type: "text", text: prompt }] }, origin: { kind: "human" } });
  const failure = await finished;
  if (failure) throw failure;
  writeFileSync(out, lines.join("\n") + "\n");
  console.log(`captured ${lines.length} lines (${results} results) into ${out}`);
  // The tool's own transcript of the conversation, as a terminal chat reads it.
  const projects = join(home, ".claude", "projects");
  const transcript = readdirSync(projects, { recursive: true }).map(String).find((f) => f.endsWith(`${SESSION}.jsonl`));
  if (transcript) {
    const target = out.replace(/\.jsonl$/, "") + "-transcript.jsonl";
    // Records that only copy the model request (the system prompt, request
    // shapes and bodies, the skill listing) are left out to keep it small.
    const bulky = (r) => ["api-request-shape", "api-request-blob"].includes(r.type) || ["prompt_snapshot", "skill_listing"].includes(r.attachment?.type);
    const records = readFileSync(join(projects, transcript), "utf8").split("\n").filter((l) => l.trim() && !bulky(JSON.parse(l)));
    writeFileSync(target, records.join("\n") + "\n");
    console.log(`wrote the tool's transcript into ${target}`);
  }
} finally {
  clearTimeout(timer);
  const exited = child.exitCode === null ? new Promise((r) => child.once("exit", r)) : undefined;
  child.kill();
  await exited;
  await fake.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 5 });
}
