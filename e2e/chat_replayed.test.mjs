// Sessions made from the recorded output of the real claude, codex and
// opencode tools (replayed through their adapters and the transcript reducer
// into ui/src/chat/testing/replayed-sessions.json, which a unit test keeps
// equal to a fresh replay) are saved with session_upsert, opened one after
// another from the sidebar and rendered. A screenshot of each pane is kept.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "replayed-project");
const recorded = JSON.parse(fs.readFileSync(new URL("../ui/src/chat/testing/replayed-sessions.json", import.meta.url), "utf8"));
const sessions = recorded.map((s) => ({ ...s, cwd: project }));
const BLANK = "replayed-blank-0001";
const SIDEBAR = [`!!document.querySelector('[data-session-card="${sessions[0].id}"]') && !document.getElementById('boot-splash')`, "the replayed chats in the sidebar"];
let session;

async function closeProgram() {
  await session.close();
  session = null;
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openProgram(PAGE_LOADED);
  for (const record of sessions) {
    const saved = await invokeIn(session, "session_upsert", { session: record });
    assert.equal(saved.ok, true, JSON.stringify(saved));
  }
  await closeProgram();
  await storeWorkspace(blankChatWorkspace(BLANK, project));
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(SIDEBAR, { scriptMs: 60000 });
});

after(async () => {
  if (session) await closeProgram();
  const ids = [BLANK, ...sessions.map((s) => s.id)].map((id) => `'${id}'`).join(", ");
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id IN (${ids})`);
});

for (const [i, record] of recorded.entries()) {
  test(`the replayed ${record.harness} chat opens from the sidebar and renders its turn`, async () => {
    await session.click(`[data-session-card="${record.id}"] [data-session-select]`);
    const pane = `[data-chat-pane="${record.id}"]`;
    await waitFor(() => session.execute(`return !!document.querySelector('${pane} [data-chat-message-role="assistant"]')`), { what: `the ${record.harness} answer` });
    const seen = await session.execute(`
      const root = document.querySelector('${pane}');
      return {
        prompt: root.querySelector('[data-chat-message-role="user"]')?.textContent,
        answer: root.querySelector('[data-chat-message-role="assistant"]')?.textContent,
        footer: !!root.querySelector('[data-turn-actions]'),
      };`);
    assert.equal(seen.prompt, "Say hello.");
    assert.equal(seen.answer, recorded[i].blocks.find((b) => b.role === "assistant").text);
    assert.equal(seen.footer, true, "the finished turn has its footer");
    await shot(`chat-replayed-${record.harness}`);
  });
}
