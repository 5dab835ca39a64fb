// A stored chat whose answer holds links that do not decode as %-escapes
// ("100%ok", a cut UTF-8 escape) opens from the sidebar and shows its
// transcript: the links render, and no view falls back to its failure card.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, closeProgram, E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "markdown-links-project");
const [recorded] = JSON.parse(fs.readFileSync(new URL("../ui/src/chat/testing/replayed-sessions.json", import.meta.url), "utf8"));
const ID = "markdown-links-0001";
const BLANK = "markdown-links-blank-0001";
const ANSWER = "See [report](coverage/100%ok.html) and [notes](a%E0%A4.md) for the figures.";
const record = {
  ...recorded,
  id: ID,
  title: "Malformed links",
  cwd: project,
  blocks: recorded.blocks.map((b) => (b.role === "assistant" ? { ...b, text: ANSWER } : b)),
};
let session;

// The next start finds the stored chat only once this program has gone.
async function stop() {
  await closeProgram(session);
  session = null;
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openProgram(PAGE_LOADED);
  const saved = await invokeIn(session, "session_upsert", { session: record });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await stop();
  await storeWorkspace(blankChatWorkspace(BLANK, project));
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(
    [`!!document.querySelector('[data-session-card="${ID}"]') && !document.getElementById('boot-splash')`, "the stored chat in the sidebar"],
    { scriptMs: 60000 },
  );
});

after(async () => {
  if (session) await stop();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id IN ('${ID}', '${BLANK}')`);
});

test("a stored chat with undecodable link targets opens and shows its transcript", async () => {
  await session.click(`[data-session-card="${ID}"] [data-session-select]`);
  const pane = `[data-chat-pane="${ID}"]`;
  await waitFor(() => session.execute(`return !!document.querySelector('${pane} [data-chat-message-role="assistant"] a')`), { what: "the answer's links" });
  const seen = await session.execute(`
    const answer = document.querySelector('${pane} [data-chat-message-role="assistant"]');
    return {
      text: answer.textContent,
      links: [...answer.querySelectorAll('a')].map((a) => a.textContent),
      failed: document.querySelectorAll('[data-view-failed]').length,
      window: !!document.querySelector('[data-workspace-root]'),
    };`);
  assert.equal(seen.text, "See report and notes for the figures.");
  assert.deepEqual(seen.links, ["report", "notes"]);
  assert.equal(seen.failed, 0);
  assert.equal(seen.window, true);
  await shot("markdown-links-transcript");
});
