// An orvo's habit as a paired phone reads it, in the real program: the habit
// runs in a session of its own (the real claude, offline against the loopback
// model server), posts into the orvo's real chat, and the phone test peer
// reads that conversation over the real link: the post is a turn of its own
// with the habit's name on its header, started, stamped and completed at the
// habit's time, with a footer. It is never the live turn: while the orvo
// answers a message the phone sent, that message's turn is live, and a habit
// that finishes meanwhile posts after the answer. A message the phone queues
// behind the orvo's turn cannot be sent ahead from the phone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { AGENT_MODEL_PORT, closeForgetting, E2E_WORK, invokeIn, NO_CLAUDE, shot, waitFor } from "./webdriver.mjs";
import { openWithOrvoChat, ORVOS_DIR } from "./orvo_chat.mjs";
import { asker, connectPhone, forgetPhone, pairPhone, stopPeers } from "./phone_peer.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const skip = NO_CLAUDE;

const project = path.join(E2E_WORK, "phone-habits-project");
const orvoHome = path.join(E2E_WORK, "phone-habits-orvo");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-habits-"));
const ORVO = "phonehabitorvo";
const CONVERSATION = `orvo:${ORVO}`;
const CHAT = "phone-habits-chat";
const REPORTS = { "Check deploys": "The deploy of 4.2 went out.", "Watch the inbox": "Two new invitations arrived." };
const QUESTION = "What is on today?";
const ANSWER = "Two meetings today.";
// The third test: the phone's message on which the orvo asks a question back, and the message the phone queues behind it.
const LATER = "Plan tomorrow for me.";
const LATER_ANSWER = "Tomorrow starts early.";
const QUEUED = "Remind me at noon.";
const QUEUED_ANSWER = "I will remind you at noon.";
const habitsFile = path.join(ORVOS_DIR, ORVO, "habits.json");
const THREE_HOURS = 3 * 3_600_000;

let session;
let fake;
let phone;
let ask;
let deviceId;
// The orvo's answer to the phone's question waits for this.
let release = () => {};
const answerHeld = new Promise((r) => (release = r));

const lastUserText = (q) => contentTexts(q.messages?.at(-1)?.content).join("\n");
// A habit run reports at once; the orvo's answer to the phone waits for the test.
function answerFor(q) {
  const last = lastUserText(q);
  if (last.includes("<habit_run>")) {
    const name = Object.keys(REPORTS).find((n) => last.includes(`Habit: ${n}\n`));
    return { id: "msg_habit_report", deltas: [REPORTS[name] ?? "NOTHING_TO_REPORT"] };
  }
  if (last.includes(QUESTION)) return { id: "msg_orvo_answer", deltas: [ANSWER], heldUntil: answerHeld };
  if (last.includes(QUEUED)) return { id: "msg_orvo_queued", deltas: [QUEUED_ANSWER] };
  if (contentTexts(q.messages?.findLast((m) => m.role === "user" && !JSON.stringify(m.content).includes("tool_result"))?.content).join("\n").includes(LATER)) {
    if (!JSON.stringify(q.messages.at(-1)?.content ?? "").includes("tool_result")) {
      const questions = [{ question: "Early or late?", header: "Start", options: [{ label: "Early", description: "8:00" }, { label: "Late", description: "10:00" }], multiSelect: false }];
      return { id: "msg_orvo_ask", tool: { id: "toolu_orvo_ask", name: "AskUserQuestion", input: { questions } } };
    }
    return { id: "msg_orvo_later", deltas: [LATER_ANSWER] };
  }
  return { id: "msg_other", deltas: ["ok"] };
}

const page = (script, args = []) => session.execute(script, args);

