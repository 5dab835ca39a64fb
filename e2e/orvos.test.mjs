// Orvos in the real program: the rail's "Meet Orvos" card creates an orvo
// whose folder the core makes in the data folder and opens its conversation
// over the panes with its settings; the dialog edits the soul on disk (a
// change made meanwhile offers "Keep mine") and the memory through
// MEMORY.md, refusing an entry whose line changed underneath. A message sent
// in the orvo's chat is answered by the real claude (offline, against the
// loopback model server), and the orvo's session never shows as a tab; in
// the inset layout the orvo gets a strip tab of its own and Ctrl+I toggles its view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { KEY, openProgram, shot, sql, waitFor, E2E_WORK, invokeIn } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const noAgent = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;
let fake;

const orvosDir = path.join(E2E_WORK, "data", "com.orvex.desktop", "orvos");
let session;
const page = (script, args = []) => session.execute(script, args);
const has = (css) => page("return !!document.querySelector(arguments[0])", [css]);
const text = (css) => page("const e = document.querySelector(arguments[0]); return e ? (e.value ?? e.textContent) : null", [css]);
const roster = async () => JSON.parse((await page("return localStorage.getItem('orvex:orvo-roster')")) ?? "[]");
const clickText = (selector, label) =>
  page("[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]).click()", [selector, label]);

before(async () => {
  // "Once more." is answered slowly, so its reply ends while another tab is shown.
  // "Thanks!" gets only a reaction.
  const answer = ({ messages = [] }) =>
    JSON.stringify(messages).includes("Thanks!")
      ? { id: "msg_orvo_react", deltas: ["<reaction>", "👍", "</reaction>"] }
      : JSON.stringify(messages).includes("Once more.")
      ? { id: "msg_orvo_again", deltas: ["Here", " again."], holdMs: 3000 }
      : { id: "msg_orvo_hello", deltas: ["Hello", " from", " your orvo."] };
  if (!noAgent) fake = await startFakeAnthropic(answer, { port: modelPort });
  session = await openProgram(["!!document.querySelector('[data-project-rail]')", "the rail"]);
  await page("localStorage.removeItem('orvex:orvo-roster'); window.dispatchEvent(new Event('orvex:orvos-changed'))");
});

after(async () => {
  await page("localStorage.removeItem('orvex:orvo-roster')").catch(() => undefined);
  await session?.close();
  if (fake) await fake.close();
});

test("the Meet Orvos card creates an orvo with its folder and opens its conversation and settings", async () => {
  await waitFor(() => has('[data-project-rail] [aria-label="Meet Orvos"]'), { what: "the Meet Orvos card" });
  assert.match(await text('[aria-label="Meet Orvos"]'), /Agents of your own that work across your projects and run habits on their own\./);
  await shot("orvos-meet");
  await clickText('[aria-label="Meet Orvos"] button', "Create orvo");
  await waitFor(async () => (await roster()).length === 1, { what: "the new orvo" });
  const [orvo] = await roster();
  await waitFor(() => has("[data-orvo-row]"), { what: "the orvo's row" });
  await waitFor(() => page("return [...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('OrvoInvader settings'))"), { what: "the settings dialog" });
  // Its conversation was made in the home folder with mode "auto" and shows over the panes.
  const sessionId = (await roster())[0].sessionId;
  assert.ok(sessionId, "the orvo's chat session");
  await waitFor(() => has(`[data-orvo-view="${sessionId}"]:not([hidden]) [data-orvo-chat-header]`), { what: "the orvo view" });
  // The overview is open beside the chat from the start.
  await waitFor(() => has(`[data-orvo-view="${sessionId}"] .orvo-view-body [aria-label="OrvoInvader overview"][data-inline]`), { what: "the overview beside the chat" });
  // The empty chat greets with what the orvo can see.
  const greeting = await waitFor(() => text(`[data-orvo-view="${sessionId}"] [data-empty-chat-notice]`), { what: "the orvo's greeting" });
  assert.match(greeting, /^OrvoInvader(I can see every session, note and folder in .+\. Ask what’s going on, or hand me work\.|Add the projects I should work on in my settings, or just ask me something\.)$/);
  const chat = await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])", [sessionId]);
  assert.equal(chat.runtimeMode, "auto");
  assert.equal(chat.cwd, process.env.ORVEX_E2E_HOME ?? chat.cwd);
  await waitFor(() => fs.existsSync(path.join(orvosDir, orvo.id, "SOUL.md")), { what: "the default soul on disk" });
  assert.equal(fs.readFileSync(path.join(orvosDir, orvo.id, "MEMORY.md"), "utf8"), "");
  assert.equal(
    fs.readFileSync(path.join(orvosDir, orvo.id, "SOUL.md"), "utf8"),
    "# Soul\n\n## Standing instructions\n- (Add anything it should always keep in mind.)\n",
  );
  // General holds the chat session's model and permission mode.
  await waitFor(() => has("[data-orvo-model-row] button") , { what: "the Model row" });
  assert.match(await text("[data-orvo-permissions-row]"), /Permissions.*Auto/s);
  await shot("orvos-settings-general");
});

