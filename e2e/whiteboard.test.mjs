// The Whiteboard in the real program: a person opens it from the new-tab
// menu, draws a box through the tool wheel, closes and reopens it and finds
// the drawing; a sheet whose file is broken shows why and its file stays as
// it was; an agent's drawing reaches the live view and its read summarises it.
// A sheet's own chat, with the real claude against the loopback model, draws
// on its sheet through the app command line.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { answerSaveChooser, E2E_WORK, KEY, openProgram, pressX11Keys, shot as screenshot, waitFor, workspaceWindows } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const folder = path.join(process.env.ORVEX_E2E_HOME ?? "/tmp/orvex-e2e/home", ".orvex", "whiteboards");
const indexFile = path.join(folder, "index.json");
const CANVAS = "[data-sheet-canvas] canvas.excalidraw__canvas.static";
let session;
let fake;

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const noClaude = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;
const allText = (q) => (q.messages ?? []).map((m) => contentTexts(m.content).join("\n")).join("\n");
const lastUserText = (q) => contentTexts(q.messages?.at(-1)?.content).join("\n");
const FLOW = { ops: { add: [{ type: "rectangle", id: "build", x: 0, y: 520, label: "Build" }, { type: "rectangle", id: "ship", x: 260, y: 520, label: "Ship" }, { type: "arrow", from: "build", to: "ship" }] } };
// The sheet chat's agent: it draws with the command its instructions give, then says so.
function answerFor(q) {
  if (lastUserText(q).includes("<tool_result>")) return { id: "msg_sheet_done", deltas: ["Drew ", "the release flow."] };
  const cmd = /Draw with `([^`]+?) whiteboard\.draw`/.exec(allText(q))?.[1];
  if (allText(q).includes("<orvex_whiteboard_sheet>") && cmd)
    return { id: "msg_sheet_draw", tool: { id: "toolu_sheet_draw", name: "Bash", input: { command: `${cmd} whiteboard.draw --json '${JSON.stringify(FLOW)}' --request-id sheet-flow-1`, description: "Draw the flow" } } };
  return { id: "msg_sheet_hello", deltas: ["Hello", " from the fake model."] };
}

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const readIndex = () => JSON.parse(fs.readFileSync(indexFile, "utf8"));
const mouse = async (actions) => {
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
  await session.cmd("DELETE", "/actions");
};
// How many pixels the sheet's drawing layer has painted (the sheet itself is transparent).
const painted = () =>
  page(`const c = document.querySelector('${CANVAS}'); if (!c) return -1; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++; return n;`);

async function openWhiteboard() {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Whiteboard'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Whiteboard')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-whiteboard][data-ready]') || !!document.querySelector('[data-sheet-error]')`), { what: "the sheet", timeoutMs: 30000 });
}

async function closeWhiteboard() {
  await page(`document.querySelector('[data-wb-button="Close Whiteboard"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-whiteboard]')`), { what: "the whiteboard closed" });
}

const sheetName = () => page(`return document.querySelector('[data-sheet-name]')?.textContent ?? ''`);

async function switchSheet(name) {
  await page(`document.querySelector('[data-wb-button="Sheets"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-wb-menu="Sheets"]')`), { what: "the sheets menu" });
  await page(`[...document.querySelectorAll('[data-wb-menu="Sheets"] [data-sheet-item]')].find((s) => s.textContent === arguments[0]).closest('button').click()`, [name]);
  await waitFor(async () => (await sheetName()) === name, { what: `the sheet ${name}` });
}

before(async () => {
  fs.rmSync(folder, { recursive: true, force: true });
  if (!noClaude) fake = await startFakeAnthropic(answerFor, { port: modelPort });
  session = await openProgram(["document.readyState === 'complete' && !document.getElementById('boot-splash') && typeof window.__orvexWhiteboard === 'object'", "the page"]);
  await session.windowRect({ width: 1200, height: 800 });
});

after(async () => {
  await session?.close();
  if (fake) await fake.close();
});