// Makes `name` due a minute ago and asks the window's scheduler to check now:
// the post, once it is stored with the orvo's chat (whichever window ran it).
async function runHabitNow(id, name) {
  const due = Date.now() - 60_000;
  const schedule = { scheduleKind: "daily", time: "09:00", minute: 0, dayOfWeek: 1 };
  fs.writeFileSync(habitsFile, JSON.stringify([{ id, name, instructions: `Do ${name}.`, schedule, enabled: true, createdAt: due, nextRunAt: due, runs: [] }], null, 2));
  await page("window.dispatchEvent(new Event('orvex:orvo-habits-check-now'))");
}
const storedPost = (id, what) =>
  waitFor(
    async () => {
      const got = await invokeIn(session, "orvo_session_page", { sessionId: CHAT });
      return (got.value?.blocks ?? []).find((b) => b.orvoHabit?.id === id);
    },
    { timeoutMs: 90000, what },
  );

const items = (turn) => turn.items;
const headerOf = (turn) => items(turn).find((i) => i.type === "header");
const turnWith = (view, text) => view.turns.find((t) => items(t).some((i) => i.type === "text" && i.text === text));

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: AGENT_MODEL_PORT });
  // The orvo and its chat, its one exchange three hours ago.
  const earlier = Date.now() - THREE_HOURS;
  session = await openWithOrvoChat({
    projectChat: "phone-habits-project-chat",
    project,
    orvo: ORVO,
    chat: CHAT,
    home: orvoHome,
    blocks: [
      { id: "u0", role: "user", text: "Hi", startedAt: earlier, durationMs: 2000 },
      { id: "a0", role: "assistant", text: "Hello." },
    ],
  });
  const paired = await pairPhone(session, work, "Habit phone");
  deviceId = paired.deviceId;
  phone = await connectPhone(work, paired.port);
  ask = asker(phone);
});

after(async () => {
  release();
  stopPeers();
  if (session) {
    await forgetPhone(session, deviceId);
    await page("localStorage.removeItem('orvex:orvo-roster'); localStorage.removeItem('orvex.followUpBehavior')").catch(() => undefined);
    await closeForgetting(session, ["phone-habits-project-chat", CHAT]);
  }
  fs.rmSync(path.join(ORVOS_DIR, ORVO), { recursive: true, force: true });
  fs.rmSync(work, { recursive: true, force: true });
  if (fake) await fake.close();
});

test("a habit's post reads on the phone as a turn of its own, named after the habit, at the habit's time, with a footer", { skip }, async () => {
  await waitFor(
    async () => {
      const listed = await ask("workspace.list", {});
      return listed.ok && listed.result.orvos?.some((o) => o.id === ORVO);
    },
    { what: "the orvo in the phone's list", timeoutMs: 20000 },
  );

  await runHabitNow("habit-deploys", "Check deploys");
  const post = await storedPost("habit-deploys", "the habit's post stored with the orvo's chat");
  assert.equal(post.text, REPORTS["Check deploys"]);
  const at = post.orvoHabit.at;

  const read = await waitFor(
    async () => {
      const r = await ask("conversation.read", { conversationId: CONVERSATION });
      return r.ok && turnWith(r.result, post.text) ? r.result : null;
    },
    { what: "the habit's post on the phone" },
  );
  // The earlier exchange, then the post as a turn of its own.
  assert.deepEqual(read.turns.map((t) => t.id), ["u0", post.id]);
  const turn = turnWith(read, post.text);
  assert.deepEqual(items(turn).map((i) => i.type), ["header", "text"]);
  assert.deepEqual(
    (({ live, label, harness, model, startedAt }) => ({ live, label, harness, model, startedAt }))(headerOf(turn)),
    { live: false, label: "Check deploys", harness: "Ada", model: "Ada", startedAt: at },
  );
  // Three hours after the exchange before it: stamped at the habit's time.
  assert.deepEqual([turn.stampAt, turn.footer, turn.completedAt, turn.copyText], [at, true, at, post.text]);
  assert.equal(read.busy, false);
});

