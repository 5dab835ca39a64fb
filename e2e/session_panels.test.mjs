// The session panel and session metadata stores through the real webview:
// the four commands called from the page against the real orvex.db, and
// their change events heard by a listener in the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { BRIDGE_READY, invokeIn, openProgram } from "./webdriver.mjs";

let session;

const invoke = (name, args = {}) => invokeIn(session, name, args);

// Runs one command with a listener on `event` and gives the answer and the
// payloads heard until shortly after it.
function invokeHearing(event, name, args) {
  return session.executeAsync(
    `const [event, name, args, done] = arguments;
     const heard = [];
     const stop = window.__ORVEX__.listen(event, (p) => heard.push(p));
     const settle = (answer) => new Promise((r) => setTimeout(r, 300)).then(() => { stop(); done({ answer, heard }); });
     window.__ORVEX__.invoke(name, args).then(
       (value) => settle({ ok: true, value }),
       (error) => settle({ ok: false, error }));`,
    [event, name, args],
  );
}

before(async () => {
  session = await openProgram(BRIDGE_READY);
});

after(async () => {
  if (session) await session.close();
});

test("a panel is saved byte for byte, read back, refused when too large and removed when blank", async () => {
  const id = "e2e-panel-1";
  assert.deepEqual(await invoke("session_panel_get", { sessionId: id }), { ok: true, value: null });

  const data = "  " + "é".repeat(1000) + JSON.stringify({ tabs: ["a", "b"] }) + "\n ";
  const saved = await invokeHearing("orvex:session-panel-changed", "session_panel_save", {
    panel: { sessionId: id, data },
  });
  assert.equal(saved.answer.ok, true, JSON.stringify(saved.answer));
  assert.equal(saved.answer.value.sessionId, id);
  assert.equal(saved.answer.value.data, data);
  assert.equal(typeof saved.answer.value.updatedAt, "number");
  assert.deepEqual(saved.heard, [id]);
  assert.deepEqual(await invoke("session_panel_get", { sessionId: id }), { ok: true, value: saved.answer.value });

  // 200,001 two-byte characters: over 400,000 bytes, refused, nothing heard or changed.
  const tooLarge = await invokeHearing("orvex:session-panel-changed", "session_panel_save", {
    panel: { sessionId: id, data: "é".repeat(200001) },
  });
  assert.deepEqual(tooLarge, { answer: { ok: false, error: "The session panel is too large" }, heard: [] });
  assert.equal((await invoke("session_panel_get", { sessionId: id })).value.data, data);

  assert.deepEqual(await invoke("session_panel_save", { panel: { sessionId: "a.b", data: "x" } }), {
    ok: false,
    error: "Invalid session id",
  });
  assert.deepEqual(await invoke("session_panel_save", { panel: { data: "x" } }), {
    ok: false,
    error: "invalid args `panel` for command `session_panel_save`: missing field `sessionId`",
  });

  const removed = await invokeHearing("orvex:session-panel-changed", "session_panel_save", {
    panel: { sessionId: id, data: " \t " },
  });
  assert.deepEqual(removed, { answer: { ok: true, value: null }, heard: [id] });
  assert.deepEqual(await invoke("session_panel_get", { sessionId: id }), { ok: true, value: null });
});

test("metadata is collapsed, limited, listed in byte order and removed when empty", async () => {
  const upsert = (metadata) => invokeHearing("orvex:session-metadata-changed", "session_metadata_upsert", { metadata });
  const lower = await upsert({ sessionId: "e2e-a", label: "  a   b\tc ", notes: "first notes" });
  assert.equal(lower.answer.ok, true, JSON.stringify(lower.answer));
  assert.equal(lower.answer.value.label, "a b c");
  assert.equal(lower.answer.value.notes, "first notes");
  assert.deepEqual(lower.heard, [null]);
  const upper = await upsert({ sessionId: "E2E-B", label: "😀".repeat(120) });
  assert.equal(upper.answer.ok, true, JSON.stringify(upper.answer));

  const listed = await invoke("session_metadata_list");
  assert.equal(listed.ok, true);
  const ours = listed.value.filter((m) => /^e2e-/i.test(m.sessionId)).map((m) => [m.sessionId, m.label]);
  assert.deepEqual(ours, [["E2E-B", "😀".repeat(120)], ["e2e-a", "a b c"]]);

  const long = await upsert({ sessionId: "e2e-a", label: "x".repeat(121) });
  assert.deepEqual(long, { answer: { ok: false, error: "The label is longer than 120 characters" }, heard: [] });
  const notes = await upsert({ sessionId: "e2e-a", notes: "n".repeat(100001) });
  assert.deepEqual(notes, { answer: { ok: false, error: "The notes are too long" }, heard: [] });

  const gone = await upsert({ sessionId: "e2e-a", label: "", notes: "  " });
  assert.deepEqual(gone, { answer: { ok: true, value: null }, heard: [null] });
  const after = await invoke("session_metadata_list");
  assert.deepEqual(
    after.value.filter((m) => /^e2e-/i.test(m.sessionId)).map((m) => m.sessionId),
    ["E2E-B"],
  );
});
