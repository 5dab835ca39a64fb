// What the turn driver shows before a turn starts, in the real program on a
// stored chat whose thread already has operator access: the Operator chip
// and menu entry that turn the access off, and the refusals that keep the
// message in the composer. Screenshots are kept for a person to look at
// (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, closeForgetting, openStoredChat, shot as screenshot, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "turns-project");
const ID = "turns-e2e";
let session;

const shot = (name) => screenshot(name, 400);
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const PANE = `[data-chat-pane="${ID}"]`;
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];

const t0 = Date.parse("2026-12-20T10:00:00Z");
const record = {
  id: ID,
  cwd: project,
  harness: "claude",
  model: "claude:sonnet-4.6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "claude · Tidy the sessions",
  blocks: [
    { id: "u1", role: "user", text: "List my sessions", orvex: true, startedAt: t0, durationMs: 3000 },
    { id: "a1", role: "assistant", text: "You have three sessions open." },
  ],
};

const exec = (script, args = []) => session.execute(script, args);
const fieldValue = () => exec(`return document.querySelector(arguments[0]).value`, [FIELD]);
// The chat's notices, shown alone or among the turn's activity rows.
const systemTexts = () => exec(`return [document.querySelector('${PANE}').textContent]`);
const typeAndSend = async (text) => {
  await exec(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys(text);
  await session.typeKeys(KEY.enter);
};

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openStoredChat(record, READY);
});

after(async () => {
  if (session) await closeForgetting(session, [ID]);
});

test("a thread with operator access shows it on, and turning it off says so in the chat", async () => {
  const chip = `${COMPOSER} [data-operator-access]`;
  await waitFor(() => exec(`return !!document.querySelector('${chip}')`), { what: "the operator access chip" });
  assert.equal(await exec(`return document.querySelector('${chip} button').getAttribute('aria-label')`), "Turn off Operator access for later messages");
  await exec(`document.querySelector('${COMPOSER} [data-plus-menu-trigger]').click()`);
  await waitFor(() => exec(`return !!document.querySelector('[data-plus-item="operator"]')`), { what: "the plus menu" });
  assert.match(await exec(`return document.querySelector('[data-plus-item="operator"]').textContent`), /Turn off Operator access for this chat.*Enabled for this chat/);
  await shot("turns-operator-enabled");
  await exec(`document.querySelector('[data-plus-item="operator"]').click()`);
  await waitFor(async () => (await systemTexts()).some((t) => t.includes("Operator access disabled. Later messages use normal chat access.")), { what: "the disabled notice" });
  await waitFor(() => exec(`return !document.querySelector('${chip}')`), { what: "the chip gone" });
  await shot("turns-operator-disabled");
});

test("an operator command in plan mode is refused with its reason, and the text stays", async () => {
  await typeAndSend("/plan /operator tidy up");
  await waitFor(async () => (await systemTexts()).some((t) => t.includes("Use /operator from a regular session turn, outside an orchestration run.")), { what: "the refusal" });
  assert.equal(await fieldValue(), "/operator tidy up");
  await shot("turns-operator-refused");
});