test("the soul editor saves on blur and offers Keep mine after a change made meanwhile", async () => {
  const [orvo] = await roster();
  const soul = path.join(orvosDir, orvo.id, "SOUL.md");
  await clickText(".orvo-settings .orvo-settings-tab", "Soul");
  await waitFor(() => has(".orvo-soul-field"), { what: "the soul editor" });
  await session.click(".orvo-soul-field");
  await page("const f = document.querySelector('.orvo-soul-field'); f.setSelectionRange(f.value.length, f.value.length)");
  await session.typeKeys("- Answer briefly." + KEY.enter);
  assert.match(await text(".orvo-soul-field"), /- Answer briefly\.\n$/);
  await session.click(".orvo-settings .orvo-settings-tab[aria-selected=true]");
  await waitFor(() => fs.readFileSync(soul, "utf8").endsWith("- Answer briefly.\n"), { what: "the saved soul" });

  // Another writer changes the file during an edit; the save meets the conflict.
  await session.click(".orvo-soul-field");
  await session.typeKeys("- Mine." + KEY.enter);
  await invokeIn(session, "orvo_save", { orvo: orvo.id, path: "SOUL.md", text: "# Soul\n\nTheirs.\n" });
  await session.click(".orvo-settings .orvo-settings-tab[aria-selected=true]");
  await waitFor(() => has(".orvo-conflict"), { what: "the conflict notice" });
  assert.equal(await text(".orvo-conflict span"), "OrvoInvader changed this while you were editing.");
  await shot("orvos-soul-conflict");
  await clickText(".orvo-conflict button", "Keep mine");
  await waitFor(() => fs.readFileSync(soul, "utf8").endsWith("- Mine.\n"), { what: "mine kept" });
  await waitFor(async () => !(await has(".orvo-conflict")), { what: "the notice gone" });
});

test("the memory view adds, refuses a changed line and forgets through MEMORY.md", async () => {
  const [orvo] = await roster();
  const memory = path.join(orvosDir, orvo.id, "MEMORY.md");
  await clickText(".orvo-settings .orvo-settings-tab", "Memory");
  await waitFor(() => page("return document.querySelector('.orvo-memory')?.textContent.includes('Nothing remembered yet')"), { what: "the empty memory" });
  await clickText(".orvo-memory button", "Add memory");
  await waitFor(() => has(".orvo-memory-field"), { what: "the new-entry field" });
  await session.typeKeys("Prefers   small commits" + KEY.enter);
  await waitFor(() => /^- \d{4}-\d{2}-\d{2} · Prefers small commits\n$/.test(fs.readFileSync(memory, "utf8")), { what: "the entry in MEMORY.md" });
  await session.typeKeys("Uses pnpm" + KEY.enter);
  await waitFor(() => fs.readFileSync(memory, "utf8").includes("· Uses pnpm"), { what: "the second entry" });
  await page("document.activeElement.blur()");
  await waitFor(async () => (await page("return document.querySelectorAll('.orvo-memory-item').length")) === 2, { what: "two rows" });
  await shot("orvos-memory");

  // The first line changes on disk: forgetting it is refused.
  const lines = fs.readFileSync(memory, "utf8").split("\n");
  fs.writeFileSync(memory, [lines[0] + " (edited)", ...lines.slice(1)].join("\n"));
  await session.click('[aria-label="Forget: Prefers small commits"]');
  await waitFor(() => has(".orvo-memory-error"), { what: "the refusal" });
  assert.equal(await text(".orvo-memory-error"), "This memory changed or is ambiguous. Check it before trying again.");
  await session.click('[aria-label="Forget: Uses pnpm"]');
  await waitFor(() => !fs.readFileSync(memory, "utf8").includes("Uses pnpm"), { what: "the forgotten entry" });
  await waitFor(async () => !(await has(".orvo-memory-error")), { what: "the message cleared" });
});

