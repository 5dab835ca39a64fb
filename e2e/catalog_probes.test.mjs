// The model catalogue probes of fx, Hermes Agent and Cline against stand-in
// tools: small scripts written into a temporary folder and configured as the
// tools' command paths, printing what the real tools print. fx's JSON list
// (after other text) and the model its status names become the catalogue;
// Hermes and Cline answer over ACP, their requests to us get "Method not
// found", and the model in use comes first. A probe whose tool exits or
// stops answering leaves the catalogue as it was, and its child is gone. A
// second-generation OpenCode is read through its background service (here a
// loopback server of the test's own) rather than its command line. The real
// Cline (installed off PATH by scripts/install-agent-clis) has no account
// here: it refuses the new session, and the catalogue stays as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { E2E_WORK, openProgram, programPids, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "catalog-probes");
const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const realCline = prefix ? path.join(prefix, "off-path", "node_modules", ".bin", "cline") : "";
let session;
let service;
const PASSWORD = "s3cret";
const served = [];

// An ACP stand-in: answers "initialize" and "session/new" as `reply` says,
// writes what we answered to its own request into `log`.
const acpTool = (name, version, { sessionNew, exitOn, hang, ask }) => `#!/usr/bin/env node
const fs = require("fs");
if (process.argv[2] === "--version") { console.log(${JSON.stringify(`${name} ${version}`)}); process.exit(0); }
const log = ${JSON.stringify(path.join(root, `${name}-log`))};
const send = (m) => process.stdout.write(JSON.stringify({ jsonrpc: "2.0", ...m }) + "\\n");
let buf = "";
process.stdin.on("data", (d) => {
  buf += d;
  for (let i; (i = buf.indexOf("\\n")) >= 0; ) {
    const m = JSON.parse(buf.slice(0, i)); buf = buf.slice(i + 1);
    if (!m.method) { fs.appendFileSync(log, JSON.stringify(m.error ?? m.result) + "\\n"); continue; }
    if (m.method === ${JSON.stringify(exitOn ?? "")}) process.exit(3);
    if (m.method === ${JSON.stringify(hang ?? "")}) continue;
    if (m.method === "initialize") { send({ id: m.id, result: { protocolVersion: 1, agentCapabilities: {} } }); ${ask ? `send({ id: "ask-1", method: "fs/read_text_file", params: {} });` : ""} }
    else if (m.method === "session/new") send({ id: m.id, result: ${JSON.stringify(sessionNew ?? {})} });
    else send({ id: m.id, result: {} });
  }
});
`;

const FX = `#!/bin/sh
case "$1" in
  --version) echo "fx 0.4.2" ;;
  --help) echo "fx: ask, acp, gateway" ;;
  models) echo "Fetching models from the AI Gateway..."; echo '{"models":[{"id":"anthropic/claude-sonnet-4","efforts":["low","medium","high"],"supportsFast":true,"contextWindow":200000},"openai/gpt-5-mini",{"id":"anthropic/claude-sonnet-4"}]}' ;;
  status) if [ -f "${path.join(root, "fx-status-fails")}" ]; then echo "not signed in" >&2; exit 1; fi; echo '{"model":"xai/grok-4-fast"}' ;;
esac
`;

const HERMES_MODELS = {
  sessionId: "s1",
  models: {
    currentModelId: "openrouter:anthropic/claude-sonnet-4",
    availableModels: [
      { modelId: "nous:hermes-4-405b", name: "Nous · Hermes 4 405B", description: "" },
      { modelId: "openrouter:anthropic/claude-sonnet-4", name: "Claude Sonnet 4", description: "Provider: OpenRouter" },
      { modelId: "custom:local:qwen3", name: "Qwen 3" },
    ],
  },
};
const CLINE_MODELS = {
  sessionId: "s1",
  configOptions: [{ id: "model", currentValue: "cline/claude-sonnet-4", options: [{ value: "cline/gpt-5", name: "GPT-5" }, { value: "cline/claude-sonnet-4", name: "Claude Sonnet 4" }] }],
};

