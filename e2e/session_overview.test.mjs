// The Session overview beside a stored chat in the real program: it opens
// from the chat's toggle on its Summary (notes from the session metadata),
// a turn's bookmark button writes the panel document to orvex.db, a save
// made from outside (as the phone's bookmarks do) shows without a reload,
// the label saves when the field is left, and the Timeline and Files
// changed tabs list what the chat holds.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, invokeIn, openStoredChat, shot, sql, waitFor, closeForgetting } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";

// The AI writers run the real Claude Code, Codex and OpenCode offline against
// loopback models that answer each writer's prompt; without a tool its test skips.
const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const missing = (name) => (!prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", name)) ? `the real ${name} is not installed (scripts/install-agent-clis)` : false);
const skipClaude = missing("claude") || (!modelPort ? "no model port" : false);
let fakeClaude;
let fakeCodex;
let fakeChat;
// What the loopback Claude model answers a label prompt with, when not the label itself.
let labelAnswer = null;
const asked = (q) => (q.messages ?? []).flatMap((m) => contentTexts(m.content)).join("\n");
function writerReply(prompt, label = ['Label: "Login form', ' fixes."']) {
  if (prompt.includes("Your task: write a short label")) return label;
  if (prompt.includes("Your task: add to the running notes")) return ["- Results list next\n**Left off:** results list"];
  if (prompt.includes("Your task: log the key moments")) return ["event | m1 | Login form fixed."];
  return ["NOTHING_NEW"];
}

const project = path.join(E2E_WORK, "overview-project");
const id = "chat-overview";
let session;

const t0 = Date.parse("2026-12-20T10:00:00Z");
const record = {
  id,
  cwd: project,
  harness: "claude",
  model: "claude-sonnet-4-6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Login and search",
  blocks: [
    { id: "u1", role: "user", text: "Fix the login form. Never push to main.", startedAt: t0, sentAt: t0, durationMs: 4000 },
    { id: "e1", role: "tool", text: "Edit src/login.ts", tool: { callId: "c1", kind: "edit", title: "Edit src/login.ts", status: "completed", paths: [`${project}/src/login.ts`] } },
    { id: "a1", role: "assistant", text: "The login form now checks the password length." },
    { id: "u2", role: "user", text: "Now the search box.", startedAt: t0 + 60_000, sentAt: t0 + 60_000, durationMs: 5000 },
    { id: "e2", role: "tool", text: "Edit src/search.ts", tool: { callId: "c2", kind: "edit", title: "Edit src/search.ts", status: "completed", paths: [`${project}/src/search.ts`] } },
    { id: "e3", role: "tool", text: "Edit src/login.ts", tool: { callId: "c3", kind: "edit", title: "Edit src/login.ts", status: "completed", paths: [`${project}/src/login.ts`] } },
    { id: "a2", role: "assistant", text: "Search filters as you type." },
  ],
};

const NOTES = [
  "## Login (fix)",
  "- Password length checked in `src/login.ts`",
  "- Decided: errors under the field",
  "",
  "**Search**",
  "- Filters as you type",
  "",
  "**Login (continued)**",
  "- Found: the old form kept the focus",
  "",
  "- **Left off:** search box done; next the results list",
].join("\n");

const CHAT = ["!!document.querySelector('[data-chat-pane=\"chat-overview\"]') && !document.getElementById('boot-splash')", "the chat pane"];
const run = (script, args = []) => session.execute(script, args);
const text = (css) => run(`return document.querySelector(arguments[0])?.textContent ?? null`, [css]);
const panelRow = () => sql(`SELECT data FROM session_panel WHERE session_id = '${id}'`);

before(async () => {
  fs.mkdirSync(path.join(project, "src"), { recursive: true });
  if (!skipClaude) {
    const answer = (q) => (labelAnswer && asked(q).includes("Your task: write a short label") ? labelAnswer : { id: "msg_writer", deltas: writerReply(asked(q)) });
    fakeClaude = await startFakeAnthropic(answer, { port: modelPort, toolless: answer });
  }
  if (!missing("codex")) {
    fakeCodex = await startFakeResponses(({ input = [] }) => ({ deltas: writerReply(JSON.stringify(input), ['Label: "Codex', ' wrote this."']) }));
    fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
    fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(fakeCodex.port));
  }
  if (!missing("opencode")) {
    fakeChat = await startFakeChatCompletions(({ messages = [] }) => ({ deltas: writerReply(JSON.stringify(messages), ["Label: OpenCode wrote this"]) }));
    fs.writeFileSync(path.join(project, "opencode.json"), fakeOpenCodeConfig(fakeChat.port));
  }
  session = await openStoredChat(record, CHAT, {
    prepare: async (first) => {
      await invokeIn(first, "session_metadata_upsert", { metadata: { sessionId: id, label: "", notes: NOTES } });
      await invokeIn(first, "session_panel_save", {
        panel: { sessionId: id, data: JSON.stringify({ version: 1, points: [{ id: "p-1", kind: "decision", text: "Errors show under the field", at: t0, source: "ai", blockId: "a1" }, { id: "p-2", kind: "note", text: "dropped", at: t0 }], bookmarks: [] }) },
      });
    },
  });
});

