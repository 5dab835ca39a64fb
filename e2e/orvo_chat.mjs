// The program opened on a project's blank chat, with an orvo named Ada whose
// chat session is stored in its home folder as the program stores it, on the
// roster with the project as its own.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, invokeIn, openWithWorkspace } from "./webdriver.mjs";

// An orvo's chat session `id` titled `title` with these blocks, stored as the
// program stores it (Claude, in the test home).
export async function storeOrvoChat(session, { id, title, blocks }) {
  const stored = await invokeIn(session, "orvo_session_upsert", {
    session: { id, cwd: path.join(E2E_WORK, "home"), harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "auto", title, blocks },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  assert.equal(stored.ok, true, JSON.stringify(stored));
}

// Where the program keeps its orvos' folders (an orvo's habits.json among them).
export const ORVOS_DIR = path.join(E2E_WORK, "data", "com.orvex.desktop", "orvos");

export async function openWithOrvoChat({ projectChat, project, orvo, chat, home, blocks = [{ id: "u0", role: "user", text: "Hi" }, { id: "a0", role: "assistant", text: "Hello." }] }) {
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(home, { recursive: true });
  const session = await openWithWorkspace(
    blankChatWorkspace(projectChat, project),
    ["!!document.querySelector('[data-project-rail]') && !document.getElementById('boot-splash')", "the rail"],
  );
  assert.ok((await invokeIn(session, "orvo_load", { orvo, legacyProject: null })).ok);
  const saved = await invokeIn(session, "session_upsert", {
    session: { id: chat, cwd: home, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "auto", title: "Ada", blocks },
  });
  assert.ok(saved.ok, JSON.stringify(saved.error));
  await session.execute(
    "localStorage.setItem('orvex:orvo-roster', JSON.stringify([{ id: arguments[0], name: 'Ada', mascot: 'cat', sessionId: arguments[1], projects: [arguments[2]] }])); window.dispatchEvent(new Event('orvex:orvos-changed'))",
    [orvo, chat, project],
  );
  return session;
}
