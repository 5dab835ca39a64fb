// Committing what a chat changed, in the real program over a real git
// project: the chat's recorded turn lists its file on the card, Commit
// opens the chat's changes with its repository's commit panel, and the
// commit there makes the recorded change kept (the card goes).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, closeForgetting, E2E_WORK, invokeIn, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "commit-project");
const SESSION = "session-commit-e2e";
const CARD = `[data-session-review="${SESSION}"]`;
const PANEL = `[data-session-commit="${SESSION}"]`;
let session;

const git = (...args) => execFileSync("git", ["-C", project, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", ...args], { encoding: "utf8" });
const present = (selector) => session.execute(`return !!document.querySelector(arguments[0])`, [selector]);
const call = async (name, args) => {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
};

before(async () => {
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  // The program commits as the repository's own user.
  git("config", "user.name", "e2e");
  git("config", "user.email", "e2e@example.com");
  fs.writeFileSync(path.join(project, "README.md"), "# Commit\n");
  git("add", ".");
  git("commit", "-q", "-m", "start");
  session = await openWithWorkspace(
    blankChatWorkspace(SESSION, project, { runtimeMode: "full-access", title: "Notes" }),
    [`!!document.querySelector('[data-composer="${SESSION}"]') && !document.getElementById('boot-splash')`, "the chat"],
  );
});

after(async () => {
  if (session) await closeForgetting(session, [SESSION]);
});

test("a recorded turn's file is committed from the chat's changes, and the card goes", async () => {
  // A turn as the turn driver records it: opened, one edit prepared and captured, closed.
  const notes = path.join(project, "notes.md");
  await call("session_checkpoint_begin_turn", { sessionId: SESSION, cwd: project, turnId: "turn-1" });
  await call("session_checkpoint_prepare", { sessionId: SESSION, cwd: project, paths: [notes] });
  fs.writeFileSync(notes, "one\ntwo\n");
  await call("session_checkpoint_capture", { sessionId: SESSION, cwd: project, paths: [notes] });
  await call("session_checkpoint_finish_turn", { sessionId: SESSION, cwd: project, turnId: "turn-1" });
  // The card shows under the latest turn of a chat that has one.
  await session.execute(
    `const root = window.__orvexWorkspace.root; root.store.set({ sessions: root.store.get().sessions.map((s) => (s.id === arguments[0] ? { ...s, blocks: [{ id: "u1", role: "user", text: "Write the notes" }, { id: "a1", role: "assistant", text: "Done." }] } : s)) }); window.dispatchEvent(new CustomEvent("orvex-review-changed", { detail: arguments[0] }));`,
    [SESSION],
  );
  await waitFor(async () => (await session.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, [`${CARD} [data-review-count]`])) === "Changed 1 file", { what: "the card" });

  await session.execute(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === "Commit").click()`, [`${CARD} button`]);
  await waitFor(() => present(`${PANEL} [data-changed-file="notes.md"]`), { timeoutMs: 15000, what: "the repository's commit panel" });
  await waitFor(() => session.execute(`return document.activeElement === document.querySelector(arguments[0])`, [`${PANEL} textarea`]), { what: "the commit field focused" });
  assert.equal(await session.execute(`return document.querySelector(arguments[0]).disabled`, [`${PANEL} [data-commit-button]`]), true);
  await session.click(`${PANEL} [aria-label="Stage All Changes"]`);
  await waitFor(() => present(`${PANEL} [data-change-group="staged"] [data-changed-file="notes.md"]`), { what: "the file staged" });
  await session.click(`${PANEL} textarea`);
  await session.typeKeys("Add the notes");
  await new Promise((r) => setTimeout(r, 300));
  await shot("session-commit-panel");
  // Beside a narrow chat, each pane's card stays inside its own share of the grid, however wide its content would like to be.
  const spill = await session.execute(`return [...document.querySelectorAll("[data-workspace-tab][data-active] [data-pane-id]")].map((w) => {
    const outer = w.getBoundingClientRect(), inner = w.querySelector("[data-pane-content]").getBoundingClientRect();
    return Math.round(Math.max(0, outer.left - inner.left, inner.right - outer.right));
  })`);
  assert.deepEqual(spill, [0, 0]);
  await session.click(`${PANEL} [data-commit-button]`);
  await waitFor(() => git("log", "--format=%s", "-1").trim() === "Add the notes", { timeoutMs: 15000, what: "the commit" });
  assert.equal(git("status", "--porcelain"), "");
  const status = await call("session_checkpoint_status", { sessionId: SESSION, cwd: project });
  assert.deepEqual(status.files, []);
  await waitFor(async () => !(await present(CARD)), { what: "the card to go" });
  await waitFor(() => session.execute(`return document.querySelector(arguments[0])?.textContent.includes("Committed") || !document.querySelector(arguments[0])`, [PANEL]), { what: "the panel's note" });
  await shot("session-commit-done");
});