after(async () => {
  if (session) await run(`localStorage.removeItem("orvex.aiHelper")`).catch(() => undefined);
  if (session) await closeForgetting(session, [id]);
  for (const server of [fakeClaude, fakeCodex, fakeChat]) if (server) await server.close();
  sql(`DELETE FROM session_panel WHERE session_id = '${id}'; DELETE FROM session_metadata WHERE session_id = '${id}'`);
});

test("the overview opens from the chat on its Summary, with Login as one topic before Search", async () => {
  await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
  await session.click("[data-overview-toggle]");
  await waitFor(async () => (await text("[data-overview-left-off]"))?.includes("search box done"), { what: "the Left off box" });
  const topics = await run(`return [...document.querySelectorAll('[data-overview-topic]')].map((e) => e.getAttribute('data-overview-topic'))`);
  assert.deepEqual(topics, ["Login", "Search"]);
  await session.click("[data-overview-topic='Login'] button");
  await waitFor(async () => (await text("[data-overview-topic='Login']"))?.includes("kept the focus"), { what: "the merged topic body" });
  await shot("overview-summary");
});

test("a turn's bookmark button bookmarks its first block in orvex.db and opens Bookmarks; an outside save shows at once", async () => {
  await run(`document.querySelector('[aria-label="Bookmark this turn in the Session overview"]').click()`);
  await waitFor(() => panelRow().includes('"blockId":"u1"'), { what: "the bookmark stored" });
  const stored = JSON.parse(panelRow());
  assert.deepEqual(stored.points.map((p) => p.id), ["p-1"]);
  assert.equal(stored.bookmarks[0].text, "Fix the login form. Never push to main.");
  assert.match(stored.bookmarks[0].id, /^b-[0-9a-z]+-[0-9a-z]+$/);
  await waitFor(async () => (await run(`return document.querySelector('[data-overview-tab="bookmarks"]').getAttribute('aria-selected')`)) === "true", { what: "the Bookmarks tab" });

  const outside = { ...stored, bookmarks: [...stored.bookmarks, { id: "b-phone-1", blockId: "a2", text: "", quote: "filters as you type", at: t0 + 90_000 }] };
  await invokeIn(session, "session_panel_save", { panel: { sessionId: id, data: JSON.stringify(outside) } });
  await waitFor(async () => (await text(".session-overview .overview-list"))?.includes("filters as you type"), { what: "the outside bookmark shown" });
  await shot("overview-bookmarks");
});

