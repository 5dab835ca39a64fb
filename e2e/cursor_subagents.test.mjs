// A saved Cursor chat whose agent tool entries started subagents opens in the
// real program, from the sidebar and again with the workspace at the next
// start, with each subagent's run folded in from Cursor's own chat stores
// under the home folder: its name, model and steps under the tool entry.
// The stores are only read: their bytes and modification times stay, and
// nothing appears beside them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot, singleChatWorkspace, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const home = process.env.ORVEX_E2E_HOME;
const project = path.join(E2E_WORK, "cursor-project");
const cursor = path.join(home, ".cursor");
let session;

const BLANK = "cursor-blank-0001";
const SIDEBAR = ["!!document.querySelector('[data-session-card=\"chat-cursor\"]') && !document.getElementById('boot-splash')", "the saved chat in the sidebar"];
const WORKSPACE = ["!!document.querySelector('[data-workspace-tab][data-active] [data-chat-pane]') && !document.getElementById('boot-splash')", "the chat pane"];

const t0 = Date.parse("2026-12-20T10:00:00Z");
const chat = {
  id: "chat-cursor",
  cwd: project,
  harness: "cursor",
  model: "composer-1",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Login review",
  providerSessionId: "parent-chat",
  blocks: [
    { id: "u1", role: "user", text: "Find where the login is handled and review it", startedAt: t0, durationMs: 42_000 },
    { id: "g1", role: "tool", text: "Agent: Find the login handler", tool: { callId: "toolu_01explore", kind: "agent", title: "Agent: Find the login handler", status: "completed" } },
    { id: "g2", role: "tool", text: "Task", tool: { callId: "toolu_02review", kind: "agent", title: "Task", status: "completed" } },
    { id: "a1", role: "assistant", text: "The login is handled in `src/auth/login.ts`; the review found one issue." },
  ],
};

// A Cursor chat store made by the sqlite3 CLI in Cursor's layout: `meta`
// key '0' and `blobs` of JSON records.
function writeStore(file, metadata, records) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const quote = (text) => `'${text.replaceAll("'", "''")}'`;
  const rows = records.map(([id, record]) => `INSERT INTO blobs (id, data) VALUES (${quote(id)}, CAST(${quote(JSON.stringify(record))} AS BLOB));`);
  execFileSync("sqlite3", [file], {
    input: ["CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);", "CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB);",
      `INSERT INTO meta (key, value) VALUES ('0', ${quote(metadata)});`, ...rows].join("\n"),
  });
}
const hex = (text) => Buffer.from(text, "utf8").toString("hex");
const fingerprint = (model) => ({ cursor: { systemPromptFingerprint: { model } } });

const explore = path.join(cursor, "acp-sessions", "sub-explore", "store.db");
const review = path.join(cursor, "chats", "ws-1", "sub-review", "store.db");
const stores = [explore, review];
const stateOf = (file) => ({ bytes: fs.readFileSync(file).toString("base64"), mtimeNs: fs.statSync(file, { bigint: true }).mtimeNs.toString() });
let storesBefore;
let foldersBefore;

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  writeStore(explore, hex(JSON.stringify({ agentId: "agent-explore", subagentInfo: { parentAgentId: "parent-chat", toolCallId: "toolu_01explore", typeName: "explore" } })), [
    ["m1", { role: "user", content: [{ type: "text", text: "<user_query>Find the login handler</user_query>" }] }],
    ["m2", { role: "assistant", providerOptions: fingerprint("composer-1"), content: [
      { type: "reasoning", text: "Searching the sources for the login entry point." },
      { type: "tool-call", toolCallId: "x-grep", toolName: "Grep", args: { pattern: "function login", path: "src" } },
    ] }],
    ["m3", { role: "tool", content: [{ type: "tool-result", toolCallId: "x-grep", result: "src/auth/login.ts:12:export function login(user, password) {" }] }],
    ["m4", { role: "assistant", content: [{ type: "text", text: "The login is handled in src/auth/login.ts." }] }],
  ]);
  writeStore(review, JSON.stringify({ agentId: "agent-review", subagentInfo: { parentAgentId: "parent-chat", toolCallId: "toolu_02review", typeName: "code_reviewer" } }), [
    ["r1", { role: "assistant", providerOptions: fingerprint("gpt-5"), content: [
      { type: "tool-call", toolCallId: "y-read", toolName: "Read", args: { path: "src/auth/login.ts" } },
      { type: "tool-call", toolCallId: "y-shell", toolName: "Shell", args: { command: "npm test -- auth" } },
    ] }],
    ["r2", { role: "tool", content: [
      { type: "tool-result", toolCallId: "y-read", result: "export function login(user, password) {" },
      { type: "tool-result", toolCallId: "y-shell", result: "npm ERR! missing script: test", isError: true },
    ] }],
    ["r3", { role: "assistant", content: [{ type: "text", text: "One issue: the password is compared without constant time." }] }],
  ]);
  storesBefore = stores.map(stateOf);
  foldersBefore = stores.map((f) => fs.readdirSync(path.dirname(f)).sort());

  session = await openProgram(PAGE_LOADED);
  const saved = await invokeIn(session, "session_upsert", { session: chat });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await closeProgram();
  // A new window of the project with a blank chat: the saved chat waits in the sidebar.
  await storeWorkspace(blankChatWorkspace(BLANK, project, { harness: "cursor", model: "composer-1" }));
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(SIDEBAR, { scriptMs: 60000 });
});

