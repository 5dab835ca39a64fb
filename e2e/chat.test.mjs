// A chat as a person uses it, in the real program: a project's session pane,
// a message typed into the composer and sent with Enter; the real claude
// (offline, against the loopback model server) answers, the answer reaches
// the session, Stop ends a waiting turn and keeps a queued follow-up paused
// until it is resumed, and the chat is back after a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { closeForgetting, showComposerControl, E2E_WORK, invokeIn, KEY, openProgram, openWithWorkspace, programPids, shot, sql, waitFor, waitTurnsStored } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const skip = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;

const work = E2E_WORK;
const project = path.join(work, "chat-project");
const SESSION = "chat-e2e";
let session;
let fake;

const COMPOSER = `[data-composer="${SESSION}"] [data-composer-input]`;
const READY = [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the session's composer"];

// The fake model: a command to approve when asked to run the check, the side answer to a side
// question, a greeting otherwise.
let toolCalls = 0;
const sideAsked = ({ messages = [] }) => contentTexts(messages.at(-1)?.content).join("\n").includes("Answer the side conversation directly.");
function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (sideAsked({ messages })) return { id: "msg_chat_side", deltas: ["The tests", " are in tests/."] };
  if (last.includes("<tool_result>")) return { id: "msg_chat_done", deltas: ["The command", " ran."] };
  // Each request gets its own tool call id, as a real model gives.
  if (last.includes("Run the toast check")) return { id: "msg_chat_toast", tool: { id: `toolu_chat_${++toolCalls}`, name: "Bash", input: { command: "touch toast-marker", description: "Leave a toast marker" } } };
  if (last.includes("Run the check")) return { id: "msg_chat_tool", tool: { id: `toolu_chat_${++toolCalls}`, name: "Bash", input: { command: "touch chat-marker", description: "Leave a marker" } } };
  return { id: "msg_chat_hello", deltas: ["Hello", " from", " the fake model."] };
}

async function restart(until = READY) {
  await waitTurnsStored([SESSION]);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  session = await openProgram(until, { scriptMs: 60000 });
}

const chat = () => session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [SESSION]);
// Where the composer sits in its pane: the gaps from its middle to the pane's middle and from its foot to the pane's foot.
const composerPlace = () =>
  session.execute(`
    const slot = document.querySelector('[data-chat-slot="${SESSION}"]').getBoundingClientRect();
    const box = document.querySelector('[data-composer="${SESSION}"]').getBoundingClientRect();
    return { fromMiddle: Math.abs((box.top + box.bottom) / 2 - (slot.top + slot.bottom) / 2), fromFoot: slot.bottom - box.bottom, height: slot.height };`);
const composerText = () => session.execute(`return document.querySelector(arguments[0]).value`, [COMPOSER]);

async function type(text) {
  await session.click(COMPOSER);
  await session.typeKeys(text);
}

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort, toolless: (q) => (sideAsked(q) ? answerFor(q) : undefined) });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.mkdirSync(path.join(project, "docs"), { recursive: true });
  fs.writeFileSync(path.join(project, "docs", "notes guide.md"), "# Guide\n");
  // The project's workspace: one tab with a new Claude Code chat.
  const snapshot = {
    tabs: [{ kind: "session", id: "tab-chat", layout: { type: "leaf", id: SESSION }, focusedId: SESSION, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: SESSION, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "" }],
    activeTabId: "tab-chat",
    projectCwd: project,
  };
  session = await openWithWorkspace(snapshot, READY);
});

after(async () => {
  if (session) {
    // The later tests start the program on the same data: leave them no
    // workspace, chat or running turn of this one to restore.
    await closeForgetting(session, [SESSION]);
  }
  if (fake) await fake.close();
});