function writeTool(folder, name, text) {
  fs.mkdirSync(path.join(root, folder), { recursive: true });
  const file = path.join(root, folder, name);
  fs.writeFileSync(file, text, { mode: 0o755 });
  return file;
}

const useTool = (harness, file) =>
  session.execute(
    `const paths = JSON.parse(localStorage.getItem("orvex.providerBinaryPaths.v1") || "{}");
     paths[arguments[0]] = arguments[1];
     localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify(paths));`,
    [harness, file],
  );

const catalog = (harness) =>
  session.executeAsync(`const done = arguments[1]; window.__ORVEX_HARNESS_AUTOMATION__.catalog(arguments[0]).then(done, (e) => done(["error: " + e]));`, [harness]);

const models = (harness) =>
  session.execute(`return window.__ORVEX_HARNESS_AUTOMATION__.models(arguments[0])`, [harness]);

// The stand-ins still running under the program.
function standIns(folder = root) {
  const roots = new Set(programPids());
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (cmd.includes(folder) && roots.size) out.push(Number(entry));
    } catch {
      /* gone already */
    }
  }
  return out;
}

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(root, { recursive: true });
  // The background service of a second-generation OpenCode: models, providers and agents under /api.
  service = http.createServer((req, res) => {
    served.push([req.url.split("?")[0], req.headers.authorization]);
    const body = {
      "/api/model": [
        { providerID: "anthropic", id: "anthropic/claude-sonnet-4", name: "Claude Sonnet 4", variants: { high: {} }, limit: { context: 200000 } },
        { providerID: "zai", modelID: "glm-5", name: "GLM 5" },
        { providerID: "zai", id: "glm-old", name: "Old", status: "disabled" },
      ],
      "/api/provider": { all: [{ id: "anthropic", name: "Anthropic" }, { id: "zai", name: "Z.AI" }] },
      "/api/agent": [{ name: "build", mode: "primary" }, { name: "title", mode: "primary" }, { name: "explore", mode: "subagent" }, { name: "plan", mode: "all" }],
    }[req.url.split("?")[0]];
    res.writeHead(body ? 200 : 404, { "content-type": "application/json" });
    res.end(JSON.stringify(body ?? { error: "not found" }));
  });
  await new Promise((r) => service.listen(0, "127.0.0.1", r));
  session = await openProgram(undefined, { scriptMs: 60000 });
});

after(async () => {
  // The stand-in paths live in the shared profile: later files use the real tools.
  await session?.execute(`localStorage.removeItem("orvex.providerBinaryPaths.v1")`).catch(() => {});
  await session?.close();
  service?.close();
});

test("fx: the JSON list after other text, de-duplicated, with the status model first; a failing status keeps the list", async () => {
  await useTool("fx", writeTool("ok", "fx", FX));
  assert.deepEqual(await catalog("fx"), ["fx:xai/grok-4-fast", "fx:anthropic/claude-sonnet-4", "fx:openai/gpt-5-mini"]);
  const [, sonnet, mini] = await models("fx");
  assert.equal(sonnet.name, "Claude Sonnet 4");
  assert.deepEqual(sonnet.settings.map((s) => [s.label, s.kind, s.value]), [["Effort", "select", "medium"], ["Fast", "toggle", "false"]]);
  assert.equal(sonnet.contextWindow, 200000);
  assert.equal(mini.name, "Gpt 5 Mini");
  fs.writeFileSync(path.join(root, "fx-status-fails"), "");
  assert.deepEqual(await catalog("fx"), ["fx:anthropic/claude-sonnet-4", "fx:openai/gpt-5-mini"]);
});