test("while the orvo answers the phone its message is the live turn; the habits' posts never are, one finishing meanwhile posts after the answer", { skip }, async () => {
  // The window that ran the habit holds the orvo's chat: the phone is served there once its catalog says so.
  await waitFor(
    async () => {
      const listed = await ask("workspace.list", {});
      return listed.ok && listed.result.orvos?.some((o) => o.id === ORVO && o.live);
    },
    { what: "the orvo's chat open in a window", timeoutMs: 20000 },
  );
  // A watch of the orvo's conversation, whole turns in every push.
  const watch = ask.watch("conversation.watch", { conversationId: CONVERSATION, tail: 10 });
  const pushes = () => phone.lines.filter((l) => l.stream === watch && "frame" in l).map((l) => l.frame.result ?? l.frame).slice(1);
  await waitFor(() => pushes().length > 0, { what: "the watch's first push", timeoutMs: 20000 });

  const sent = await ask("conversation.send", { conversationId: CONVERSATION, text: QUESTION }, "send-question");
  assert.equal(sent.ok, true, JSON.stringify(sent));
  await waitFor(() => fake.requests.some((q) => lastUserText(q).includes(QUESTION)), { timeoutMs: 60000, what: "the phone's question at the model" });
  const busy = await waitFor(
    async () => {
      const r = await ask("conversation.read", { conversationId: CONVERSATION });
      return r.ok && r.result.busy ? r.result : null;
    },
    { what: "the orvo busy on the phone" },
  );
  const question = busy.turns.at(-1);
  assert.deepEqual(items(question)[0], { ...items(question)[0], type: "user", text: QUESTION });
  assert.equal(headerOf(question)?.live, true);
  assert.equal(question.footer, undefined);
  const first = turnWith(busy, REPORTS["Check deploys"]);
  assert.deepEqual([headerOf(first).live, first.footer], [false, true]);
  assert.deepEqual(busy.turns.filter((t) => headerOf(t)?.live).map((t) => t.id), [question.id]);

  // A habit finishes while the orvo works; the desktop shows the orvo at work.
  await runHabitNow("habit-inbox", "Watch the inbox");
  await waitFor(() => fake.requests.some((q) => lastUserText(q).includes("Habit: Watch the inbox\n")), { timeoutMs: 60000, what: "the second habit at the model" });
  await page("document.querySelector('[data-orvo-row] .project-row-label').click()");
  // The chat alone, without the overview beside it.
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Ada overview"] [aria-label="Close"]')`), { what: "the overview beside the chat" });
  await page(`document.querySelector('[aria-label="Ada overview"] [aria-label="Close"]').click()`);
  await waitFor(() => page("return document.querySelector('[data-orvo-view]:not([hidden])')?.textContent.includes(arguments[0])", [QUESTION]), {
    what: "the phone's question in the orvo's chat view",
  });
  await shot("phone-habits-orvo-busy", 500);

  release();
  const post = await storedPost("habit-inbox", "the second habit's post stored with the orvo's chat");
  const done = await waitFor(
    async () => {
      const r = await ask("conversation.read", { conversationId: CONVERSATION });
      return r.ok && !r.result.busy && turnWith(r.result, ANSWER) && turnWith(r.result, post.text) ? r.result : null;
    },
    { timeoutMs: 60000, what: "the answer and the second post on the phone" },
  );
  // The post follows the answer as a finished turn of its own.
  assert.equal(done.turns.at(-1).id, post.id);
  assert.ok(done.turns.indexOf(turnWith(done, ANSWER)) < done.turns.length - 1);
  const last = done.turns.at(-1);
  assert.deepEqual(
    (({ live, label, startedAt }) => ({ live, label, startedAt }))(headerOf(last)),
    { live: false, label: "Watch the inbox", startedAt: post.orvoHabit.at },
  );
  assert.deepEqual([last.footer, last.completedAt], [true, post.orvoHabit.at]);
  assert.equal(done.turns.filter((t) => headerOf(t)?.live).length, 0);

  // Every push the watch got showed the habits' posts finished, the question live only while the orvo worked.
  await waitFor(() => pushes().some((u) => (u.turns ?? []).some((t) => t.id === post.id)), { what: "the second post pushed to the watch" });
  const habitTurns = pushes().flatMap((u) => (u.turns ?? []).filter((t) => Object.keys(REPORTS).includes(headerOf(t)?.label)));
  assert.ok(habitTurns.length >= 2, JSON.stringify(pushes()));
  for (const t of habitTurns) assert.deepEqual([headerOf(t).live, t.footer], [false, true], JSON.stringify(t));
  assert.ok(pushes().some((u) => u.busy && (u.turns ?? []).some((t) => t.id === question.id && headerOf(t)?.live)), "the question pushed live");
  await waitFor(() => page("return document.querySelector('[data-orvo-view]:not([hidden])')?.textContent.includes(arguments[0])", [post.text]), {
    what: "the second post in the orvo's chat view",
  });
  await shot("phone-habits-posted", 500);
});