test("the Habits tab adds a habit to habits.json and pauses it", async () => {
  const [orvo] = await roster();
  const habitsFile = path.join(orvosDir, orvo.id, "habits.json");
  await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(async () => !(await has(".orvo-settings")), { what: "the dialog closed" });
  await session.click("[data-orvo-row] .project-row-label");
  // The header's toggle hides the overview and shows it again.
  const toggle = '[data-orvo-view]:not([hidden]) [aria-label="Orvo overview"]';
  await waitFor(() => has('[data-orvo-view]:not([hidden]) [aria-label="OrvoInvader overview"]'), { what: "the overview with the chat" });
  await session.click(toggle);
  await waitFor(async () => !(await has('[aria-label="OrvoInvader overview"]')), { what: "the overview hidden" });
  await session.click(toggle);
  await waitFor(() => has('[data-orvo-view]:not([hidden]) [aria-label="OrvoInvader overview"]'), { what: "the details panel" });
  assert.match(await text('[aria-label="OrvoInvader overview"]'), /Ask OrvoInvader to start a session on one of your projects/);
  await shot("orvos-details");
  await clickText('[aria-label="OrvoInvader overview"] [role=tab]', "Habits 0");
  await waitFor(() => page("return document.querySelector('.orvo-details-body').textContent.includes('Ask OrvoInvader to put recurring work on a schedule')"), { what: "the empty habits" });
  await clickText('[aria-label="OrvoInvader overview"] .orvo-details-head button', "New habit");
  // The page slides in over the tabs; it is typed into once it has arrived.
  await waitFor(() => page(`const layer = document.querySelector('[data-overview-page="new-habit"]'); const stack = document.querySelector('[data-overview-stack]');
    return !!layer && Math.abs(layer.getBoundingClientRect().left - stack.getBoundingClientRect().left) < 1`), { what: "the new-habit page in place" });
  await session.click('.orvo-habit-page input[placeholder="Name"]');
  await session.typeKeys("Morning digest");
  await session.click(".orvo-habit-field");
  await session.typeKeys("Summarise what changed overnight.");
  await clickText(".orvo-habit-page button", "Create");
  await waitFor(() => fs.existsSync(habitsFile) && JSON.parse(fs.readFileSync(habitsFile, "utf8")).length === 1, { what: "the habit on disk" });
  const [habit] = JSON.parse(fs.readFileSync(habitsFile, "utf8"));
  assert.deepEqual([habit.name, habit.instructions, habit.schedule.scheduleKind, habit.schedule.time, habit.enabled], ["Morning digest", "Summarise what changed overnight.", "daily", "09:00", true]);
  await waitFor(() => has(`[data-habit-row="${habit.id}"]`), { what: "the habit's row" });
  await shot("orvos-habits");
  await page("[...document.querySelectorAll(arguments[0])].find((b) => b.textContent === 'Pause').click()", [`[data-habit-row="${habit.id}"] button`]);
  await waitFor(() => JSON.parse(fs.readFileSync(habitsFile, "utf8"))[0].enabled === false, { what: "the paused habit" });
  await waitFor(async () => /^Paused · Daily at /.test(await text(`[data-habit-row="${habit.id}"] .orvo-habit-status`)), { what: "the paused row" });
  // An orvo without projects has no changes to commit yet.
  await page("[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.startsWith('Changes')).click()", ['[aria-label="OrvoInvader overview"] [role=tab]']);
  await waitFor(() => page("return document.querySelector('.orvo-details-body').textContent.includes('Give OrvoInvader a project to work on, and its changes show up here to commit.')"), { what: "the Changes tab's text" });
});

