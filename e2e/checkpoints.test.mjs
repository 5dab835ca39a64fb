// A turn's changes as a person reviews them, in the real program: the real
// claude (offline, against the loopback model server) writes files in a git
// project, the card under the turn lists them, Review opens the session's
// changes with each file's diff, and Undo puts the folder back as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, closeForgetting, E2E_WORK, KEY, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const skip = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;

const project = path.join(E2E_WORK, "checkpoint-project");
const SESSION = "checkpoint-e2e";
const COMPOSER = `[data-composer="${SESSION}"] [data-composer-input]`;
const CARD = `[data-session-review="${SESSION}"]`;
const FILES = ["notes/alpha.md", "notes/beta.md", "notes/gamma.md", "notes/delta.md"];
let session;
let fake;

// The fake model writes the four files one tool call at a time, then says it is done.
function answerFor({ messages = [] }) {
  const results = messages.flatMap((m) => (Array.isArray(m.content) ? m.content : [])).filter((c) => c?.type === "tool_result").length;
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (!last.includes("Write the notes") && !last.includes("<tool_result>") && results === 0) return { id: "msg_cp_hello", deltas: ["Hello."] };
  if (results < FILES.length) {
    const name = FILES[results];
    const lines = Array.from({ length: results + 2 }, (_, i) => `line ${i + 1} of ${name}`).join("\n");
    return { id: `msg_cp_write_${results}`, tool: { id: `toolu_cp_${results}`, name: "Write", input: { file_path: path.join(project, name), content: `${lines}\n` } } };
  }
  return { id: "msg_cp_done", deltas: ["The notes", " are written."] };
}

