// A finished turn's footer and plan card in the real program, on a stored
// chat: "Continue in a new chat" opens the new chat beside it with its
// context card in the composer, "Ask in sidechat" opens a side chat beside
// it, and the plan card's Build sends the build turn. The continued chat
// keeps its card across a restart. Screenshots are kept for a person to look
// at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { answerNativeDialog, E2E_WORK, invokeIn, KEY, nativeDialogs, openProgram, openStoredChat, programPids, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "actions-project");
const ID = "actions-e2e";
let session;
const made = [];

const shot = (name) => screenshot(name, 1500);
const PANE = `[data-chat-pane="${ID}"]`;
const FOOTER = `${PANE} [data-transcript-turn="u1"] [data-turn-actions]`;
const READY = [`!!document.querySelector('${PANE} [data-turn-actions]') && !document.getElementById('boot-splash')`, "the chat's turn footer"];

const t0 = Date.parse("2026-12-20T10:00:00Z");
const record = {
  id: ID,
  cwd: project,
  harness: "claude",
  model: "claude:claude-sonnet-4-6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "claude · Rework the login",
  blocks: [
    { id: "u1", role: "user", text: "Plan the login rework", startedAt: t0, durationMs: 42_000, turnModel: { harness: "claude", id: "claude:claude-sonnet-4-6", name: "Sonnet 4.6" } },
    { id: "p1", role: "plan", text: "# Rework the login\n\nMove the session check into one middleware.\nCompare passwords in constant time.", plan: { status: "ready" } },
    { id: "a1", role: "assistant", text: "The plan is ready; build it when you like." },
  ],
};

// The chat panes of the active tab, left to right, with what their composers show.
const panes = () =>
  session.execute(`
    return [...document.querySelectorAll('[data-workspace-tab][data-active] [data-chat-pane]')].map((p) => ({
      id: p.dataset.chatPane,
      card: document.querySelector('[data-composer="' + p.dataset.chatPane + '"] [data-handoff-card]')?.textContent ?? null,
      focused: !!p.closest('[data-focused]') || document.activeElement?.closest?.('[data-composer]')?.dataset.composer === p.dataset.chatPane,
    }));`);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openStoredChat(record, READY, { prepare: (first) => first.execute(`localStorage.setItem("orvex.continueMode", "1")`) });
});

