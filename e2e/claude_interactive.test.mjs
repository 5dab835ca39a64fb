// An interactive Claude chat as a person uses it, in the real program: the
// real claude runs in its own terminal (offline, against the loopback model
// server); the first message goes to it on its command line, the next one is
// typed into its prompt, a command waits for the approval the chat answers,
// and the native terminal opens from the model picker.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, closeForgetting, E2E_WORK, invokeIn, KEY, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { answerClaudeFirstRun, gitFolder, interactiveChat, plainAnswer } from "./interactive_chat.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const home = process.env.ORVEX_E2E_HOME;
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const skip = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort || !home ? "no model port" : false;

const project = path.join(E2E_WORK, "interactive-project");
const SESSION = "interactive-e2e";
const { composer: COMPOSER, chat, sent, send, circumstances, nativeScreen, answered } = interactiveChat(() => session, SESSION, () => fake);
const READY = [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the session's composer"];
let session;
let fake;
let restoreConfig;

let toolCalls = 0;
function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (last.includes("<tool_result>") || messages.at(-1)?.content?.some?.((c) => c?.type === "tool_result")) return { id: "msg_int_done", deltas: ["The command", " ran."] };
  if (last.includes("Run the check")) return { id: "msg_int_tool", tool: { id: `toolu_int_${++toolCalls}`, name: "Bash", input: { command: "touch interactive-marker", description: "Leave a marker" } } };
  if (last.includes("park me")) return { id: "msg_int_park", deltas: ["Parked", " soon."] };
  return plainAnswer(last, messages.length, "int");
}

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  gitFolder(project);
  restoreConfig = answerClaudeFirstRun(home);
  const config = path.join(home, ".claude.json");
  // A lock folder beside the file, as a Claude killed while writing it leaves it: the chat's
  // start still trusts the folder (the tool takes such a lock over too, but only after its
  // trust question is on the screen).
  const lock = `${config}.lock`;
  fs.mkdirSync(lock, { recursive: true });
  const old = new Date(Date.now() - 60_000);
  fs.utimesSync(lock, old, old);
  const snapshot = blankChatWorkspace(SESSION, project, { modelSettings: { claudeExecution: "interactive" } });
  session = await openWithWorkspace(snapshot, READY);
});

after(async () => {
  if (session) {
    await closeForgetting(session, [SESSION]);
  }
  if (fake) await fake.close();
  restoreConfig?.();
});

test("the first message starts the native claude with it and its reply streams into the chat", { skip }, async () => {
  await send("hello world");
  await answered("Hello from the fake model.");
  assert.ok(sent("hello world"));
  // The folder was trusted for the native CLI before it started.
  const config = JSON.parse(fs.readFileSync(path.join(home, ".claude.json"), "utf8"));
  assert.equal(config.projects?.[fs.realpathSync(project)]?.hasTrustDialogAccepted ?? config.projects?.[project]?.hasTrustDialogAccepted, true);
  assert.doesNotMatch(await nativeScreen(), /Trust this folder\?/, "Claude asked nothing about the folder");
  await shot("interactive-first-answer");
});

test("a one-word message is typed into the native prompt and answered", { skip }, async () => {
  await send("again");
  await answered("Typed and answered.");
  assert.ok(sent("again"));
});

test("a reload stops the chat's native claude, and the next message starts it again", { skip }, async () => {
  const terminalRunning = async () => (await invokeIn(session, "pty_status", { id: `claude-interactive:${SESSION}` })).ok;
  assert.ok(await terminalRunning());
  // The reload comes after this script has answered; a check made while the page is being
  // replaced may get no answer, so each check has a short time of its own.
  await session.execute("window.__beforeReload = true; setTimeout(() => location.reload(), 50)");
  await waitFor(async () => (await session.execute(`return !window.__beforeReload && ${READY[0]}`, [], 3000).catch(() => false)) === true, { what: "the reloaded page", timeoutMs: 40000 });
  // The page that started the terminal is gone, so the core's terminal went with it.
  await waitFor(async () => !(await terminalRunning()), { what: "the native claude stopped by the unload" });
  await send("after the reload");
  await answered("Typed and answered.");
  assert.ok(sent("after the reload"));
  assert.ok(await terminalRunning());
});