test("a person draws a box, closes the whiteboard, reopens it and finds the drawing", async () => {
  await openWhiteboard();
  assert.equal(await sheetName(), "Sheet 1");
  await waitFor(() => fs.existsSync(indexFile), { what: "index.json" });
  const first = readIndex();
  assert.equal(fs.readFileSync(indexFile, "utf8").endsWith("}\n"), true);
  assert.deepEqual(first.sheets.map((s) => [s.name, s.saved]), [["Sheet 1", false]]);
  const id = first.sheets[0].id;
  const sheetFile = path.join(folder, `${id}.excalidraw`);
  assert.equal(fs.existsSync(sheetFile), false);
  await waitFor(async () => (await painted()) === 0, { what: "an empty sheet" });

  // The box is drawn with the rectangle tool by dragging across the sheet.
  const box = await page(`const r = document.querySelector('${CANVAS}').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2 - 150), y: Math.round(r.top + r.height / 2 - 80) }`);
  await page(`document.querySelector('[data-testid="toolbar-rectangle"]').click()`);
  const steps = Array.from({ length: 10 }, (_, i) => ({ type: "pointerMove", origin: "viewport", x: box.x + 30 * (i + 1), y: box.y + 16 * (i + 1), duration: 20 }));
  await mouse([{ type: "pointerMove", origin: "viewport", ...box }, { type: "pointerDown", button: 0 }, ...steps, { type: "pointerUp", button: 0 }]);
  const drawnTypes = () => (fs.existsSync(sheetFile) ? JSON.parse(fs.readFileSync(sheetFile, "utf8")).elements.filter((e) => !e.isDeleted).map((e) => e.type) : null);
  await waitFor(() => drawnTypes()?.length > 0, { what: "the sheet file written after the change", timeoutMs: 5000 });
  assert.equal(JSON.parse(fs.readFileSync(sheetFile, "utf8")).type, "excalidraw");
  assert.deepEqual(drawnTypes(), ["rectangle"]);
  await waitFor(() => readIndex().sheets[0].saved === true, { what: "the sheet marked saved" });
  await shot("whiteboard-drawn");

  await closeWhiteboard();
  await openWhiteboard();
  assert.equal(await sheetName(), "Sheet 1");
  await waitFor(async () => (await painted()) > 200, { what: "the box drawn again after reopening" });
  // The sheet's chat opens in the dock beside the drawing, a session in its own scratch folder.
  await waitFor(() => page(`return !!document.querySelector('[data-sheet-chat-dock] [data-composer-input]')`), { what: "the sheet's chat in the dock", timeoutMs: 20000 });
  const chats = JSON.parse(await page("return localStorage.getItem('orvex.whiteboardChats.v1')"));
  assert.ok(chats[id], "the sheet's chat stored");
  assert.equal(await page(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])?.runtimeMode`, [chats[id]]), "auto");
  await shot("whiteboard-reopened");

  // A right click opens the tool wheel around the pointer; a tool's letter picks it.
  await mouse([{ type: "pointerMove", origin: "viewport", x: box.x + 500, y: box.y + 100 }, { type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }]);
  await waitFor(() => page(`return document.querySelectorAll('[data-wheel-tool]').length === 14`), { what: "the tool wheel" });
  await shot("whiteboard-tool-wheel");
  await session.typeKeys("h");
  await waitFor(() => page(`return !document.querySelector('[data-wheel-tool]')`), { what: "the wheel closed" });
  await waitFor(() => page(`return document.querySelector('[data-wb-button="Hand (H)"]').getAttribute('aria-pressed') === 'true'`), { what: "the hand tool active" });
});

test("a broken sheet file shows its error and is left as it was after drawing elsewhere", async () => {
  await closeWhiteboard();
  const index = readIndex();
  const broken = { id: "wb-broken-000001", name: "Broken", createdAt: 1, updatedAt: Date.now() + 1000, locked: false, saved: true };
  const brokenFile = path.join(folder, `${broken.id}.excalidraw`);
  fs.writeFileSync(brokenFile, "{ not a drawing");
  fs.writeFileSync(indexFile, JSON.stringify({ ...index, sheets: [...index.sheets, broken], lastOpenedId: broken.id }, null, 2) + "\n");
  const before = fs.readFileSync(brokenFile);

  await openWhiteboard();
  await waitFor(() => page(`return document.querySelector('[data-sheet-error]')?.textContent.startsWith("Couldn't open this sheet: ") ?? false`), { what: "the sheet's error" });
  const text = await page(`return document.querySelector('[data-sheet-error]').textContent`);
  assert.match(text, /Its file is left as it is and won't be overwritten\. Open another sheet, or fix the file in the whiteboards folder\./);
  await shot("whiteboard-broken-sheet");

  await switchSheet("Sheet 1");
  await waitFor(async () => (await painted()) > 200, { what: "Sheet 1's drawing" });
  await switchSheet("Broken");
  await waitFor(() => page(`return !!document.querySelector('[data-sheet-error]')`), { what: "the error again" });
  await new Promise((r) => setTimeout(r, 1200));
  assert.deepEqual(fs.readFileSync(brokenFile), before);
  await switchSheet("Sheet 1");
});

test("a locked sheet is view only and a sheet background is stored 300 ms after it is chosen", async () => {
  const id = readIndex().sheets.find((s) => s.name === "Sheet 1").id;
  await page(`document.querySelector('[data-wb-button="Lock sheet"]').click()`);
  await waitFor(() => readIndex().sheets.find((s) => s.id === id).locked === true, { what: "the lock stored" });
  await waitFor(() => page(`return document.querySelector('[data-wb-button="Select (V)"]').disabled && document.querySelector('[data-wb-button="Hand (H)"]').getAttribute('aria-pressed') === 'true'`), { what: "the drawing tools disabled" });
  await page(`document.querySelector('[data-wb-button="Unlock sheet"]').click()`);
  await waitFor(() => readIndex().sheets.find((s) => s.id === id).locked === false, { what: "the sheet unlocked" });

  await page(`document.querySelector('[data-wb-button="Sheet background"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-background-panel]')`), { what: "the background panel" });
  await page(`document.querySelector('[data-pattern-choice="grid"]').click()`);
  await page(`document.querySelector('[data-fill-choice="#f8f1e3"]').click()`);
  await waitFor(() => page(`return document.querySelector('.whiteboard-backdrop')?.dataset.pattern === 'grid'`), { what: "the grid shown" });
  await waitFor(() => JSON.stringify(readIndex().sheets.find((s) => s.id === id).background) === JSON.stringify({ pattern: "grid", color: "#f8f1e3", opacity: 1 }), { what: "the background stored" });
  assert.equal(await page(`return document.querySelector('[data-sheet-canvas] .excalidraw').classList.contains('theme--dark')`), false);
  await shot("whiteboard-background");
  await page(`[...document.querySelectorAll('[data-background-panel] button')].find((b) => b.textContent === 'Reset to default').click()`);
  await waitFor(() => !("background" in readIndex().sheets.find((s) => s.id === id)), { what: "the default background removed from the index" });
});

test("an agent draws two joined boxes on a new sheet and reads them back", async () => {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve(window.__orvexWhiteboard).then(async (w) => {
       const live = w.live();
       const drawn = await live.draw({ name: "Flow", ops: { add: [
         { type: "rectangle", id: "a", x: 0, y: 0, width: 160, height: 80, label: "Start" },
         { type: "rectangle", id: "b", x: 400, y: 0, width: 160, height: 80, label: "Finish" },
         { type: "arrow", from: "a", to: "b" } ] } });
       await new Promise((r) => setTimeout(r, 600));
       const again = await live.draw({ sheetId: drawn.sheetId, ops: { add: [{ type: "ellipse", id: "a", x: 0, y: 200 }] } });
       const read = await live.read({ sheetId: drawn.sheetId });
       let missing = null;
       try { await live.draw({ sheetId: "wb-none", ops: {} }); } catch (e) { missing = e.message; }
       done({ drawn, again, read, missing });
     }).catch((e) => done({ error: String(e) }));`,
  );
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.drawn.name, "Flow");
  assert.equal(result.drawn.created, true);
  assert.match(result.drawn.note, /^Drew 3$|^Drawing as the sheet opens$/);
  assert.equal(result.again.note, "Drew 1");
  assert.equal(result.missing, "No Whiteboard sheet has id wb-none. Leave out sheetId to make a new sheet.");
  const lines = result.read.elements;
  assert.match(lines.find((l) => l.startsWith("a rectangle")), /^a rectangle x=0 y=0 w=160 h=80 "Start"$/);
  assert.match(lines.find((l) => l.startsWith("arrow ")), /^arrow arrow from=a to=b x=168 y=40 w=224 h=0$/);
  assert.ok(lines.some((l) => l.startsWith("a-2 ellipse")));
  assert.equal(await sheetName(), "Flow");
  await waitFor(async () => (await painted()) > 500, { what: "the agent's drawing shown" });
  await shot("whiteboard-agent-drawing");

  // An icon from the picker lands on the sheet as an image; a rename reaches the sheet list.
  await page(`document.querySelector('[data-wb-button="Insert icon"]').click()`);
  await waitFor(() => page(`return /free icons · uses the current stroke colour$/.test(document.querySelector('[data-icon-picker]')?.textContent ?? '')`), { what: "the icons loaded", timeoutMs: 20000 });
  await session.typeKeys("home");
  await waitFor(() => page(`return /\\d+ matches/.test(document.querySelector('[data-icon-picker]').textContent)`), { what: "the matches" });
  await shot("whiteboard-icon-picker");
  await session.typeKeys("\uE007");
  await waitFor(() => page(`return !document.querySelector('[data-icon-picker]')`), { what: "the picker closed" });
  const flowFile = path.join(folder, `${result.drawn.sheetId}.excalidraw`);
  await waitFor(() => fs.existsSync(flowFile) && JSON.parse(fs.readFileSync(flowFile, "utf8")).elements.some((e) => e.type === "image" && !e.isDeleted), { what: "the icon saved with the sheet", timeoutMs: 5000 });
  const savedFiles = JSON.parse(fs.readFileSync(flowFile, "utf8")).files;
  assert.match(Object.values(savedFiles)[0].dataURL, /^data:image\/svg\+xml;base64,/);

  await page(`document.querySelector('[data-sheet-name]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`);
  await waitFor(() => page(`return document.activeElement?.getAttribute('aria-label') === 'Sheet name'`), { what: "the name field" });
  await page(`document.activeElement.select()`);
  await session.typeKeys("release   flow\uE007");
  await waitFor(() => readIndex().sheets.some((s) => s.id === result.drawn.sheetId && s.name === "release flow"), { what: "the renamed sheet stored" });
});

