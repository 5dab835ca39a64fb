// A desktop notification of an approval, as the user meets it: the real
// claude (offline, against the loopback model server) asks to run a command
// in a chat that lost the focus while the model was answering; dunst gets the
// toast, whose text says what waits ("Approve: " and the tool's title), while
// the notification center keeps the session's finished-turn text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startNotificationServer } from "./notification_server.mjs";
import { closeForgetting, E2E_WORK, KEY, NO_CLAUDE, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const project = path.join(E2E_WORK, "toasts-project");
const SESSION = "agent-toasts-e2e";
const COMPOSER = `[data-composer="${SESSION}"] [data-composer-input]`;
const READY = [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the session's composer"];
const skip = NO_CLAUDE;

let session;
let fake;
let dunst;
let release;
const held = new Promise((r) => (release = r));
const page = (script, args = []) => session.execute(script, args);

// The command to approve comes once the test lets it go; a greeting otherwise.
function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (last.includes("<tool_result>")) return { id: "msg_toast_done", deltas: ["Nothing", " ran."] };
  if (last.includes("Tidy the build folder")) return { id: "msg_toast_tool", heldUntil: held, tool: { id: "toolu_toast_1", name: "Bash", input: { command: "rm -rf build-output", description: "Remove the build output" } } };
  return { id: "msg_toast_hello", deltas: ["Hello", " from", " the fake model."] };
}

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  dunst = await startNotificationServer();
  const snapshot = {
    tabs: [{ kind: "session", id: "tab-toasts", layout: { type: "leaf", id: SESSION }, focusedId: SESSION, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: SESSION, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Tidy up" }],
    activeTabId: "tab-toasts",
    projectCwd: project,
  };
  session = await openWithWorkspace(snapshot, READY, { forgetInFlight: true });
  await page(`localStorage.setItem("orvex.notifications", "1"); localStorage.removeItem("orvex.notificationCenter.v1"); localStorage.removeItem("orvex.projectNotifications.v1")`);
});

after(async () => {
  release?.();
  if (session) await closeForgetting(session, [SESSION]);
  if (fake) await fake.close();
  dunst?.stop();
});

const notifyCalls = () => dunst.log().split("method call").filter((c) => c.includes("member=Notify") && c.includes(`"show:${SESSION}"`));

test("an approval in a chat out of focus is a desktop toast saying what it approves", { skip }, async () => {
  await session.click(COMPOSER);
  await session.typeKeys("Tidy the build folder.");
  await session.typeKeys(KEY.enter);
  await waitFor(() => fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Tidy the build folder")), { what: "the request at the model", timeoutMs: 60000 });
  // The focus moves to a new pane while the model is still answering.
  await page(`window.__orvexWorkspace.split("right")`);
  await waitFor(async () => (await page(`return window.__orvexWorkspace.state().focusedId`)) !== SESSION, { what: "the focus on the new pane" });
  release();
  const call = await waitFor(() => notifyCalls()[0], { what: "the approval's desktop toast", timeoutMs: 60000 });
  assert.ok(call.includes('string "Orvex-Desktop · toasts-project"'), call);
  const subtitle = /string "(Approve: [^"]*)"/.exec(call)?.[1];
  assert.ok(subtitle, call);
  assert.match(subtitle, /build/i);
  assert.ok([...subtitle].length <= 240, subtitle);
  // The center keeps the session's item with its finished-turn text, not the approval's.
  const item = await page(`return JSON.parse(localStorage.getItem("orvex.notificationCenter.v1") ?? "[]").find((i) => i.id === arguments[0] + ":finished") ?? null`, [SESSION]);
  assert.ok(item, "the session's center item");
  assert.doesNotMatch(item.body, /^Approve: /);
  await shot("agent-approval-toast", 300);
  // Denied, the turn ends.
  await page(`const b = [...document.querySelectorAll('[data-approval-buttons] button, [data-approval-toast] button')].find((x) => x.textContent.trim() === "Deny"); b?.click();`);
});