test("a command waits for the approval the chat answers", { skip }, async () => {
  await send("Run the check please");
  const allow = `[data-chat-pane="${SESSION}"] [data-approval-buttons] button`;
  await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 90000, what: "the approval's buttons" });
  await new Promise((resolve) => setTimeout(resolve, 500));
  await shot("interactive-approval");
  await session.execute(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
  await waitFor(() => fs.existsSync(path.join(project, "interactive-marker")), { timeoutMs: 60000, what: "the command to run" });
  await answered("The command ran.");
});

test("a pasted picture is saved for the conversation and named in the typed message", { skip }, async () => {
  const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  await session.execute(
    `const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
     const data = new DataTransfer();
     data.items.add(new File([bytes], "", { type: "image/png" }));
     document.querySelector(arguments[0]).dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    [COMPOSER, png],
  );
  await waitFor(() => session.execute(`return !!document.querySelector('[data-composer="${SESSION}"] [data-composer-attachments] .attachment-chip[data-kind="image"]')`), { what: "the picture's chip" });
  await send("describe the picture");
  await answered("Typed and answered.");
  const asked = fake.requests.map((q) => contentTexts(q.messages?.at(-1)?.content).join("")).find((t) => t.includes("describe the picture"));
  const named = /Read these attached files using your tools:\n"[^"]*": "([^"]+interactive-attachments[^"]+\.png)"/.exec(asked ?? "");
  assert.ok(named, asked);
  assert.ok(fs.existsSync(named[1]), named[1]);
});

test("the model picker opens the native terminal with the same conversation", { skip }, async () => {
  await session.click(`[data-composer="${SESSION}"] [data-model-picker-trigger]`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-picker-execution-action]')`), { what: "the native terminal action" });
  const label = await session.execute(`return document.querySelector('[data-picker-execution-action]').textContent.trim()`);
  assert.equal(label, "Open native terminal");
  await session.click("[data-picker-execution-action]");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-interactive-terminal-panel] .xterm-screen')`), { what: "the native terminal panel" });
  const state = await session.execute(`return document.querySelector('[data-interactive-state]').textContent`);
  assert.equal(state, "Chat has input");
  await waitFor(() => session.execute(`return document.querySelector('[data-interactive-terminal-panel] .xterm-rows')?.textContent.includes("The command ran.")`), { timeoutMs: 20000, what: "the conversation in the native terminal" });
  await shot("interactive-native-terminal");
  await session.click('[data-interactive-terminal-panel] [aria-label="Close"]');
  await waitFor(() => session.execute(`return !document.querySelector('[data-interactive-terminal-panel]')`), { what: "the panel closed" });
});