test("the label is saved when the field is left, and the Timeline and Files changed list the chat", async () => {
  await session.click("[aria-label='Chat label']");
  await session.typeKeys("Login + search");
  await session.click("[data-overview-tab='timeline']");
  await waitFor(() => sql(`SELECT label FROM session_metadata WHERE session_id = '${id}'`) === "Login + search", { what: "the label stored" });
  await waitFor(async () => (await text(".session-overview .overview-body"))?.includes("Errors show under the field"), { what: "the timeline point" });
  assert.equal(await run(`return document.querySelectorAll('[data-overview-entry^="point-"]').length`), 1);
  await shot("overview-timeline");
  await session.click("[data-overview-tab='files']");
  const files = await run(`return [...document.querySelectorAll('[data-overview-entry="file"]')].map((e) => e.textContent)`);
  assert.equal(files.length, 2);
  assert.match(files[0], /login\.ts.*src · 2 edits/);
  assert.match(files[1], /search\.ts.*src · 1 edit/);
  await shot("overview-files");
});

test("Search all tabs opens the first tab with a match, highlights it, and Escape clears it", async () => {
  await session.click("[data-overview-tab='summary']");
  await session.click("[aria-label='Search the overview']");
  await session.click("[aria-label='Search all tabs']");
  await session.typeKeys("search.ts");
  await waitFor(async () => (await run(`return document.querySelector('[data-overview-tab="files"]').getAttribute('aria-selected')`)) === "true", { what: "the Files changed tab chosen" });
  await waitFor(() => run("return !!globalThis.CSS?.highlights?.has('orvex-panel-search-match')"), { what: "the match highlighted" });
  const counts = await run(`return [...document.querySelectorAll('.overview-count')].map((e) => e.textContent)`);
  assert.deepEqual(counts, ["0", "0", "0", "1"]);
  await shot("overview-search");
  await session.pressKeys([], "\uE00C");
  await waitFor(async () => !(await run("return !!document.querySelector(\"[aria-label='Search all tabs']\")")), { what: "the search closed" });
  assert.equal(await run("return !!globalThis.CSS?.highlights?.has('orvex-panel-search-match')"), false);

  // Ctrl+Shift+O hides the overview and shows it again.
  const shown = () => run("return !!document.querySelector('.session-overview')");
  await session.pressKeys([KEY.control, KEY.shift], "O");
  await waitFor(async () => !(await shown()), { what: "the overview hidden by its shortcut" });
  await new Promise((r) => setTimeout(r, 400)); // presses of one command closer than the key throttle count once
  await session.pressKeys([KEY.control, KEY.shift], "O");
  await waitFor(shown, { what: "the overview shown by its shortcut" });
});

test("the update and label buttons run the real Claude Code and save what its replies give", { skip: skipClaude }, async () => {
  await session.click("[data-overview-update]");
  await waitFor(() => sql(`SELECT notes FROM session_metadata WHERE session_id = '${id}'`).endsWith("- Results list next\n**Left off:** results list"), { what: "the notes addition stored", timeoutMs: 90000 });
  await waitFor(() => (panelRow().match(/Login form fixed/g) ?? []).length === 1, { what: "the timeline point stored", timeoutMs: 90000 });
  const doc = JSON.parse(panelRow());
  assert.deepEqual(doc.points.at(-1), { ...doc.points.at(-1), kind: "event", text: "Login form fixed", blockId: "u1", source: "ai" });
  assert.equal(doc.after, "a2");
  const notes = sql(`SELECT notes FROM session_metadata WHERE session_id = '${id}'`);
  assert.ok(!notes.includes("search box done"), "the old Left off line gives way");
  const prompts = fakeClaude.requests.map(asked);
  const notesPrompt = prompts.find((p) => p.includes("Your task: add to the running notes"));
  assert.ok(notesPrompt.includes("<notes>\n## Login (fix)") && notesPrompt.includes("<transcript>\nUser: Fix the login form. Never push to main."), notesPrompt);
  assert.ok(fakeClaude.requests.every((q) => !q.tools?.length), "the writers offer the model no tools");

  await session.click("[aria-label='Write the label with AI']");
  await waitFor(() => sql(`SELECT label FROM session_metadata WHERE session_id = '${id}'`) === "Login form fixes", { what: "the written label stored", timeoutMs: 90000 });
  await waitFor(async () => (await run("return document.querySelector(\"[aria-label='Chat label']\").value")) === "Login form fixes", { what: "the label field following" });
  await session.click("[data-overview-tab='summary']");
  await shot("overview-after-ai");
});

