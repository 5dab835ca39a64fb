// The chat picker and the board card in the real webview: 70 chats of two
// projects alike by name with a limit of 50, the project filter with full
// paths, keys that pick a row, and a draft and a running card's buttons.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, shot, waitFor } from "./webdriver.mjs";

const READY = ["typeof window.__orvexPickers === 'object'", "the picker automation"];
let session;

const chats = Array.from({ length: 70 }, (_, i) => {
  const cwd = i % 2 ? "/work/a/app" : "/work/b/app";
  return { id: `c${i}`, label: `Chat number ${i}`, detail: "app", project: { key: cwd, cwd }, chat: { harness: i % 3 ? "codex" : "claude", modelLabel: "GPT-5", updatedAt: Date.now() - i * 3_600_000, status: i === 1 ? "working" : i === 2 ? "waiting" : undefined } };
});
const cards = [
  { sessionId: "d1", runId: "draft:1", status: "todo", harness: "codex", title: "Draft the release notes", model: "codex:gpt-5", cwd: "/work/a/app", updatedAt: Date.now() - 120_000 },
  { sessionId: "r1", runId: "run-1", status: "running", harness: "claude", title: "Fix the flaky test", model: "claude:sonnet-4.6", cwd: "/work/b/app", branch: "fix/flaky", queuedCount: 2, updatedAt: Date.now() - 60_000 },
];

before(async () => {
  session = await openProgram(READY);
  await session.execute(`window.__orvexPickers.mount(arguments[0], arguments[1])`, [chats, cards]);
  await waitFor(() => session.execute(`return document.querySelectorAll('.chat-picker [role="option"]').length === 50`), { what: "the picker rows" });
});

after(async () => {
  await session?.close();
});

test("a limit of 50 over 70 chats shows 50 and the older-chats note; a query searches all", async () => {
  assert.equal(await session.execute(`return document.querySelector('.chat-picker-older').textContent`), "20 older chats: search to find");
  await shot("pickers");
  await session.typeKeys("number 69");
  await waitFor(() => session.execute(`return [...document.querySelectorAll('.chat-picker [role="option"]')].map((e) => e.textContent).join("|").includes("Chat number 69")`), { what: "the old chat found" });
  await session.typeKeys("\uE007");
  assert.deepEqual(await session.execute(`return window.__orvexPickers.picked()`), ["c69"]);
});

test("alike project names show their full paths in the filter menu", async () => {
  await session.click('[data-focus-project-filter]');
  const labels = await session.execute(`return [...document.querySelectorAll('[role="menu"] [role="menuitemcheckbox"]')].map((e) => e.textContent)`);
  assert.deepEqual(labels, ["All projects", "/work/b/app", "/work/a/app"]);
  await shot("pickers-filter");
});

test("a draft card offers Start, Edit and Delete draft; a running one only Remove from board", async () => {
  const buttons = await session.execute(`return [...document.querySelectorAll('[data-board-card]')].map((c) => [...c.querySelectorAll('.board-card-actions button')].map((b) => b.getAttribute("aria-label")))`);
  assert.deepEqual(buttons, [["Start Draft the release notes", "Edit Draft the release notes", "Delete Todo Draft the release notes"], ["Remove Fix the flaky test from board"]]);
});