test("messages waiting for the orvo show in its chat with their delivery rows, and Retry sends them on", async () => {
  const [orvo] = await roster();
  const view = `[data-orvo-view="${orvo.sessionId}"]:not([hidden])`;
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(() => has(view), { what: "the orvo's chat" });
  // Keys given as null leave the session.
  const setChat = (patch) =>
    page(
      `const root = window.__orvexWorkspace.root;
      const apply = (x) => Object.fromEntries(Object.entries({ ...x, ...arguments[1] }).filter(([, v]) => v !== null));
      root.store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === arguments[0] ? apply(x) : x)) }))`,
      [orvo.sessionId, patch],
    );
  const rows = () => page("return [...document.querySelectorAll(arguments[0])].map((r) => r.textContent.trim())", [`${view} [data-delivery-row]`]);
  const unavailable = "Delivery is unavailable. Retry when the agent is ready.";
  await setChat({
    busy: true,
    blocks: [{ id: "qa-u", role: "user", text: "Look at last night's build", startedAt: Date.now() }, { id: "qa-a", role: "assistant", text: "Looking at it now." }],
    queuedMessages: [{ id: "qa-1", text: "Also check the flaky test", attachments: [], error: unavailable }, { id: "qa-2", text: "And tell me when it's green", attachments: [] }],
    queueStatus: "paused",
  });
  await waitFor(async () => (await rows()).length === 2, { what: "the two waiting messages" });
  assert.deepEqual(await rows(), [`Not sent · ${unavailable}Retry`, "Not sent" + "Resume"]);
  assert.equal(await page("return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent).join('|')", [`${view} [data-message-delivery] [data-user-text]`]), "Also check the flaky test|And tell me when it's green");
  await shot("orvos-queued-not-sent");
  // Retry clears the error; the agent has not taken the running turn yet, so both wait.
  await clickText(`${view} [data-delivery-row] button`, "Retry");
  await waitFor(async () => (await rows()).every((r) => r === "Waiting to sendSend now"), { what: "the messages waiting again" });
  await shot("orvos-queued-waiting");
  // The head being taken into the running turn says so.
  await setChat({ sendingQueuedMessageId: "qa-1" });
  await waitFor(async () => (await rows())[0] === "Sending…", { what: "the head sending" });
  assert.equal((await rows())[1], "Waiting to sendSend now");
  await shot("orvos-queued-sending");
  await setChat({ busy: false, blocks: [], queuedMessages: null, queueStatus: null, sendingQueuedMessageId: null });
  await waitFor(async () => (await rows()).length === 0, { what: "the rows gone with the queue" });
});