test("a label writer's failure shows in the status line: a tool call, and a sign-in failure at its first retry", { skip: skipClaude }, async () => {
  const status = () => run("const e = document.querySelector('[data-overview-status]'); return e && e.getClientRects().length > 0 ? e.textContent : null");
  const cases = [
    [{ id: "msg_tool", tool: { id: "toolu_label", name: "Bash", input: { command: "ls" } } }, "Couldn't write the label: Claude Code tried a tool."],
    [{ status: 401, error: { type: "authentication_error", message: "invalid x-api-key" } }, "Couldn't write the label: Claude Code needs sign-in."],
  ];
  // Claude Code alone: with the other tools' models also on loopback the writer would go on to them.
  await run(`localStorage.setItem("orvex.aiHelper", JSON.stringify({ mode: "custom", primary: { provider: "claude" }, fallback: null })); window.dispatchEvent(new CustomEvent("orvex:ai-helper-change"));`);
  try {
    for (const [answer, message] of cases) {
      labelAnswer = answer;
      await waitFor(() => run("return !document.querySelector(\"[aria-label='Write the label with AI']\").disabled"), { what: "the label button ready" });
      await session.click("[aria-label='Write the label with AI']");
      await waitFor(async () => (await status()) === message, { what: `"${message}" shown`, timeoutMs: 60000 }).catch(async (e) => {
        throw new Error(`${e.message}; the status line: ${JSON.stringify(await run("return document.querySelector('[data-overview-status]')?.textContent"))}, shown: ${(await status()) !== null}`);
      });
      await shot(`overview-label-${answer.status ? "sign-in" : "tool"}`);
    }
  } finally {
    labelAnswer = null;
    await run(`localStorage.removeItem("orvex.aiHelper"); window.dispatchEvent(new CustomEvent("orvex:ai-helper-change"));`);
  }
});

// The label writer with another tool chosen as the AI helper: its prompt reaches that tool's model
// and the label its reply gives is stored.
for (const [tool, target, label, prompts] of [
  ["codex", { provider: "codex", model: "codex:gpt-5.5" }, "Codex wrote this", () => fakeCodex.requests.map((q) => JSON.stringify(q.input ?? []))],
  ["opencode", { provider: "opencode", model: "opencode:fixture/fixture-model" }, "OpenCode wrote this", () => fakeChat.requests.map((q) => JSON.stringify(q.messages ?? []))],
]) {
  test(`"Write the label with AI" runs the real ${tool} when it is the chosen AI helper`, { skip: missing(tool) }, async () => {
    await run(`localStorage.setItem("orvex.aiHelper", JSON.stringify({ mode: "custom", primary: arguments[0], fallback: null })); window.dispatchEvent(new CustomEvent("orvex:ai-helper-change"));`, [target]);
    await waitFor(() => run("return !document.querySelector(\"[aria-label='Write the label with AI']\").disabled"), { what: "the label button ready" });
    await session.click("[aria-label='Write the label with AI']");
    await waitFor(() => sql(`SELECT label FROM session_metadata WHERE session_id = '${id}'`) === label, { what: `the label ${tool} wrote stored`, timeoutMs: 90000 });
    await waitFor(async () => (await run("return document.querySelector(\"[aria-label='Chat label']\").value")) === label, { what: "the label field following" });
    const prompt = prompts().find((p) => p.includes("Your task: write a short label"));
    assert.ok(prompt?.includes("Fix the login form. Never push to main."), `the label prompt ${tool} got: ${prompt}`);
  });
}

