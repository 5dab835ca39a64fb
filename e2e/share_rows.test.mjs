// The Share panel's rows in the real program with the phone test peer: a
// markdown text, a long text folded with "Show more", a link; the context
// menu of a row (its notes, task and "Open on phone" reach their places); and
// "Send to phone" from a chat's selected text and from the explorer, whose
// toasts offer "Show".
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, invokeIn, openStoredChat, shot as screenshot, sql, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, framesOf, pairPhone, stopPeers } from "./phone_peer.mjs";

const ID = "share-rows-e2e";
const project = path.join(E2E_WORK, "share-rows-project");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-share-rows-"));
const READY = [`!!document.querySelector('[data-composer="${ID}"] [data-composer-input]') && !document.getElementById('boot-splash')`, "the composer"];
const LONG = Array.from({ length: 20 }, (_, i) => `Step ${i + 1}: check the pump and write down the pressure.`).join("\n");
const MARKDOWN = "**Shopping** for the weekend:\n- bread\n- coffee\nand `milk`";

let session;
let deviceId;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);
const made = { notes: [], tasks: [] };

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.writeFileSync(path.join(project, "plan.txt"), "the plan\n");
  session = await openStoredChat(
    {
      id: ID,
      cwd: project,
      harness: "claude",
      model: "claude:sonnet-4.6",
      modelSettings: {},
      runtimeMode: "supervised",
      title: "Rows chat",
      blocks: [
        { id: "u1", role: "user", text: "What is the address?" },
        { id: "a1", role: "assistant", text: "The office is at 12 Harbour Road." },
      ],
    },
    READY,
  );
});

after(async () => {
  stopPeers();
  if (session) {
    for (const id of made.notes) await invokeIn(session, "notes_delete", { id }).catch(() => {});
    for (const id of made.tasks) await invokeIn(session, "tasks_delete", { id }).catch(() => {});
    await forgetPhone(session, deviceId);
    await session.close();
    sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
  }
  fs.rmSync(work, { recursive: true, force: true });
});

async function invoked(name, args) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

const rowOf = (text) => `[...document.querySelectorAll('[data-share-panel] [data-share-row]')].find((r) => r.innerText.includes(${JSON.stringify(text)}))`;
// Right-clicks the row holding `text` (on its link when `onLink`): the menu's item labels.
async function menuOf(text, onLink = false) {
  await page(`const row = ${rowOf(text)}; const at = ${onLink ? "row.querySelector('a[href]')" : "row.querySelector('.share-bubble')"};
    at.scrollIntoView({ block: "center" }); const r = at.getBoundingClientRect();
    at.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 6, button: 2 }));`);
  return waitFor(() => page("const m = document.querySelector('[role=menu][aria-label=\"Shared item\"]'); return m && [...m.querySelectorAll('[role=menuitem]')].map((i) => i.getAttribute('aria-label'))"), {
    what: `the menu of "${text.slice(0, 20)}"`,
  });
}
const pick = (label) => page(`[...document.querySelectorAll('[role=menu][aria-label="Shared item"] [role=menuitem]')].find((i) => i.getAttribute('aria-label') === arguments[0]).click()`, [label]);
const toast = () => page("const t = document.querySelector('[data-share-toast]'); return t && [t.dataset.shareToast, t.querySelector('.toast-message').innerText, [...t.querySelectorAll('button')].map((b) => b.innerText.trim() || b.getAttribute('aria-label'))]");