test("a message in the orvo's chat is answered there, and the orvo never shows as a tab", { skip: noAgent }, async () => {
  const [orvo] = await roster();
  // The workspace tab first, then the orvo again from the rail.
  await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await session.click("[data-title-tab-id]");
  await waitFor(async () => !(await has("[data-orvo-view]:not([hidden])")), { what: "the orvo view hidden by the tab" });
  await session.click("[data-orvo-row] .project-row-label");
  const view = `[data-orvo-view="${orvo.sessionId}"]:not([hidden])`;
  const composer = `${view} [data-agent-chat-composer="${orvo.sessionId}"] [data-composer-input]`;
  await waitFor(() => has(composer), { what: "the orvo's composer" });
  // The overview sits beside the chat; closed, it stays closed when the orvo opens again.
  await session.click('[aria-label="OrvoInvader overview"] [aria-label="Close"]');
  await waitFor(async () => !(await has('[aria-label="OrvoInvader overview"]')), { what: "the overview closed" });
  assert.equal(await page("return document.querySelector(arguments[0]).placeholder", [composer]), "Message OrvoInvader");
  await session.click(composer);
  await session.typeKeys("Say hello, orvo.");
  await session.typeKeys(KEY.enter);
  const chat = () => page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])", [orvo.sessionId]);
  await waitFor(async () => {
    const s = await chat();
    return s && !s.busy && s.lastText === "Hello from your orvo.";
  }, { timeoutMs: 60000, what: "the answer in the orvo's chat" });
  await waitFor(() => page("return document.querySelector(arguments[0])?.textContent.includes('Hello from your orvo.')", [view]), { what: "the answer on screen" });
  // The first turn carried the orvo's context in front of the message.
  // (The chat's generated title is asked for in a request of its own that quotes the message.)
  const sent = fake.requests.map((q) => JSON.stringify(q.messages ?? [])).find((t) => t.includes("Say hello, orvo.") && !t.includes("Generate a title"));
  assert.match(sent ?? JSON.stringify(fake.requests.map((q) => q.messages)).slice(0, 3000), /<orvex_context>/);
  await shot("orvos-chat-answered");
  const state = await page("const s = window.__orvexWorkspace.state(); return { leaves: JSON.stringify(s.tabs.map((t) => t.layout)), titles: [...document.querySelectorAll('[data-title-tab-id]')].map((t) => t.textContent).join('|') }");
  assert.ok(!state.leaves.includes(orvo.sessionId), "the orvo's session sits in a tab");
  assert.ok(!state.titles.includes("Say hello, orvo."), state.titles);
  // Its transcript goes to the orvo tables block by block.
  await waitFor(() => Number(sql(`SELECT count(*) FROM orvo_blocks WHERE session_id = '${orvo.sessionId}'`)) >= 2, { what: "the stored orvo blocks" });

  // A reply that ends while another tab is shown is a new reply on the rail, until the orvo opens.
  await session.click(composer);
  await session.typeKeys("Once more." + KEY.enter);
  await waitFor(async () => (await chat())?.busy, { what: "the second turn" });
  await session.click("[data-title-tab-id]");
  await waitFor(async () => {
    const s = await chat();
    return !s.busy && s.lastText === "Here again.";
  }, { timeoutMs: 60000, what: "the second answer" });
  await waitFor(async () => (await text("[data-orvo-row] [data-orvo-unread]")) === "1", { what: "the unread badge" });
  assert.equal(await page("return document.querySelector('[data-orvo-row]').getAttribute('aria-label')"), "OrvoInvader, idle, 1 new reply");
  await shot("orvos-rail-unread");
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(async () => !(await has("[data-orvo-row] [data-orvo-unread]")), { what: "the badge gone once open" });
  assert.equal(await page("return document.querySelector('[data-orvo-row]').dataset.active"), "true");

  // The options menu offers the orvo's chat background.
  await page("document.querySelector('[data-orvo-row]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 60, clientY: 140 }))");
  await waitFor(() => has('[role=menu][aria-label="Orvo options"]'), { what: "the options menu" });
  await clickText('[role=menu][aria-label="Orvo options"] [role=menuitem]', "Background image");
  await waitFor(() => has(`[data-project-background-dialog="orvo:${orvo.id}"]`), { what: "the background dialog" });
  await shot("orvos-background");
  await page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(async () => !(await has("[data-project-background-dialog]")), { what: "the background dialog closed" });
});

test("the orvo composer's emoji picker offers only the emoji this machine draws and puts one at the caret", async () => {
  const [orvo] = await roster();
  const view = `[data-orvo-view="${orvo.sessionId}"]:not([hidden])`;
  const field = `${view} [data-agent-chat-composer] [data-composer-input]`;
  await waitFor(() => has(field), { what: "the orvo's composer" });
  await session.click(`${view} [aria-label="Add emoji"]`);
  await waitFor(async () => (await page("return document.querySelectorAll('[data-emoji-picker] .emoji-picker-button').length")) > 20, { what: "the emoji grid" });
  // The same canvas test the filter runs: this system's emoji font has no glyph for an Emoji 16 face.
  const drawn = await page(`const c = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
    c.canvas.width = c.canvas.height = 2; c.font = "2px 'Noto Color Emoji'"; c.textBaseline = "middle";
    const px = (f) => { c.clearRect(0, 0, 2, 2); c.fillStyle = f; c.fillText(arguments[0], 0, 0); return [...c.getImageData(0, 0, 2, 2).data].join(); };
    return c.measureText(arguments[0]).width < 4 && px("#00f") === px("#f00");`, ["\u{1FAE9}"]);
  const search = async (q) => {
    await session.click('[data-emoji-picker] [aria-label="Search emoji"]');
    await page("const f = document.activeElement; f.select()");
    await session.typeKeys(q);
    await new Promise((r) => setTimeout(r, 300));
    return page("return [...document.querySelectorAll('[data-emoji-picker] .emoji-picker-button')].map((b) => b.textContent)");
  };
  if (!drawn) assert.ok(!(await search("bags under eyes")).includes("\u{1FAE9}"), "an emoji this machine cannot draw is offered");
  const grinning = await search("grinning face");
  assert.ok(grinning.includes("😀"), grinning.join(" "));
  await shot("orvos-emoji-picker");
  await page("[...document.querySelectorAll('[data-emoji-picker] .emoji-picker-button')].find((b) => b.textContent === '😀').click()");
  await waitFor(async () => (await page("return document.querySelector(arguments[0]).value", [field])).includes("😀"), { what: "the emoji in the field" });
});