const chat = () => session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [SESSION]);
const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, [selector]);
const clickText = (selector, label) =>
  session.execute(`const b = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent.trim() === arguments[1]); if (!b) return false; b.click(); return true;`, [selector, label]);

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "README.md"), "# Checkpoints\n");
  execFileSync("git", ["-C", project, "add", "."]);
  execFileSync("git", ["-C", project, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", "commit", "-q", "-m", "start"]);
  session = await openWithWorkspace(
    blankChatWorkspace(SESSION, project, { runtimeMode: "full-access" }),
    [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the composer"],
  );
});

after(async () => {
  if (session) {
    await closeForgetting(session, [SESSION, ...(await session.execute(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`).catch(() => []))]);
  }
  if (fake) await fake.close();
});

test("the real claude's edits show on the turn's card, open in the session changes, and Undo takes them back", { skip }, async () => {
  await session.click(COMPOSER);
  await session.typeKeys("Write the notes.");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => {
    const s = await chat();
    return s && !s.busy && s.lastText === "The notes are written.";
  }, { timeoutMs: 90000, what: "the turn to finish" });
  for (const name of FILES) assert.ok(fs.existsSync(path.join(project, name)), name);

  await waitFor(async () => (await text(`${CARD} [data-review-count]`)) === "Changed 4 files", { timeoutMs: 15000, what: "the review card" });
  const header = await text(`${CARD} .session-review-header`);
  assert.match(header, /\+14/);
  assert.equal(await session.execute(`return document.querySelectorAll(arguments[0]).length`, [`${CARD} .session-review-row`]), 3);
  assert.ok(await clickText(`${CARD} button`, "Show 1 more file"));
  await shot("checkpoints-card");

  assert.ok(await clickText(`${CARD} button`, "Review"));
  // Diff lines draw their spaces as no-break spaces.
  await waitFor(() => session.execute(`return document.body.textContent.replaceAll("\\u00a0", " ").includes("line 5 of notes/delta.md")`), { timeoutMs: 15000, what: "the session changes with their diffs" });
  await shot("checkpoints-changes");

  assert.ok(await clickText(`${CARD} button`, "Undo"));
  await waitFor(() => FILES.every((name) => !fs.existsSync(path.join(project, name))), { timeoutMs: 15000, what: "the files undone" });
  await waitFor(() => session.execute(`return !document.querySelector(arguments[0])`, [CARD]), { what: "the card to go" });
  assert.equal(execFileSync("git", ["-C", project, "status", "--porcelain"], { encoding: "utf8" }), "");
  await shot("checkpoints-undone");
});

const worktrees = () =>
  execFileSync("git", ["-C", project, "worktree", "list", "--porcelain"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => l.startsWith("branch "))
    .map((l) => l.slice("branch refs/heads/".length));

test("the working-copy switcher creates a worktree of exactly the typed branch and selects it", { skip }, async () => {
  const switcher = `[data-working-copy-switcher="${project}"]`;
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [switcher]), { what: "the switcher" });
  await session.click(switcher);
  const search = '[aria-label="Search or create a worktree..."]';
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [search]), { what: "the working copies" });
  await session.click(search);
  await session.typeKeys("feature/typed");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-create-worktree]')`), { what: "the create row" });
  await new Promise((r) => setTimeout(r, 300));
  await shot("worktrees-create");
  await session.typeKeys(KEY.enter);
  await waitFor(() => worktrees().includes("feature/typed"), { timeoutMs: 15000, what: "the worktree made" });
  await waitFor(async () => (await text(`${switcher} .working-copy-label`)) === "feature/typed", { what: "the new worktree selected" });
  await session.click(switcher);
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-working-copy]').length === 2`), { what: "both working copies listed" });
  await new Promise((r) => setTimeout(r, 300));
  await shot("worktrees-list");
  // Back to the project folder.
  await session.execute(`document.querySelector('[data-working-copy="${project}"]').click()`);
  await waitFor(async () => (await text(`${switcher} .working-copy-label`)) === "main", { what: "the project folder selected" });
});

test("a new chat in worktree mode gets its own worktree at the first turn, renamed to the agent's suggestion", { skip }, async () => {
  const id = await session.execute(`
    const root = window.__orvexWorkspace.root;
    const tabId = root.sessions.newSessionInFolder(arguments[0], arguments[0]);
    root.tabs.activateTab(tabId);
    const s = root.store.get();
    const sid = s.tabs.find((t) => t.id === tabId).focusedId;
    root.store.set({ sessions: s.sessions.map((x) => (x.id === sid ? { ...x, workspaceMode: "worktree", runtimeMode: "full-access" } : x)) });
    return sid;`, [project]);
  const composer = `[data-composer="${id}"] [data-composer-input]`;
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [composer]), { what: "the new chat's composer" });
  await session.click(composer);
  await session.typeKeys("Say hello.");
  await session.typeKeys(KEY.enter);
  const worked = await waitFor(async () => {
    const s = await session.execute(`return window.__orvexWorkspace.root.store.get().sessions.find((x) => x.id === arguments[0])`, [id]);
    return s && !s.busy && s.worktreeCwd && s.branch === "ox/ok" ? s : undefined;
  }, { timeoutMs: 90000, what: "the turn in its renamed worktree" });
  assert.ok(worked.worktreeCwd !== project && fs.existsSync(worked.worktreeCwd), worked.worktreeCwd);
  assert.equal(worked.workspaceMode, undefined);
  assert.ok(worktrees().includes("ox/ok"), worktrees().join());
  await shot("worktrees-first-turn");
});

test("the settings' worktrees page deletes a worktree through its dialog, keeping the branch", { skip }, async () => {
  await session.execute(`window.__orvexWorkspace.root.views.openSettings({ section: "worktrees" })`);
  const row = `[data-worktree-row$="feature/typed"], [data-worktree-row*="feature-typed"]`;
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-worktree-row]').length === 2`), { timeoutMs: 15000, what: "the two worktree rows" });
  const rows = await text("#project-worktrees, [data-settings-view]");
  assert.match(rows, /Current branch: feature\/typed/);
  assert.match(rows, /Current branch: ox\/ok/);
  await new Promise((r) => setTimeout(r, 250));
  await shot("worktrees-settings");
  const typedPath = await session.execute(`return [...document.querySelectorAll('[data-worktree-row]')].find((r) => r.textContent.includes("feature/typed")).getAttribute("data-worktree-row")`);
  assert.ok(typedPath, row);
  await session.execute(`[...document.querySelector('[data-worktree-row="' + arguments[0] + '"]').querySelectorAll("button")].find((b) => b.textContent.trim() === "Delete").click()`, [typedPath]);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-confirm-delete-worktree]')`), { what: "the delete dialog" });
  const dialog = await text('[role="dialog"][aria-label="Delete worktree?"]');
  assert.match(dialog, /This permanently deletes the working copy and everything inside it\./);
  assert.match(dialog, /The feature\/typed branch and its commits are kept\./);
  await new Promise((r) => setTimeout(r, 250));
  await shot("worktrees-delete-dialog");
  await session.click("[data-confirm-delete-worktree]");
  await waitFor(() => !fs.existsSync(typedPath), { timeoutMs: 15000, what: "the worktree folder removed" });
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-worktree-row]').length === 1`), { what: "one row left" });
  assert.ok(execFileSync("git", ["-C", project, "branch", "--list", "feature/typed"], { encoding: "utf8" }).includes("feature/typed"));
  await session.execute(`window.__orvexWorkspace.root.views.closeSettings()`);
});