test("shared rows render markdown, fold long texts, show links as cards and offer their menu", async () => {
  let port;
  ({ port, deviceId } = await pairPhone(session, work, "Pixel 8"));
  const phone = await connectPhone(work, port);
  // The event watch takes the phone's first stream, each request the next.
  const events = 0;
  const ask = asker(phone, 1);
  phone.send({ version: 1, id: "events", method: "events.watch", watch: true, params: { after: 0 } });
  await framesOf(phone, events, 2, "the event stream's hello");
  const sent = await ask("events.send", {
    items: [
      { id: "r1", kind: "share", payload: { type: "text", text: MARKDOWN, entryId: "rows-md" } },
      { id: "r2", kind: "share", payload: { type: "text", text: LONG, entryId: "rows-long" } },
      { id: "r3", kind: "share", payload: { type: "link", text: "https://example.com/plan", entryId: "rows-link" } },
    ],
  });
  assert.deepEqual(sent.result, { accepted: ["r1", "r2", "r3"], rejected: [] });

  await session.click("[data-share-button]");
  await waitFor(() => page("return document.querySelectorAll('[data-share-panel] [data-share-row]').length").then((n) => n === 3), { what: "three rows" });
  // Markdown: bold, a list and inline code, no raw asterisks.
  const md = await page(`const r = ${rowOf("Shopping")}; const bold = [...r.querySelectorAll('.share-text-body *')].find((e) => e.textContent === 'Shopping');
    return [!!bold && Number(getComputedStyle(bold).fontWeight) >= 600, r.querySelectorAll('li').length, !!r.querySelector('code'), r.innerText.includes('**')]`);
  assert.deepEqual(md, [true, 2, true, false]);
  // The long text is folded until "Show more".
  const folded = () => page(`const r = ${rowOf("Step 1:")}; const f = r.querySelector('.share-text-fold'); return [f.hasAttribute('data-folded'), Math.round(f.getBoundingClientRect().height), r.querySelector('.share-fold-button').innerText]`);
  const [isFolded, foldedHeight, more] = await folded();
  assert.deepEqual([isFolded, more], [true, "Show more"]);
  // The link shows through the link renderer (a card, or its chip when the page can't be previewed).
  const link = await waitFor(() => page(`const r = ${rowOf("example.com")}; const a = r.querySelector('[data-share-link] a[data-link-card], [data-share-link] a[data-link-chip]'); return a && a.getAttribute('href')`), { what: "the link's card or chip" });
  assert.equal(link, "https://example.com/plan");
  await shot("share-rows-markdown-folded-link");
  await page(`${rowOf("Step 1:")}.querySelector('.share-fold-button').click()`);
  const [, openHeight, less] = await folded();
  assert.equal(less, "Show less");
  assert.ok(openHeight > foldedHeight * 1.3, `${foldedHeight} → ${openHeight}`);
  await page(`${rowOf("Step 1:")}.querySelector('.share-fold-button').click()`);

  // The context menus.
  assert.deepEqual(await menuOf("example.com"), ["Open in default browser", "Open in Orvex browser", "Copy link", "Add to notes", "Add task", "Open on phone", "Pin", "Save", "Remove from history"]);
  await shot("share-row-link-menu");
  await pick("Open on phone");
  await waitFor(
    () =>
      phone.lines.some((l) => l.stream === events && l.frame?.result?.item?.kind === "share" && l.frame.result.item.payload?.open === true && l.frame.result.item.payload?.text === "https://example.com/plan"),
    { what: "the link sent again to open on the phone", timeoutMs: 20000 },
  );
  assert.deepEqual(await menuOf("Shopping"), ["Copy", "Add to notes", "Add task", "Pin", "Save", "Remove from history"]);
  await pick("Add to notes");
  const note = await waitFor(async () => (await invoked("notes_list")).find((n) => n.body === MARKDOWN), { what: "the note" });
  made.notes.push(note.id);
  assert.equal(note.title, "Shopping for the weekend:");
  await menuOf("Shopping");
  await pick("Add task");
  const task = await waitFor(async () => (await invoked("tasks_list")).find((t) => t.body === MARKDOWN), { what: "the task" });
  made.tasks.push(task.id);
  assert.equal(task.status, "todo");
  await menuOf("Shopping");
  await pick("Pin");
  await waitFor(async () => (await invoked("mobile_share_list")).items.some((i) => i.pinned && i.text === MARKDOWN), { what: "the pin" });
  // The pinned strip unfolds the pinned text in place and folds it again.
  await waitFor(() => page("return !!document.querySelector('[data-share-pinned] [aria-label=\"Open the pin here\"]')"), { what: "the pinned strip" });
  await page("document.querySelector('[data-share-pinned] [aria-label=\"Open the pin here\"]').click()");
  await waitFor(async () => (await page("return document.querySelector('[data-share-pinned-body]')?.innerText ?? ''")).includes("coffee"), { what: "the pin opened here" });
  await shot("share-pinned-open");
  await page("document.querySelector('[data-share-pinned] [aria-label=\"Fold the pin\"]').click()");
  await waitFor(() => page("return !document.querySelector('[data-share-pinned-body]')"), { what: "the pin folded" });
  assert.deepEqual((await menuOf("Shopping")).slice(3, 5), ["Unpin", "Save"]);
  await pick("Unpin");
  await waitFor(async () => !(await invoked("mobile_share_list")).items.some((i) => i.pinned), { what: "the unpin" });
  await page("document.querySelector('[data-share-panel] button[aria-label=\"Close Share\"]').click()");
  phone.child.kill();
});