after(async () => {
  if (!session) return;
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 }).catch(() => undefined);
  const ids = [ID, ...made].map((id) => `'${id}'`).join(", ");
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id IN (${ids})`);
});

test("the plan opens in a pane, read rendered or as its markdown, with its Build button", async () => {
  await session.execute(`document.querySelector('${PANE} [data-plan-card="p1"] [aria-label="Open plan in pane"]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-plan-view="p1"]')`), { what: "the plan view" });
  const view = '[data-plan-view="p1"]';
  assert.match(await session.execute(`return document.querySelector('${view}').textContent`), /Rework the login.*Move the session check/);
  assert.equal(await session.execute(`return document.querySelector('${view} [data-plan-view-build]').textContent.trim()`), "Build");
  await session.execute(`[...document.querySelectorAll('${view} [role="tab"]')].find((t) => t.textContent === 'Markdown').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('${view} textarea[aria-label="Plan markdown"]')`), { what: "the plan's markdown" });
  assert.match(await session.execute(`return document.querySelector('${view} textarea').value`), /^# Rework the login\n/);
  await shot("actions-plan-view");
});

test("Continue in a new chat opens the chat beside this one with its context card", async () => {
  await session.execute(`document.querySelector('${FOOTER} [aria-label="Continue in a new chat"]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-continue-panel]')`), { what: "the continue panel" });
  await shot("actions-continue-panel");
  await session.execute(`[...document.querySelectorAll('[data-continue-panel] button')].find((b) => b.textContent.trim() === 'Continue').click()`);
  await waitFor(async () => (await panes()).length === 2, { what: "the continued chat beside the source" });
  let [source, next] = await panes();
  made.push(next.id);
  assert.equal(source.id, ID);
  // Without a conversation to fork, the new chat gets a context card; "Use quick card"
  // stops the helper that writes one and takes the card built from the chat itself.
  await session.execute(`[...document.querySelectorAll('[data-composer="${next.id}"] [data-handoff-card] button')].find((b) => b.textContent.trim() === 'Use quick card')?.click()`);
  await waitFor(async () => /Context ready/.test((await panes())[1].card ?? ""), { what: "the context card ready" });
  [source, next] = await panes();
  assert.match(next.card, /^Continue · Claude Code → Claude Code/);
  assert.match(next.card, /Plan the login rework/);
  assert.match(next.card, /Context ready · ~\d+ tokens · Quick card/);
  const placeholder = await session.execute(`return document.querySelector('[data-composer="${next.id}"] textarea')?.placeholder`);
  assert.equal(placeholder, "Add context, or send to continue…");
  await shot("actions-continued-chat");
});

test("Ask in sidechat opens a side chat beside the source", async () => {
  await session.execute(`document.querySelector('${FOOTER} [aria-label="Ask in sidechat"]').click()`);
  await waitFor(async () => (await panes()).length === 3, { what: "the side chat" });
  const ids = (await panes()).map((p) => p.id);
  const side = ids.find((id) => id !== ID && !made.includes(id));
  made.push(side);
  // The side chat sits right of its source, its title naming it.
  assert.equal(ids.indexOf(side), ids.indexOf(ID) + 1);
  const title = await session.execute(`return [...document.querySelectorAll('[data-title-tab-id]')].map((t) => t.textContent).join(" | ")`);
  await shot("actions-sidechat");
  assert.ok(title.length > 0);
});

test("the plan card's Build sends the build turn; stopped, the plan can be built again", async () => {
  const build = `${PANE} [data-plan-card="p1"] [data-plan-build]`;
  await session.execute(`document.querySelector('${build}').click()`);
  await waitFor(
    () => session.execute(`return [...document.querySelectorAll('${PANE} [data-transcript-turn]')].some((t) => t.textContent.includes('Build approved plan'))`),
    { what: "the build turn" },
  );
  // While the turn runs (or once it failed: no model answers here) the card tells; Stop gives the plan back.
  await waitFor(() => session.execute(`return ['Building…', 'Build'].includes(document.querySelector('${build}')?.textContent.trim())`), { what: "the card's build state" });
  await shot("actions-plan-build");
  await session.execute(`document.querySelector('[data-composer="${ID}"] [data-composer-stop]')?.click()`);
  await waitFor(() => session.execute(`const b = document.querySelector('${build}'); return b?.textContent.trim() === 'Build' && !b.disabled`), { what: "the plan ready again", timeoutMs: 30000 });
});

test("the continued chat still holds its card after a restart", async () => {
  const continued = made[0];
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  session = await openProgram([`!!document.querySelector('[data-composer="${continued}"] [data-handoff-card]') && !document.getElementById('boot-splash')`, "the continued chat's card"]);
  const card = await session.execute(`return document.querySelector('[data-composer="${continued}"] [data-handoff-card]').textContent`);
  assert.match(card, /^Continue · Claude Code → Claude Code.*Plan the login rework/);
  await shot("actions-restarted");
});

test("a CodeRabbit review opens as a chat of its own, and its numbered fix button sends a finding to the agent", async () => {
  const review = {
    repo: "acme/app",
    prNumber: 42,
    decision: "CHANGES_REQUESTED",
    issues: [{ id: "t1", title: "src/auth/login.ts:7 — Null check missing", body: "`user` may be null here.", path: "src/auth/login.ts", line: 7, url: "https://github.com/acme/app/pull/42#r1" }],
    resolvedSkipped: 1,
    summaryBody: "One small issue.",
    truncated: false,
  };
  const opened = await session.execute(`return window.__orvexTurns.openCodeRabbitReview({ number: 42, title: "Rework the login", projectPath: arguments[0] }, arguments[1])`, [project, review]);
  assert.equal(opened, true);
  const pane = `[data-workspace-tab][data-active] [data-chat-pane]`;
  await waitFor(() => session.execute(`return !!document.querySelector('${pane} [data-review-findings]')`), { what: "the review chat" });
  const id = await session.execute(`return document.querySelector('${pane}').dataset.chatPane`);
  made.push(id);
  const shown = await session.execute(`return document.querySelector('${pane}').textContent`);
  assert.match(shown, /Pull the CodeRabbit review for acme\/app#42\./);
  assert.match(shown, /CodeRabbit review — acme\/app#42/);
  assert.match(shown, /Review decision: CHANGES_REQUESTED\. 1 unresolved thread \(1 resolved skipped\)\./);
  await shot("actions-coderabbit");
  await session.execute(`document.querySelector('${pane} [aria-label="Fix issue 1: src/auth/login.ts:7 — Null check missing"]').click()`);
  await waitFor(
    () => session.execute(`return [...document.querySelectorAll('${pane} [data-transcript-turn]')].some((t) => t.textContent.includes('Fix this CodeRabbit issue from acme/app#42:'))`),
    { what: "the fix sent as the next message" },
  );
  await shot("actions-coderabbit-fix");
});

test("a usage-limited Claude chat whose history cannot be copied keeps its account and limit when the user keeps it", async () => {
  const id = "actions-limited";
  made.push(id);
  // A conversation the second account's folder cannot be given: no record of it exists.
  const limited = { ...record, id, title: "claude · Limited", providerSessionId: "7d1c0a52-0000-4000-8000-00000000a11c", blocks: record.blocks.slice(0, 1) };
  const saved = await invokeIn(session, "session_upsert", { session: limited });
  assert.ok(saved.ok, JSON.stringify(saved.error));
  await session.execute(`localStorage.setItem("orvex.providerAccounts.v1", JSON.stringify({ claude: [{ id: "work", provider: "claude", label: "Work" }] }));
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.providerAccounts.v1" }))`);
  await session.execute("return window.__orvexWorkspace.root.sessions.openSession(arguments[0])", [id]);
  await waitFor(() => session.execute("return window.__orvexWorkspace.limitChat(arguments[0], {})", [id]), { what: "the chat open and limited" });
  const composer = `[data-composer="${id}"]`;
  const button = `[...document.querySelectorAll('${composer} button')].find((b) => b.textContent.trim() === 'Continue on Work')`;
  await waitFor(() => session.execute(`return !!${button}`), { what: "the usage-limit notice with the other account" });
  await session.execute(`${button}.click()`);
  const title = "^History could not be copied$";
  await waitFor(() => nativeDialogs(title).length === 1, { what: "the history question", timeoutMs: 30000 });
  await shot("actions-history-not-copied");
  // Escape is the dialog's "Keep current account".
  await answerNativeDialog("Escape", title);
  const chat = (await session.execute("return window.__orvexWorkspace.state()")).sessions.find((x) => x.id === id);
  assert.deepEqual([chat.providerAccountId ?? "default", chat.providerSessionId], ["default", limited.providerSessionId]);
  assert.equal(await session.execute(`return !!${button}`), true, "the usage limit went away");
});