test("\"Open Session overview\" in the session row's menu and in the chat tab's menu opens the overview on its Summary", async () => {
  const shownOn = () => run("return document.querySelector('.session-overview [data-overview-tab][aria-selected=true]')?.getAttribute('data-overview-tab') ?? null");
  const pick = async (menu) => {
    await waitFor(() => run(`return !!document.querySelector('[role=menu][aria-label^="${menu}"]')`), { what: `the menu ${menu}` });
    const item = await run(`const b = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((x) => x.textContent.startsWith("Open Session overview")); b?.click(); return b?.textContent ?? null`);
    assert.equal(item, "Open Session overviewLabel, summary, bookmarks and files");
  };
  const menuOn = (css) => run(`const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();
    e.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 10, clientY: r.top + 10 }));`, [css]);
  for (const [css, menu] of [[`[data-session-card="${id}"] [data-session-select]`, "Session actions"], ["[data-title-tab-id] [data-title-tab]", "Tab actions for "]]) {
    await session.click("[data-overview-tab='timeline']");
    await session.click(".session-overview [aria-label='Close Session overview']");
    await waitFor(async () => (await shownOn()) === null, { what: "the overview closed" });
    await menuOn(css);
    await pick(menu);
    await waitFor(async () => (await shownOn()) === "summary", { what: `the overview on its Summary from ${menu}` });
  }
  await shot("overview-from-menu");
});

test("in a narrow window the overview floats over the chat behind \"Show the Session overview\"", async () => {
  await session.windowRect({ x: 0, y: 0, width: 1000, height: 900 });
  await waitFor(() => run("return !!document.querySelector(\"[aria-label='Show the Session overview']\") && !document.querySelector('.session-overview')"), { what: "the show button instead of the overview" });
  await session.click("[aria-label='Show the Session overview']");
  await waitFor(() => run("return !!document.querySelector('.session-overview.floating')"), { what: "the floating overview" });
  const width = await run("return document.querySelector('.session-overview.floating').getBoundingClientRect().width");
  assert.ok(width >= 260 && width <= 320, `floating width ${width}`);
  await shot("overview-floating");
  await session.click(".session-overview.floating [aria-label='Close Session overview']");
  await waitFor(() => run("return !document.querySelector('.session-overview') && !!document.querySelector(\"[aria-label='Show the Session overview']\")"), { what: "only the float hidden" });
  // A row narrower than the float does not clip it: the float lies over the window at the row's right edge.
  // A narrow window keeps the chat's own width, so the row gets narrow only in a pane split beside another.
  await session.windowRect({ x: 0, y: 0, width: 760, height: 900 });
  await session.pressKeys([KEY.control], "d");
  const rowWidth = () => run("return document.querySelector('[data-overview-toggles]').parentElement.getBoundingClientRect().width");
  await waitFor(async () => (await rowWidth()) > 0 && (await rowWidth()) < 240, { what: "a row narrower than the float" }).catch(async (e) => assert.fail(`${e.message}: the row is ${await rowWidth()} px`));
  await session.click("[aria-label='Show the Session overview']");
  await waitFor(() => run("return !!document.querySelector('.session-overview.floating[data-overview-outside]')"), { what: "the float over the window" });
  const box = await run(`const o = document.querySelector('.session-overview.floating').getBoundingClientRect();
    const hit = document.elementFromPoint(o.left + 12, o.top + 60);
    return { left: o.left, right: o.right, width: o.width, inner: innerWidth, seen: !!hit?.closest('.session-overview') }`);
  assert.ok(box.width >= 260 && box.left >= 0 && box.right <= box.inner && box.seen, JSON.stringify(box));
  await shot("overview-floating-narrow");
  await session.click(".session-overview.floating [aria-label='Close Session overview']");
  await waitFor(() => run("return !document.querySelector('.session-overview')"), { what: "the narrow float hidden" });
  // The pane split off for the narrow row goes again.
  await run("[...document.querySelectorAll(\"[aria-label='Close pane']\")].at(-1).click()");
  await waitFor(() => run("return document.querySelectorAll(\"[aria-label='Close pane']\").length === 0"), { what: "the split pane closed" });
  await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
  await waitFor(() => run("return !!document.querySelector('.session-overview:not(.floating)')"), { what: "the overview beside the chat again" });
});