test("Send to phone from a chat's selection and from the explorer shows the toast with Show", async () => {
  // Text selected in the answer.
  const answer = '[data-selectable-agent-response="a1"]';
  const toolbar = '[data-selection-toolbar="a1"]';
  const select = () =>
    page(`const p = document.querySelector('${answer} p'); p.scrollIntoView({ block: "center" });
      const range = document.createRange(); range.selectNodeContents(p); const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range);`);
  await waitFor(async () => {
    await select();
    return page(`const b = document.querySelector('${toolbar} [aria-label="Send to phone"]'); if (!b) return false; b.click(); return true;`);
  }, { what: "the selection toolbar's Send to phone" });
  assert.deepEqual(await waitFor(toast, { what: "the toast" }), ["ok", "Text sent to your phone", ["Show", "Dismiss"]]);
  await shot("send-to-phone-text-toast");
  const items = (await invoked("mobile_share_list")).items;
  assert.ok(items.some((i) => i.direction === "out" && i.text === "The office is at 12 Harbour Road."), JSON.stringify(items).slice(0, 300));
  await page(`[...document.querySelectorAll('[data-share-toast] button')].find((b) => b.innerText.trim() === 'Show').click()`);
  await waitFor(() => page(`return document.querySelector('[data-share-panel]')?.innerText.includes('12 Harbour Road') ?? false`), { what: "Show to open the Share panel" });
  await page("document.querySelector('[data-share-panel] button[aria-label=\"Close Share\"]').click(); getSelection().removeAllRanges()");

  // A file of the explorer.
  await page("document.querySelector('[data-sidebar-tab=files]').click()");
  const file = path.join(project, "plan.txt");
  await waitFor(() => page(`return !!document.querySelector('[data-explorer-path="${file}"]')`), { what: "the explorer's file" });
  await page(`const row = document.querySelector('[data-explorer-path="${file}"]'); const r = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 5, button: 2 }));`);
  await waitFor(() => page("return !![...document.querySelectorAll('[role=menuitem]')].find((i) => i.getAttribute('aria-label') === 'Send to phone')"), { what: "the explorer's menu" });
  await shot("explorer-menu-send-to-phone");
  await page("[...document.querySelectorAll('[role=menuitem]')].find((i) => i.getAttribute('aria-label') === 'Send to phone').click()");
  await waitFor(async () => (await toast())?.[1] === "File sent to your phone", { what: "the file toast" });
  assert.deepEqual(await toast(), ["ok", "File sent to your phone", ["Show", "Dismiss"]]);
  await shot("send-to-phone-file-toast");
  assert.ok((await invoked("mobile_share_list")).items.some((i) => i.kind === "file" && i.name === "plan.txt"));
});