test("a message typed and sent with Enter is answered by the real claude and kept after a restart", { skip }, async () => {
  // The new chat greets in the middle of the pane until its first message.
  const heading = await session.execute(`return document.querySelector('[data-chat-pane="${SESSION}"] [data-empty-chat] h2')?.textContent`);
  assert.equal(heading, "What should we work on in chat-project?");
  // The workspace bar starts with the session's project, which its picker can change.
  await showComposerControl(session, `[data-composer="${SESSION}"]`, "[data-composer-project]");
  assert.match(await session.execute(`return document.querySelector('[data-composer="${SESSION}"] [data-composer-project] button')?.getAttribute("aria-label")`), /^Project \S*\/chat-project$/);
  const centred = await composerPlace();
  assert.ok(centred.fromMiddle < 40 && centred.fromFoot > centred.height / 4, JSON.stringify(centred));
  await type("Say hello.");
  await shot("chat-typed");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => {
    const place = await composerPlace();
    return place.fromFoot < 1 && !(await session.execute(`return !!document.querySelector('[data-empty-chat]')`));
  }, { what: "the composer at the foot of the pane" });
  const answered = await waitFor(
    async () => {
      const s = await chat();
      return s && !s.busy && s.lastText === "Hello from the fake model." ? s : undefined;
    },
    { timeoutMs: 60000, what: "the answer in the session" },
  );
  assert.equal(answered.lastText, "Hello from the fake model.");
  assert.equal(await composerText(), "");
  assert.ok(fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Say hello.")));
  await shot("chat-answered");
  const title = await session.execute(`return document.querySelector('[data-title-tab-id="tab-chat"]')?.textContent ?? ""`);
  assert.match(title, /Say hello\./);

  // The answer is in the stored chat before the program is ended.
  await waitFor(() => sql(`SELECT count(*) FROM sessions WHERE id = '${SESSION}' AND blocks_json LIKE '%Hello from the fake model.%'`) === "1", { what: "the answer stored" });
  await restart();
  const back = await waitFor(async () => ((await chat())?.lastText === "Hello from the fake model." ? chat() : undefined), { what: "the chat after a restart" });
  if (back.busy) {
    const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0])`, [SESSION]);
    assert.fail(`the chat came back busy: ${JSON.stringify(blocks.slice(-4).map((b) => ({ role: b.role, text: b.text, notice: b.notice })))}`);
  }
});

test("Stop ends a turn waiting for approval; the queued follow-up waits paused until resumed", { skip }, async () => {
  await type("Run the check.");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await session.execute(`return window.__orvexWorkspace.state().sessions[0].busy`)) === true, { what: "the turn to start" });
  // The tool asks before running its command; the turn waits for the answer.
  await waitFor(() => fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Run the check")), { timeoutMs: 60000, what: "the model asked" });
  await session.execute(`localStorage.setItem("orvex.followUpBehavior", "queue"); window.dispatchEvent(new Event("orvex:follow-up-behavior-change"));`);
  await type("Say hello again.");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-composer="${SESSION}"] [data-queued-message]')`), { what: "the queued row" });
  // While the turn runs the project's mascot runs along the composer.
  await waitFor(() => session.execute(`return !!document.querySelector('[data-composer="${SESSION}"] [data-composer-runner] svg')`), { what: "the mascot on the composer" });
  await shot("chat-queued");
  await session.click(`[data-composer="${SESSION}"] [data-composer-stop]`);
  await waitFor(async () => !(await chat()).busy, { what: "the turn to stop" });
  await waitFor(() => session.execute(`return !!document.querySelector('[data-queue-hold]')`), { what: "the paused queue" });
  assert.ok(!fs.existsSync(path.join(project, "chat-marker")), "the command ran without approval");
  await shot("chat-paused");
  await session.click(`[data-queue-hold] button`);
  // Resuming sends "Continue from where you left off." first, then the queued message.
  await waitFor(() => fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Say hello again.")), { timeoutMs: 90000, what: "the queued message sent" });
  assert.ok(fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Continue from where you left off.")));
  await waitFor(async () => {
    const s = await chat();
    return !s.busy && s.lastText === "Hello from the fake model.";
  }, { timeoutMs: 60000, what: "the follow-up answered" });
});

test("a mention whose label is not its path reaches the agent with the footer naming the file", { skip }, async () => {
  await waitFor(async () => !(await chat()).busy, { what: "an idle chat" });
  await type("Read @docs/notes-guide.md please.");
  await session.typeKeys(KEY.enter);
  const sentText = () => fake.requests.map((q) => contentTexts(q.messages?.at(-1)?.content).join("")).find((t) => t.includes("Read @docs/notes-guide.md please."));
  const sent = await waitFor(sentText, { timeoutMs: 60000, what: "the prompt sent" });
  assert.ok(sent.includes("Read @docs/notes-guide.md please.\n\n---\nReferenced with @ above:\n- @docs/notes-guide.md → docs/notes guide.md"), sent);
  await waitFor(async () => !(await chat()).busy, { timeoutMs: 60000, what: "the answer" });
});

test("'Allow once' lets the waiting command run and the turn finish", { skip }, async () => {
  await waitFor(async () => !(await chat()).busy, { what: "an idle chat" });
  await type("Run the check.");
  await session.typeKeys(KEY.enter);
  const allow = `[data-chat-pane="${SESSION}"] [data-approval-buttons] button`;
  await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 60000, what: "the approval's buttons" });
  await shot("chat-approval");
  // The new turn's card: the stopped turn's card takes no answer any more.
  await session.execute(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
  await waitFor(() => fs.existsSync(path.join(project, "chat-marker")), { timeoutMs: 60000, what: "the command to run" });
  await waitFor(async () => {
    const s = await chat();
    return !s.busy && s.lastText === "The command ran.";
  }, { timeoutMs: 60000, what: "the turn finished after the command" });
  // The command line as Claude Code recorded it in its own transcript.
  const call = `toolu_chat_${toolCalls}`;
  const { providerSessionId } = await chat();
  assert.deepEqual(await invokeIn(session, "claude_shell_commands", { providerSessionId, providerAccountId: "default", toolIds: [call, "toolu_not_there"] }), {
    ok: true,
    value: { [call]: "touch chat-marker" },
  });
});