test("a reply that is only a reaction shows on the message it answers", { skip: noAgent }, async () => {
  const [orvo] = await roster();
  const view = `[data-orvo-view="${orvo.sessionId}"]:not([hidden])`;
  const field = `${view} [data-agent-chat-composer] [data-composer-input]`;
  await page("document.querySelector(arguments[0]).value = ''; document.querySelector(arguments[0]).dispatchEvent(new Event('input', { bubbles: true }))", [field]);
  await page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await session.click(field);
  await page("const f = document.activeElement; f.select()");
  await session.typeKeys("Thanks!" + KEY.enter);
  await waitFor(async () => (await page("return document.querySelector(arguments[0])?.textContent ?? ''", [`${view} [data-orvo-reaction]`])) === "👍", { timeoutMs: 60000, what: "the reaction on the message" });
  await waitFor(async () => !(await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]).busy", [orvo.sessionId])), { what: "the turn's end" });
  assert.ok(!(await page("return document.querySelector(arguments[0]).textContent.includes('<reaction>')", [view])), "the tag shows as a reply");
  await shot("orvos-reaction");
  // A message of emoji alone stands large without a bubble, close under the reacted-to message.
  // Typed through the field's own value setter, so the composer sees the input.
  await page("const f = document.querySelector(arguments[0]); Object.getOwnPropertyDescriptor(Object.getPrototypeOf(f), 'value').set.call(f, '🎉🎉'); f.dispatchEvent(new Event('input', { bubbles: true }))", [field]);
  await session.click(field);
  await session.typeKeys(KEY.enter);
  const big = `${view} [data-prompt-anchor] [data-emoji-only]`;
  await waitFor(() => has(big), { timeoutMs: 30000, what: "the emoji-only message" });
  const drawn = await page(`const e = document.querySelector(arguments[0]); const row = e.closest('[data-prompt-anchor]');
    return { text: e.textContent, count: e.dataset.emojiOnly, stacked: row.dataset.stackedOnPrevious ?? null, bubble: !!row.querySelector('.user-message-bubble'), size: parseFloat(getComputedStyle(e).fontSize),
      tails: document.querySelectorAll(arguments[1] + ' [data-bubble-tail]').length };`, [big, view]);
  assert.deepEqual({ ...drawn, size: drawn.size > 30, tails: drawn.tails > 0 }, { text: "🎉🎉", count: "2", stacked: "true", bubble: false, size: true, tails: true });
  await waitFor(async () => !(await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]).busy", [orvo.sessionId])), { timeoutMs: 60000, what: "the emoji turn's end" });
  await shot("orvos-emoji-only");
  // A pasted picture goes above the bubble as a photo; the text stays in the bubble.
  await page(
    `const c = document.createElement("canvas"); c.width = 320; c.height = 200;
     const g = c.getContext("2d"); g.fillStyle = "#3b82f6"; g.fillRect(0, 0, 320, 200); g.fillStyle = "#fbbf24"; g.beginPath(); g.arc(160, 100, 60, 0, 7); g.fill();
     const bytes = Uint8Array.from(atob(c.toDataURL("image/png").split(",")[1]), (ch) => ch.charCodeAt(0));
     const data = new DataTransfer();
     data.items.add(new File([bytes], "sun.png", { type: "image/png" }));
     document.querySelector(arguments[0]).dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    [field],
  );
  await waitFor(() => has(`${view} [data-agent-chat-composer] .attachment-chip[data-kind="image"]`), { what: "the pasted picture in the composer" });
  await page("const f = document.querySelector(arguments[0]); Object.getOwnPropertyDescriptor(Object.getPrototypeOf(f), 'value').set.call(f, 'Look at this sun'); f.dispatchEvent(new Event('input', { bubbles: true }))", [field]);
  await session.click(field);
  await session.typeKeys(KEY.enter);
  const photoRow = `${view} [data-prompt-anchor]:has([data-message-photos])`;
  await waitFor(() => has(`${photoRow} [data-message-photos] img`), { timeoutMs: 30000, what: "the photo above the bubble" });
  const photo = await page(`const row = document.querySelector(arguments[0]); const pics = row.querySelector('[data-message-photos]'); const bubble = row.querySelector('.user-message-bubble');
    return { above: pics.getBoundingClientRect().bottom <= bubble.getBoundingClientRect().top + 1, text: bubble.textContent.includes('Look at this sun'), chipsInBubble: bubble.querySelectorAll('.attachment-chip').length, width: pics.querySelector('img').getBoundingClientRect().width };`, [photoRow]);
  assert.deepEqual({ ...photo, width: photo.width > 100 }, { above: true, text: true, chipsInBubble: 0, width: true });
  await waitFor(async () => !(await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]).busy", [orvo.sessionId])), { timeoutMs: 60000, what: "the photo turn's end" });
  await page("document.querySelector(arguments[0]).scrollIntoView({ block: 'end' })", [photoRow]);
  await shot("orvos-photo");
});

test("in the inset layout the orvos head the session list and open their chat from there", async () => {
  const [orvo] = await roster();
  await session.click("[data-title-tab-id]");
  await waitFor(async () => !(await has("[data-orvo-view]:not([hidden])")), { what: "the orvo view hidden by the tab" });
  await page(`localStorage.setItem("orvex.insetLayout", "1"); window.dispatchEvent(new Event("orvex:inset-layout-change"))`);
  await waitFor(() => has("[data-workspace-root][data-layout=inset] [data-orvo-row]"), { what: "the orvo row in the inset layout" });
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(() => has(`[data-orvo-view="${orvo.sessionId}"]:not([hidden]) [data-orvo-chat-header]`), { what: "the orvo's chat in the inset layout" });
  await shot("orvos-inset");
  await page(`localStorage.removeItem("orvex.insetLayout"); window.dispatchEvent(new Event("orvex:inset-layout-change"))`);
});

test("in the inset layout an open orvo has its own strip tab, Ctrl+I hides and shows its view and Ctrl+W closes its tab", async () => {
  const [orvo] = await roster();
  const shown = `[data-orvo-view="${orvo.sessionId}"]:not([hidden]) [data-orvo-chat-header]`;
  const orvoTab = `[data-title-tab-id="orvo:${orvo.id}"]`;
  const activeTab = () => page(`return document.querySelector("[data-title-tab-active]")?.closest("[data-title-tab-id]")?.getAttribute("data-title-tab-id") ?? null`);
  await page(`localStorage.setItem("orvex.insetLayout", "1"); window.dispatchEvent(new Event("orvex:inset-layout-change"))`);
  await waitFor(() => has("[data-workspace-root][data-layout=inset] [data-orvo-row]"), { what: "the inset layout" });
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(async () => (await has(shown)) && (await activeTab()) === `orvo:${orvo.id}`, { what: "the orvo's tab, the only active one" });
  assert.equal(await text(`${orvoTab} .title-tab-headline`), "OrvoInvader");
  // The orvo tab's title-bar buttons; the right panel's toggle stays, disabled.
  assert.equal(await page("return document.querySelector('[data-orvo-title-settings]').getAttribute('aria-label')"), "OrvoInvader settings");
  assert.equal(await page("return document.querySelector('[data-right-panel-toggle]')?.disabled ?? null"), true);
  await session.click("[data-orvo-title-settings]");
  await waitFor(() => page("return [...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('OrvoInvader settings'))"), { what: "the settings from the title bar" });
  await page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(async () => !(await has(".orvo-settings")), { what: "the dialog closed" });
  await session.click("[data-orvo-title-overview]");
  await waitFor(() => has(`[data-orvo-view="${orvo.sessionId}"] [aria-label="OrvoInvader overview"]`), { what: "the overview from the title bar" });
  await shot("orvos-inset-tab");
  await session.click("[data-orvo-title-overview]");
  // The project's lone blank tab is left out of the strip while the orvo's tab is active.
  const workspaceTab = await page("return window.__orvexWorkspace.state().activeTabId");
  assert.equal(await has(`[data-title-tab-id="${workspaceTab}"]`), false, "the lone blank tab is left out");
  await session.pressKeys([KEY.control], "i");
  await waitFor(async () => !(await has(shown)) && (await activeTab()) === workspaceTab && (await has(orvoTab)), { what: "the orvo view hidden by Ctrl+I, the workspace tab back, the orvo's tab kept" });
  await session.pressKeys([KEY.control], "i");
  await waitFor(async () => (await has(shown)) && (await activeTab()) === `orvo:${orvo.id}`, { what: "the orvo view shown by Ctrl+I" });
  // Ctrl+W closes the active orvo tab, not the workspace tab's chat.
  await session.pressKeys([KEY.control], "w");
  await waitFor(async () => !(await has(shown)) && !(await has(orvoTab)) && (await activeTab()) === workspaceTab, { what: "the orvo's tab and view closed by Ctrl+W" });
  // "Close Other Tabs" on a workspace tab closes the orvo's tab and view; on the orvo's tab it leaves one fresh workspace tab.
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(async () => (await activeTab()) === `orvo:${orvo.id}`, { what: "the orvo's tab again" });
  await session.pressKeys([KEY.control], "i");
  await waitFor(async () => (await activeTab()) === workspaceTab && (await has(orvoTab)), { what: "the workspace tab with the orvo's tab beside it" });
  const tabMenu = async (id, item) => {
    await page("const r = document.querySelector(arguments[0]).getBoundingClientRect(); document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: r.left + 20, clientY: r.top + 10 }))", [`[data-title-tab-id="${id}"] [data-title-tab]`]);
    await waitFor(() => has('[role=menu][aria-label^="Tab actions for"]'), { what: "the tab menu" });
    await page("[...document.querySelectorAll('[role=menu][aria-label^=\"Tab actions for\"] [role=menuitem]')].find((b) => b.querySelector('.menu-item-text span')?.textContent === arguments[0]).click()", [item]);
  };
  await tabMenu(workspaceTab, "Close Other Tabs");
  await waitFor(async () => !(await has(orvoTab)) && !(await has(shown)) && (await activeTab()) === workspaceTab, { what: "the orvo closed with the other tabs" });
  await session.click("[data-orvo-row] .project-row-label");
  await session.pressKeys([KEY.control], "t");
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(async () => (await activeTab()) === `orvo:${orvo.id}` && (await page("return window.__orvexWorkspace.state().tabs.length")) >= 2, { what: "two workspace tabs and the orvo's" });
  await tabMenu(`orvo:${orvo.id}`, "Close Other Tabs");
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().tabs.length")) === 1 && (await activeTab()) === `orvo:${orvo.id}` && (await has(shown)), { what: "one workspace tab left, the orvo still shown" });
  await shot("orvos-inset-close-others");
  await tabMenu(`orvo:${orvo.id}`, "Close All Tabs");
  await waitFor(async () => !(await has(orvoTab)) && !(await has(shown)) && (await activeTab()) === (await page("return window.__orvexWorkspace.state().activeTabId")), { what: "the orvo's tab and view closed with all tabs" });
  await page(`localStorage.removeItem("orvex.insetLayout"); window.dispatchEvent(new Event("orvex:inset-layout-change"))`);
});

test("Close All Tabs with open files in the active tab closes them and the orvo view", async () => {
  const file = path.join(E2E_WORK, "orvo-close-all.txt");
  fs.writeFileSync(file, "one\n");
  const tabs = await page("return window.__orvexWorkspace.root.store.get().tabs.length");
  await page("window.__orvexWorkspace.root.projects.openFile(arguments[0], null, {})", [file]);
  await waitFor(() => page("const s = window.__orvexWorkspace.root.store.get(); return (s.tabs.find((t) => t.id === s.activeTabId) ?? s.tabs[0]).editorPanes.length === 1"), { what: "the file open in the active tab" });
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(() => has("[data-orvo-view]:not([hidden]) [data-orvo-chat-header]"), { what: "the orvo view over the tab" });
  await session.pressKeys([KEY.control, KEY.shift], "w");
  await waitFor(
    async () => !(await has("[data-orvo-view]:not([hidden])")) && (await page("const s = window.__orvexWorkspace.root.store.get(); return (s.tabs.find((t) => t.id === s.activeTabId) ?? s.tabs[0]).editorPanes.length === 0 && s.tabs.length === arguments[0]", [tabs])),
    { what: "the file and the orvo view closed, the tabs kept" },
  );
  await waitFor(async () => !(await has("[data-pane-leaving]")), { what: "the file's pane gone" });
  await shot("orvos-close-all-files");
});