test("a message queued while the orvo waits on its question offers the phone no way to send it ahead: Send now is refused, and it goes once the phone answered", { skip }, async () => {
  // Follow-ups sent while a turn runs wait in the queue (Settings' choice) rather than steering it.
  await page(`localStorage.setItem("orvex.followUpBehavior", "queue")`);
  const sent = await ask("conversation.send", { conversationId: CONVERSATION, text: LATER }, "send-later");
  assert.equal(sent.ok, true, JSON.stringify(sent));
  const asking = await waitFor(
    async () => {
      const r = await ask("conversation.read", { conversationId: CONVERSATION });
      return r.ok && r.result.question ? r.result : null;
    },
    { timeoutMs: 60000, what: "the orvo's question on the phone" },
  );
  // While the orvo waits on the question, the phone's next message waits in the orvo's queue.
  const queuedSend = await ask("conversation.send", { conversationId: CONVERSATION, text: QUEUED }, "send-queued");
  assert.equal(queuedSend.ok, true, JSON.stringify(queuedSend));
  let last;
  const read = await waitFor(
    async () => {
      const r = (last = await ask("conversation.read", { conversationId: CONVERSATION }));
      return r.ok && r.result.queue?.messages?.length === 1 ? r.result : null;
    },
    { what: "the queued message on the phone" },
  ).catch((e) => {
    console.log(JSON.stringify({ queuedSend, busy: last?.result?.busy, queue: last?.result?.queue, question: last?.result?.question }));
    throw e;
  });
  assert.equal(read.queue.steer, null);
  const [message] = read.queue.messages;
  assert.deepEqual([message.label, message.canEdit], [QUEUED, false]);

  const steered = await ask("session.queueSteer", { conversationId: CONVERSATION, messageId: message.id }, "steer-queued");
  assert.deepEqual([steered.ok, steered.error], [false, "This message can't be sent now from the phone"]);
  // Nothing was sent: the message still waits and the model never saw it.
  const after = await ask("conversation.read", { conversationId: CONVERSATION });
  assert.deepEqual(after.result.queue?.messages.map((m) => m.id), [message.id]);
  assert.ok(!fake.requests.some((q) => JSON.stringify(q.messages).includes(QUEUED)), "the queued message reached the model");
  // A message that is gone keeps its own answer.
  const gone = await ask("session.queueSteer", { conversationId: CONVERSATION, messageId: "no-such-message" }, "steer-gone");
  assert.deepEqual([gone.ok, gone.error], [false, "This message was already sent or removed"]);

  // The phone answers the question: the orvo goes on, then the queued message goes, once.
  const [q] = asking.question.questions;
  const early = q.options.find((o) => o.label === "Early");
  const answered = await ask("session.answerQuestion", { conversationId: CONVERSATION, requestId: asking.question.requestId, reply: { kind: "answered", answers: { [q.id]: [early.id] } } }, "answer-question");
  assert.equal(answered.ok, true, JSON.stringify(answered));
  const done = await waitFor(
    async () => {
      const r = await ask("conversation.read", { conversationId: CONVERSATION });
      return r.ok && !r.result.busy && r.result.queue === null && JSON.stringify(r.result.turns).includes(QUEUED_ANSWER) ? r.result : null;
    },
    { timeoutMs: 60000, what: "the queued message answered after the question" },
  );
  assert.ok(JSON.stringify(done.turns).includes(LATER_ANSWER));
  assert.ok(fake.requests.some((r) => JSON.stringify(r.messages).includes("Early")), "the answer reached the model");
  assert.equal(fake.requests.filter((r) => lastUserText(r).includes(QUEUED)).length, 1);
});