test("Hermes: the new session's models with their providers, the one in use first; its requests get Method not found", async () => {
  await useTool("hermes", writeTool("ok", "hermes", acpTool("hermes", "0.9.0", { sessionNew: HERMES_MODELS, ask: true })));
  assert.deepEqual(await catalog("hermes"), ["hermes:openrouter:anthropic/claude-sonnet-4", "hermes:nous:hermes-4-405b", "hermes:custom:local:qwen3"]);
  const providers = (await models("hermes")).map((m) => m.provider);
  assert.deepEqual(providers, [{ id: "openrouter", name: "OpenRouter" }, { id: "nous", name: "Nous" }, { id: "custom:local", name: "custom:local" }]);
  await waitFor(() => fs.existsSync(path.join(root, "hermes-log")), { what: "the answer to the stand-in's request" });
  assert.match(fs.readFileSync(path.join(root, "hermes-log"), "utf8"), /Method not found: fs\/read_text_file/);
  await waitFor(() => standIns().length === 0, { what: "the Hermes probe child stopped" });
  // A Hermes that exits during the probe leaves the catalogue as it was.
  await useTool("hermes", writeTool("exits", "hermes", acpTool("hermes", "0.9.0", { exitOn: "session/new" })));
  assert.deepEqual(await catalog("hermes"), ["hermes:openrouter:anthropic/claude-sonnet-4", "hermes:nous:hermes-4-405b", "hermes:custom:local:qwen3"]);
});

test("Cline: the model option's choices with the current one as default; a Cline that stops answering times out and is stopped", async () => {
  const before = await catalog("cline");
  await useTool("cline", writeTool("hangs", "cline", acpTool("cline", "2.1.0", { hang: "session/new" })));
  assert.deepEqual(await catalog("cline"), before);
  await waitFor(() => standIns().length === 0, { what: "the hanging Cline child stopped" });
  await useTool("cline", writeTool("ok", "cline", acpTool("cline", "2.1.0", { sessionNew: CLINE_MODELS })));
  assert.deepEqual(await catalog("cline"), ["cline:cline/gpt-5", "cline:cline/claude-sonnet-4"]);
  assert.equal(await session.execute(`return window.__ORVEX_HARNESS_AUTOMATION__.defaultModel("cline")`), "cline:cline/claude-sonnet-4");
  await waitFor(() => standIns().length === 0, { what: "the Cline probe child stopped" });
});

test("the real Cline without an account: the new session is refused, the catalogue is kept and the child stopped", { skip: fs.existsSync(realCline) ? false : "the real cline is not installed (scripts/install-agent-clis)" }, async () => {
  await session.execute(`window.__probeWarnings = []; const warn = console.warn; console.warn = (...a) => { window.__probeWarnings.push(a.map(String).join(" ")); warn(...a); };`);
  const before = await catalog("cline");
  await useTool("cline", realCline);
  assert.deepEqual(await catalog("cline"), before);
  const warnings = await session.execute(`return window.__probeWarnings`);
  assert.ok(warnings.some((w) => w.includes("cline catalog probe") && /Authentication required/.test(w)), `warnings: ${JSON.stringify(warnings)}`);
  await waitFor(() => standIns(path.dirname(path.dirname(path.dirname(realCline)))).length === 0, { what: "the real Cline probe child stopped" });
});

test("OpenCode v2: the catalogue comes from the background service's models, providers and agents", async () => {
  const url = `http://127.0.0.1:${service.address().port}`;
  const tool = writeTool("v2", "opencode", `#!/bin/sh
case "$1 $2" in
  "--version "*) echo "2.0.20" ;;
  "service status") echo "OpenCode service running"; echo "${url}" ;;
  "service get") echo "${PASSWORD}" ;;
  *) echo "unexpected $*" >&2; exit 2 ;;
esac
`);
  await useTool("opencode", tool);
  assert.deepEqual(await catalog("opencode"), ["opencode:anthropic/claude-sonnet-4", "opencode:zai/glm-5"]);
  const [sonnet, glm] = await models("opencode");
  assert.deepEqual(sonnet.provider, { id: "anthropic", name: "Anthropic" });
  assert.deepEqual(glm.provider, { id: "zai", name: "Z.AI" });
  assert.equal(sonnet.contextWindow, 200000);
  assert.deepEqual(sonnet.settings.map((s) => [s.label, s.options.map((o) => o.value)]), [["Variant", ["", "high"]], ["Agent", ["build", "plan"]]]);
  const auth = `Basic ${Buffer.from(`opencode:${PASSWORD}`).toString("base64")}`;
  assert.deepEqual(new Set(served.map(([p, a]) => `${p} ${a === auth}`)), new Set(["/api/model true", "/api/provider true", "/api/agent true"]));
});
