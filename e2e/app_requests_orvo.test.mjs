// An orvo's chat driving the app client in the real program: the real codex,
// offline against a loopback model that reads the app brief from its prompt,
// starts two sessions with `orvex app sessions.start`; they run, and once both
// stopped and the orvo's turn ended, one notice goes into its queue and runs
// as its next turn.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, KEY, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const project = path.join(E2E_WORK, "app-requests-orvo-project");
const CHAT = "app-orvo-chat";
const ORVO = "app-orvo";
let session;
let model;

// ---- the loopback model: a script of app calls per request -----------------------------

const textOf = (item) => (typeof item?.content === "string" ? item.content : JSON.stringify(item?.content ?? ""));
const json = (value) => `'${JSON.stringify(value)}'`;

const scripts = {
  "Plan the release": (cmd) => [
    `${cmd} sessions.start --json ${json({ prompt: "Say hello." })} --request-id launch1`,
    `${cmd} tasks.write --json ${json({ title: "Release checklist", body: "- tag\n- publish" })} --request-id task1`,
    `${cmd} notes.write --json ${json({ body: "# Release notes\n\nShip on Friday." })} --request-id note1`,
    `${cmd} whiteboard.draw --json ${json({ name: "Release flow", ops: { add: [{ type: "rectangle", id: "a", x: 0, y: 0, label: "Build" }, { type: "rectangle", id: "b", x: 260, y: 0, label: "Ship" }, { type: "arrow", from: "a", to: "b" }] } })} --request-id wb1`,
  ],
  "Ask for full access": (cmd) => [`${cmd} sessions.start --json ${json({ prompt: "Say hello.", runtimeMode: "full-access" })} --request-id fa1`],
  "Start two checks": (cmd) => [
    `${cmd} sessions.start --json ${json({ prompt: "Say hello." })} --request-id check1`,
    `${cmd} sessions.start --json ${json({ prompt: "Say hello again." })} --request-id check2`,
  ],
};
const finals = { "Plan the release": "Release planned.", "Ask for full access": "The user kept Full access off.", "Start two checks": "Started both checks." };

function answer({ input = [] }) {
  const items = Array.isArray(input) ? input : [];
  const lastUser = items.findLastIndex((i) => i.role === "user");
  const asked = textOf(items[lastUser]);
  if (asked.includes("Orvex completion notification: ")) return { deltas: ["Both checks", " finished."] };
  const name = Object.keys(scripts).find((k) => asked.includes(k));
  if (!name) return { deltas: ["Hello", " from", " the fake Codex model."] };
  const cmd = /Run `([^`]+?) --help`/.exec(JSON.stringify(items).replaceAll('\\"', '"'))?.[1];
  // A request without the brief (the chat's title) gets the request's own words.
  if (!cmd) return { deltas: [name] };
  const done = items.slice(lastUser).filter((i) => i.type === "function_call_output").length;
  const plan = scripts[name](cmd);
  return done < plan.length ? { call: { name: "exec_command", arguments: { cmd: plan[done] } } } : { deltas: [finals[name]] };
}

// ---- the program ------------------------------------------------------------------------

const page = (script, args = []) => session.execute(script, args);
const state = (id) => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]) ?? null`, [id]);
const blocks = (id) => page(`return window.__orvexWorkspace.blocks(arguments[0])`, [id]);
const field = (id) => `[data-agent-chat-composer="${id}"] [data-composer-input]`;

async function send(id, text) {
  await session.click(field(id));
  await session.typeKeys(text);
  await session.typeKeys(KEY.enter);
}

const answered = (id, text, timeoutMs = 90000) =>
  waitFor(
    async () => {
      const s = await state(id);
      return s && !s.busy && s.lastText === text ? s : undefined;
    },
    { timeoutMs, what: `${id}'s answer "${text}"` },
  );

before(async () => {
  if (skip) return;
  model = await startFakeResponses(answer);
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${project.replaceAll("'", "''")}' OR id = '${CHAT}'`);
  }
  await model?.close();
});

test("an orvo's two started sessions report back once, in one notice run as its next turn", { skip }, async () => {
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Nova", mascot: "invader", color: "#3b82f6", projects: [arguments[2]] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT, project],
  );
  const stored = await invokeIn(session, "orvo_session_upsert", {
    session: { id: CHAT, cwd: path.join(E2E_WORK, "home"), harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Nova", blocks: [] },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  assert.equal(stored.ok, true, JSON.stringify(stored));
  await waitFor(() => page(`return !!document.querySelector('[data-orvo-row="${ORVO}"]')`), { what: "the orvo on the rail" });
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [field(CHAT)]), { what: "the orvo's composer", timeoutMs: 30000 });
  await send(CHAT, "Start two checks");
  await answered(`app-${CHAT}-check1`, "Hello from the fake Codex model.", 40000).catch(async (e) => {
    const tools = (await blocks(CHAT)).filter((b) => b.role === "tool" || b.role === "assistant").map((b) => [b.role, b.tool?.title ?? b.text, String(b.tool?.detail ?? "").slice(0, 300)]);
    throw new Error(`${e.message}\n${JSON.stringify(tools, null, 1)}\n${JSON.stringify(await state(`app-${CHAT}-check1`))?.slice(0, 600)}`);
  });
  await answered(`app-${CHAT}-check2`, "Hello from the fake Codex model.");
  await answered(CHAT, "Both checks finished.", 120000);
  const chat = await blocks(CHAT);
  const notices = chat.filter((b) => b.role === "user" && b.orvoSessionCompletion);
  assert.equal(notices.length, 1, JSON.stringify(chat.map((b) => [b.role, b.text?.slice(0, 40)])));
  assert.equal(notices[0].orvoSessionCompletion.title, "2 session results");
  assert.ok(notices[0].text.startsWith("Orvex completion notification: "));
  // The sessions it started stay in the sidebar under it, not in tabs.
  const launched = chat.find((b) => b.role === "user" && Array.isArray(b.orvoSpawnedSessions))?.orvoSpawnedSessions ?? [];
  assert.deepEqual(launched.map((l) => l.sessionId).sort(), [`app-${CHAT}-check1`, `app-${CHAT}-check2`]);
  await shot("app-requests-orvo-notice", 500);
});