async function closeProgram() {
  await session.close();
  session = null;
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
}

after(async () => {
  if (session) await closeProgram();
  // The next tests find neither this workspace nor this chat.
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${project.replaceAll("'", "''")}'`);
  fs.rmSync(cursor, { recursive: true, force: true });
});

// The chat's blocks as the window holds them, once both runs are in.
const openedBlocks = () =>
  waitFor(async () => {
    const b = await session.execute("return window.__orvexWorkspace?.blocks(arguments[0]) ?? null", [chat.id]);
    return b && b.filter((x) => x.agentRun?.steps?.length).length === 2 ? b : null;
  }, { what: "both subagent runs in the opened chat", timeoutMs: 20000 });

function runOf(blocks, callId) {
  const block = blocks.find((b) => b.tool?.callId === callId);
  return {
    name: block.agentRun.name,
    model: block.agentRun.model,
    agentType: block.agentRun.agentType,
    steps: block.agentRun.steps.map((s) => [s.id, s.kind, s.kind === "tool" ? "" : s.text, s.toolKind ?? null, s.status ?? null, s.detail ?? null]),
    toolTitles: block.agentRun.steps.filter((s) => s.kind === "tool").map((s) => s.text),
  };
}

const EXPLORE_RUN = {
  name: "Find the login handler",
  model: "composer-1",
  agentType: "explore",
  steps: [
    ["agent-explore:m2:0", "reasoning", "Searching the sources for the login entry point.", null, null, null],
    ["agent-explore:tool:x-grep", "tool", "", "search", "completed", null],
    ["agent-explore:m4:0", "message", "The login is handled in src/auth/login.ts.", null, null, null],
  ],
  toolTitles: ["Find function login"],
};
const REVIEW_RUN = {
  name: "Code Reviewer subagent",
  model: "gpt-5",
  agentType: "code_reviewer",
  steps: [
    ["agent-review:tool:y-read", "tool", "", "read", "completed", null],
    ["agent-review:tool:y-shell", "tool", "", "execute", "failed", "npm ERR! missing script: test"],
    ["agent-review:r3:0", "message", "One issue: the password is compared without constant time.", null, null, null],
  ],
  toolTitles: ["Read src/auth/login.ts", "npm test -- auth"],
};

function assertStoresOnlyRead() {
  assert.deepEqual(stores.map(stateOf), storesBefore);
  assert.deepEqual(stores.map((f) => fs.readdirSync(path.dirname(f)).sort()), foldersBefore);
}

test("a saved Cursor chat opened from the sidebar shows each subagent's name, model and steps under its agent tool entry", async () => {
  await session.click(`[data-session-card="${chat.id}"] [data-session-select]`);
  const blocks = await openedBlocks();
  assert.deepEqual(runOf(blocks, "toolu_01explore"), EXPLORE_RUN);
  assert.deepEqual(runOf(blocks, "toolu_02review"), REVIEW_RUN);

  // What a person sees: both subagents listed with their models, their steps shown.
  const pane = `[data-chat-pane="${chat.id}"]`;
  await waitFor(() => session.execute(`return document.querySelectorAll('${pane} [data-subagent]').length === 2`), { what: "two subagent rows" });
  // Each row opens to its run, whose phases open to their steps.
  const openAll = `[...document.querySelectorAll('${pane} [data-subagent] button[aria-expanded="false"]')].forEach((b) => b.click())`;
  await session.execute(openAll);
  await waitFor(async () => (await session.execute(openAll), session.execute(`return document.querySelector('${pane}').textContent.includes('npm test -- auth')`)), { what: "the reviewer's steps" });
  const rows = await session.execute(`return [...document.querySelectorAll('${pane} [data-subagent]')].map((r) => r.textContent)`);
  assert.match(rows[0], /Find the login handler.*composer-1.*1 step/s);
  assert.match(rows[1], /Code Reviewer subagent.*gpt-5.*2 steps, 1 failed/s);
  await shot("cursor-subagents");
  if (process.env.ORVEX_E2E_SHOTS) await session.screenshot(path.join(process.env.ORVEX_E2E_SHOTS, "cursor-subagents-page.png"));
  assertStoresOnlyRead();
});

test("the chat restored with the workspace at the next start gets its subagent runs again", async () => {
  await closeProgram();
  // As saved before any fold: the runs can only come from Cursor's stores.
  sql(`UPDATE sessions SET blocks_json = '${JSON.stringify(chat.blocks).replaceAll("'", "''")}' WHERE id = '${chat.id}'`);
  await storeWorkspace(singleChatWorkspace((({ blocks: _b, ...r }) => r)(chat)));
  session = await openProgram(WORKSPACE);
  const blocks = await openedBlocks();
  assert.deepEqual(runOf(blocks, "toolu_01explore"), EXPLORE_RUN);
  assert.deepEqual(runOf(blocks, "toolu_02review"), REVIEW_RUN);
  assertStoresOnlyRead();
});