test("'/btw' asks the real claude a side question about the finished turn", { skip }, async () => {
  await type("/btw Where are the tests?");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-side-question-sheet="${SESSION}"]')`), { what: "the side-question sheet" });
  const answer = await waitFor(
    () => session.execute(`return document.querySelector('[data-side-question-sheet] [data-chat-message-role="assistant"]')?.textContent ?? ""`).then((t) => (t.includes("The tests are in tests/.") ? t : undefined)),
    { timeoutMs: 60000, what: "the side answer" },
  );
  assert.match(answer, /The tests are in tests\/\./);
  // The question went out as the side prompt, with the turn's transcript; the chat itself did not change.
  const asked = fake.requests.map((q) => contentTexts(q.messages?.at(-1)?.content).join("")).find((t) => t.includes("Answer the side conversation directly."));
  assert.ok(asked?.includes("Where are the tests?"), asked);
  // The snapshot writes the turn's command as a tool with its status.
  assert.match(asked, /^Tool: .+$/m);
  assert.match(asked, /^Status: \w+$/m);
  assert.equal((await chat()).lastText, "The command ran.");
  await shot("chat-side-answer");
  await session.click('[aria-label="Back to the conversation"]');
  await waitFor(() => session.execute(`return !document.querySelector('[data-side-question-sheet]')`), { what: "the sheet closed" });
});

test("choosing btw in the command picker asks the side question at once, the sheet opening with its burst", { skip }, async () => {
  await waitFor(async () => !(await chat()).busy, { what: "an idle chat" });
  await type(" Which files changed?");
  await session.typeKeys("\uE011/bt");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-command-picker] [data-command="btw"]')`), { what: "the btw row" });
  await session.typeKeys("\uE004");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-side-question-sheet="${SESSION}"]')`), { what: "the side-question sheet" });
  assert.equal(await session.execute(`return !!document.querySelector('.btw-overlay .btw-burst')`), true, "no burst over the sheet's composer");
  await shot("chat-side-question-burst");
  await waitFor(
    () => session.execute(`return [...document.querySelectorAll('[data-side-question-sheet] [data-chat-message-role="user"]')].some((e) => e.textContent.includes("Which files changed?"))`),
    { timeoutMs: 60000, what: "the question in the sheet" },
  );
  assert.equal(await composerText(), "");
  await session.click('[aria-label="Back to the conversation"]');
  await waitFor(() => session.execute(`return !document.querySelector('[data-side-question-sheet]')`), { what: "the sheet closed" });
});

test("an approval of a session out of view shows a toast that focuses it and decides it", { skip }, async () => {
  await waitFor(async () => !(await chat()).busy, { what: "an idle chat" });
  await type("Run the toast check.");
  await session.typeKeys(KEY.enter);
  const inline = `[data-chat-pane="${SESSION}"] [data-approval-buttons] button`;
  await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [inline]), { timeoutMs: 60000, what: "the approval's buttons" });
  // In view: no toast. A split moves the focus to a new pane, and the waiting chat gets its toast.
  assert.equal(await session.execute(`return document.querySelectorAll('[data-approval-toast]').length`), 0);
  await session.execute(`window.__orvexWorkspace.split("right")`);
  const toast = await waitFor(
    () => session.execute(`
      const t = document.querySelector('[data-approval-toast]');
      return t && { kind: t.dataset.approvalToast, label: t.querySelector('.approval-toast-label').textContent, agent: t.querySelector('.toast-detail').textContent, heading: t.querySelector('.approval-toast-kind').textContent, buttons: [...t.querySelectorAll('button')].map((b) => b.textContent) };`),
    { what: "the approval toast" },
  );
  assert.equal(toast.kind, "approval");
  assert.equal(toast.heading, "Approval");
  assert.equal(toast.agent, "Claude Code");
  assert.match(toast.label, /toast-marker|toast marker/i);
  assert.deepEqual(toast.buttons.slice(0, 1).concat(toast.buttons.slice(-1)), ["Allow once", "Deny"]);
  // The split and the toast settle before the picture.
  await waitFor(() => session.execute(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`), { what: "the animations to end" });
  await shot("chat-approval-toast");
  // A click on the card focuses the session, which is in view again: the toast goes.
  await session.click("[data-approval-toast] .approval-toast-label");
  await waitFor(async () => (await session.execute(`return window.__orvexWorkspace.state().focusedId`)) === SESSION, { what: "the session focused" });
  await waitFor(() => session.execute(`return !document.querySelector('[data-approval-toast]')`), { what: "the toast gone" });
  // Out of view again, "Allow once" on the toast lets the command run.
  await session.execute(`window.__orvexWorkspace.split("right")`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-approval-toast] button')`), { what: "the toast back" });
  await session.execute(`[...document.querySelectorAll('[data-approval-toast] button')].find((b) => b.textContent === "Allow once").click()`);
  await waitFor(() => fs.existsSync(path.join(project, "toast-marker")), { timeoutMs: 60000, what: "the command to run" });
  await waitFor(() => session.execute(`return !document.querySelector('[data-approval-toast]')`), { what: "the decided toast gone" });
  await waitFor(async () => !(await chat()).busy, { timeoutMs: 60000, what: "the turn finished" });
});