test("the terminal is used and returned, and after a stop the diagnostics stay to copy", { skip }, async () => {
  const panel = "[data-interactive-terminal-panel]";
  const button = (label) => session.execute(`[...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent.trim() === arguments[1]).click()`, [panel, label]);
  const openFromPicker = async (label) => {
    await session.click(`[data-composer="${SESSION}"] [data-model-picker-trigger]`);
    await waitFor(() => session.execute(`return document.querySelector('[data-picker-execution-action]')?.textContent.trim() === arguments[0]`, [label]), { what: `"${label}"` });
    await session.click("[data-picker-execution-action]");
    await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [panel]), { what: "the panel" });
  };
  const state = () => session.execute(`return document.querySelector('[data-interactive-state]').textContent`);

  await openFromPicker("Open native terminal");
  await button("Use terminal");
  await waitFor(async () => (await state()) === "Terminal has input", { what: "the terminal taken over" });
  // The return needs Claude's empty prompt to have settled; a person clicks again after the refusal line.
  await waitFor(async () => {
    if (!(await session.execute(`return !!document.querySelector(arguments[0])`, [panel]))) return true;
    await button("Return to chat");
    await new Promise((resolve) => setTimeout(resolve, 300));
    return false;
  }, { what: "the panel closed on return" });

  await openFromPicker("Open native terminal");
  await button("Stop Claude");
  await waitFor(() => session.execute(`return !document.querySelector(arguments[0])`, [panel]), { what: "the panel closed on stop" });
  await openFromPicker("View startup diagnostics");
  const title = await session.execute(`return document.querySelector(arguments[0] + " h2").textContent`, [panel]);
  assert.equal(title, "Claude startup diagnostics");
  assert.equal(await state(), "Process stopped");
  await button("Copy diagnostics");
  await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0] + " button")].some((b) => b.textContent.trim() === "Copied")`, [panel]), { what: "Copied" });
  await shot("interactive-diagnostics");
  await session.typeKeys(KEY.escape);
  await waitFor(() => session.execute(`return !document.querySelector(arguments[0])`, [panel]), { what: "Escape closed the stopped panel" });
});

test("an idle claude of a version that can be parked is stopped by park", { skip }, async (t) => {
  // Claude Code reports itself as the parkable version; everything else is the real CLI.
  const wrapper = path.join(E2E_WORK, "claude-2.1.301");
  fs.writeFileSync(wrapper, `#!/bin/sh\nif [ "$1" = "--version" ]; then echo "2.1.301 (Claude Code)"; exit 0; fi\nexec "${claude}" "$@"\n`, { mode: 0o755 });
  const id = "interactive-park-e2e";
  const call = async (name, args) => {
    const r = await invokeIn(session, name, args);
    assert.ok(r.ok, `${name}: ${JSON.stringify(r.error)}`);
    return r.value;
  };
  const input = { sessionId: id, nativeId: "5b0e8c7a-3f1d-4e2a-9b6c-7d8e9f0a1b2c", resume: false, fast: false, cwd: project, binary: wrapper, model: "sonnet", permissionMode: "default", trustFolder: true, prompt: { submissionId: "park-1", text: "park me now" } };
  await call("claude_interactive_start", { input });
  // On a failure the CLI is stopped here rather than left to the program's exit.
  t.after(() => invokeIn(session, "claude_interactive_stop", { sessionId: id }));
  const terminalRunning = async () => (await invokeIn(session, "pty_status", { id: `claude-interactive:${id}` })).ok;
  // The CLI's own processes, found by the conversation id on their command line.
  const cliPids = () =>
    fs.readdirSync("/proc").filter((pid) => {
      try {
        return /^\d+$/.test(pid) && fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0").includes(input.nativeId);
      } catch {
        return false;
      }
    });
  const cliRunning = () => cliPids().length > 0;
  // A child (a git or shell the CLI runs on its own) means it is not idle yet.
  const cliHasChildren = () =>
    cliPids().some((pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "latin1").trim() !== "";
      } catch {
        return false;
      }
    });
  assert.ok(await terminalRunning());
  assert.ok(cliRunning());
  let after = 0;
  let stopped = false;
  let lines = 0;
  // Read everything the turn brings until the CLI has answered and gone quiet.
  await waitFor(async () => {
    const reply = await call("claude_interactive_poll", { sessionId: id, after });
    after = reply.sequence;
    lines += reply.lines.length;
    stopped ||= reply.events.some((e) => e.hook_event_name === "Stop");
    return stopped && lines > 0 && !reply.more && reply.phase === "ready" && reply.lines.length === 0 && !cliHasChildren();
  }, { timeoutMs: 90000, what: "the answered turn" });
  assert.ok(sent("park me now"));
  assert.equal(await call("claude_interactive_park", { sessionId: id, after, minutes: 0, explicitIdleStop: true }), true);
  assert.equal(await terminalRunning(), false);
  await waitFor(() => !cliRunning(), { what: "the parked CLI to end" });
  const gone = await invokeIn(session, "claude_interactive_poll", { sessionId: id, after });
  assert.equal(gone.ok, false);
  assert.equal(await call("claude_interactive_stop", { sessionId: id }), null);
});