test("an empty chat's idle arcade plays by itself, and a click plays it with the keyboard until Escape", async () => {
  const id = await session.execute("return window.__orvexWorkspace.root.sessions.newSessionForProject(arguments[0], { newTab: true })", [project]);
  made.push(id);
  const arcade = `[data-chat-pane="${id}"] [data-idle-arcade-slot] [data-idle-arcade]`;
  await waitFor(() => session.execute(`return !!document.querySelector('${arcade} canvas')?.width`), { what: "the idle arcade" });
  // The demo draws: the canvas holds lit cells.
  const lit = () =>
    session.execute(`const c = document.querySelector('${arcade} canvas'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 120) n++; return n;`);
  await waitFor(async () => (await lit()) > 0, { what: "the demo drawn" });
  assert.equal(await session.execute(`return document.querySelector('${arcade}').getBoundingClientRect().height`), 192);
  await shot("actions-idle-arcade");
  await session.click(`${arcade} canvas`);
  // Play covers the pane's body, its composer included.
  const body = `[data-chat-slot="${id}"]`;
  const playing = `${body} [data-idle-arcade][data-playing="true"]`;
  await waitFor(() => session.execute(`return !!document.querySelector('${playing}')`), { what: "play" });
  const hud = await session.execute(`return document.querySelector('${playing} [data-arcade-hud]').innerText.replace(/\\s+/g, ' ').trim()`);
  const game = await session.execute(`return document.querySelector('${playing}').dataset.idleArcade`);
  assert.match(hud, game === "pacman" ? /^score 0 ••• low mid hard ×$/ : /^score 0 low mid hard ×$/);
  assert.equal(await session.execute(`return document.activeElement === document.querySelector('${playing}')`), true, "play did not take the keyboard");
  const cover = await session.execute(`const a = document.querySelector('${playing}').getBoundingClientRect(); const p = document.querySelector('${body}').getBoundingClientRect();
    return [Math.round(a.top - p.top), Math.round(a.height - p.height)]`);
  assert.deepEqual(cover, [0, 0]);
  await session.typeKeys("\uE013\uE013\uE014");
  await new Promise((r) => setTimeout(r, 800));
  await shot("actions-idle-arcade-play");
  await session.typeKeys(KEY.escape);
  await waitFor(() => session.execute(`return document.querySelector('${arcade}')?.dataset.playing === 'false'`), { what: "the demo again" });
});