test("the font menu offers the extra fonts; new text is drawn and measured in its own face", async () => {
  const FONTS = ["Excalifont", "Kalam", "Shantell Sans", "Caveat", "Geist", "Geist Mono", "Nunito", "Comic Shanns", "Lilita One", "Liberation Sans", "Cascadia", "Virgil"];
  const menu = async () => {
    await page(`document.querySelector('[data-wb-button="Font"]').click()`);
    await waitFor(() => page(`return !!document.querySelector('[data-wb-menu="Font"]')`), { what: "the font menu" });
    return page(`return [...document.querySelectorAll('[data-wb-menu="Font"] [role=menuitem]')].map((b) => [b.textContent, !!b.querySelector('svg')])`);
  };
  // A new sheet's text starts in Shantell Sans.
  const items = await menu();
  assert.deepEqual(items.map(([name]) => name), FONTS);
  assert.deepEqual(items.filter(([, checked]) => checked).map(([name]) => name), ["Shantell Sans"]);
  await page(`[...document.querySelectorAll('[data-wb-menu="Font"] [role=menuitem]')].find((b) => b.textContent === 'Kalam').click()`);

  const sheetId = readIndex().sheets.find((s) => s.name === "release flow").id;
  const TEXT = "Handwritten margin note";
  const drawn = await session.executeAsync(
    `const [sheetId, text, done] = arguments;
     window.__orvexWhiteboard.live().draw({ sheetId, ops: { add: [{ type: "text", id: "note", x: 0, y: 400, text, fontSize: 20 }] } }).then(done, (e) => done({ error: String(e) }));`,
    [sheetId, TEXT],
  );
  assert.equal(drawn.note, "Drew 1");
  const file = path.join(folder, `${sheetId}.excalidraw`);
  const note = () => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")).elements.find((e) => e.id === "note" && !e.isDeleted) : null);
  await waitFor(() => note(), { what: "the text saved", timeoutMs: 5000 });
  assert.equal(note().fontFamily, 101);
  // Its width is the Kalam face's, not a fallback face's.
  const widths = await page(
    `const c = document.createElement('canvas').getContext('2d'); const w = (f) => { c.font = f; return c.measureText(arguments[0]).width; };
     return { loaded: document.fonts.check('20px "Kalam"'), kalam: w('20px Kalam, Segoe UI Emoji'), fallback: w('20px Segoe UI Emoji') };`,
    [TEXT],
  );
  assert.equal(widths.loaded, true);
  assert.ok(Math.abs(note().width - widths.kalam) < 1.5, `text width ${note().width} measured in Kalam ${widths.kalam}`);
  assert.ok(Math.abs(widths.kalam - widths.fallback) > 3, `Kalam ${widths.kalam} differs from the fallback ${widths.fallback}`);
  await page(`document.querySelector('[data-wb-button="Fit to content"]').click()`);
  await shot("whiteboard-kalam-text");

  // An SVG export carries the extra fonts it uses, so that it shows in them elsewhere too.
  const svgFile = path.join(E2E_WORK, "release-flow.svg");
  fs.rmSync(svgFile, { force: true });
  await page(`document.querySelector('[data-wb-button="Export"]').click()`);
  await page(`[...document.querySelectorAll('[data-wb-menu="Export"] [role=menuitem]')].find((b) => b.textContent.includes('SVG image')).click()`);
  await answerSaveChooser("Export sheet", svgFile);
  await waitFor(() => page(`return /export/i.test(document.querySelector('[data-whiteboard-message]')?.textContent ?? '')`), { what: "the export's message", timeoutMs: 10000 });
  assert.equal(await page(`return document.querySelector('[data-whiteboard-message]').textContent`), "Exported SVG image");
  assert.ok(fs.existsSync(svgFile), "the SVG written where it was asked");
  const svg = fs.readFileSync(svgFile, "utf8");
  assert.match(svg, /@font-face \{ font-family: "Kalam"; [^}]*src: url\(data:font\/woff2;base64,d09GMg/);
  assert.match(svg, /@font-face \{ font-family: "Shantell Sans"; /);
  assert.match(svg, /font-family="Kalam, Segoe UI Emoji"/);
});

test("a new chat closes the whiteboard instead of opening under it", async () => {
  const store = "window.__orvexWorkspace.root.store.get()";
  const tabsBefore = await page(`return ${store}.tabs.length`);
  await page(`document.querySelector('[data-new-tab-group] button').click()`);
  await waitFor(() => page(`return ${store}.tabs.length === ${tabsBefore + 1} && !document.querySelector('[data-surface=whiteboard]')`), { what: "the new chat shown, the whiteboard closed" });
  const newTab = await page(`return ${store}.activeTabId`);
  await waitFor(() => page(`return document.querySelector('[data-workspace-tab="${newTab}"] [data-composer-input]') !== null`), { what: "the new chat's composer" });
  await shot("whiteboard-closed-for-new-chat");
});

test("Focus's Whiteboard button leaves Focus and opens the whiteboard", async () => {
  pressX11Keys(["ctrl+shift+e"], { window: workspaceWindows().at(-1) });
  await waitFor(() => page("return !!document.querySelector('[data-focus-view] button[aria-label=Whiteboard]')"), { what: "Focus with its Whiteboard button" });
  await page("document.querySelector('[data-focus-view] button[aria-label=Whiteboard]').click()");
  await waitFor(() => page("return !document.querySelector('[data-focus-view]') && !!document.querySelector('[data-whiteboard][data-ready]')"), { what: "the whiteboard out of Focus", timeoutMs: 30000 });
  await closeWhiteboard();
});

test("a sheet's chat (the real claude) draws on its own sheet through the app command line", { skip: noClaude }, async () => {
  await openWhiteboard();
  const composer = await waitFor(() => page("return document.querySelector('[data-sheet-chat-dock] [data-agent-chat-composer]')?.getAttribute('data-agent-chat-composer') ?? null"), { what: "the sheet's chat", timeoutMs: 30000 });
  const sheetId = Object.entries(JSON.parse(await page("return localStorage.getItem('orvex.whiteboardChats.v1')"))).find(([, chat]) => chat === composer)?.[0];
  assert.ok(sheetId, "the chat belongs to the shown sheet");
  // Claude Code's auto mode needs its online safety check, which an offline run does not have:
  // here the chat asks before it runs the command, and the person allows it.
  await page("window.__orvexWorkspace.root.store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === arguments[0] ? { ...s, runtimeMode: 'supervised' } : s)) }))", [composer]);
  await session.click(`[data-sheet-chat-dock] [data-agent-chat-composer="${composer}"] [data-composer-input]`);
  await session.typeKeys("Draw the release flow: build, then ship.");
  await session.typeKeys(KEY.enter);
  const asked = await waitFor(() => fake.requests.find((q) => allText(q).includes("<orvex_whiteboard_sheet>")), { timeoutMs: 60000, what: "the sheet turn at the model" });
  assert.match(allText(asked), new RegExp(`the sheet with id ${sheetId}\\.`));
  await waitFor(async () => {
    await page("[...document.querySelectorAll('[data-sheet-chat-dock] [data-approval-buttons] button')].find((x) => x.textContent === 'Allow once')?.click()");
    return fake.requests.some((q) => lastUserText(q).includes("<tool_result>"));
  }, { timeoutMs: 60000, what: "the command's result at the model" });
  const resultBlock = fake.requests.find((q) => lastUserText(q).includes("<tool_result>")).messages.at(-1).content.find((c) => c.type === "tool_result");
  const result = typeof resultBlock.content === "string" ? resultBlock.content : contentTexts(resultBlock.content).join("\n");
  assert.match(result, /"ok":\s*true/);
  assert.match(result, new RegExp(`"sheetId":\\s*"${sheetId}"`));
  // On that sheet, live and in its file.
  const sheetFile = path.join(folder, `${sheetId}.excalidraw`);
  const labels = () => (fs.existsSync(sheetFile) ? JSON.parse(fs.readFileSync(sheetFile, "utf8")).elements.filter((e) => !e.isDeleted && e.type === "text").map((e) => e.text).sort() : []);
  await waitFor(() => labels().includes("Build") && labels().includes("Ship"), { what: "the boxes in the sheet's file", timeoutMs: 10000 });
  const read = await session.executeAsync("const done = arguments[arguments.length - 1]; window.__orvexWhiteboard.live().read({ sheetId: arguments[0] }).then(done, (e) => done({ error: String(e) }))", [sheetId]);
  assert.ok(read.elements.some((l) => /^build rectangle .*"Build"$/.test(l)), JSON.stringify(read.elements));
  assert.ok(read.elements.some((l) => /^\S+ arrow from=build to=ship /.test(l)), JSON.stringify(read.elements));
  await waitFor(async () => /Drew the release flow\./.test((await page("return document.querySelector('[data-sheet-chat-dock]')?.innerText ?? ''")) ?? ""), { timeoutMs: 60000, what: "the answer in the dock" });
  await shot("whiteboard-sheet-chat-drew");
});
