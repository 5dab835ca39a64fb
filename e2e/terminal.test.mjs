// Terminals in the real program: the workspace's dock runs the user's shell
// in the core, the page's emulator shows it, and typing, resizing, exiting,
// restarting, reloading, moving the dock and closing act on the real shell.
// Each test opens its own project folder's dock through the title bar's
// terminal button, as a person does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { closeProgram, invokeIn, KEY, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";

const WORKSPACE_AND_TERMINALS = [
  "typeof window.__orvexTerminal === 'object' && !!window.__orvexWorkspace?.root && !document.getElementById('boot-splash')",
  "the workspace and the terminal automation",
];

let session;
const home = process.env.ORVEX_E2E_HOME ?? "/tmp";

function folder(name) {
  const path = join(home, "terminals", name);
  mkdirSync(path, { recursive: true });
  return path;
}

const page = (script, args = []) => session.execute(script, args);
const screen = (id) => page("return window.__orvexTerminal.screen(arguments[0])", [id]);
const dock = () => page("return window.__orvexWorkspace.dock()");
const toggleTerminal = () => session.click('[data-title-bar] button[aria-label^="Toggle terminal"]');

// Switches the window to the folder as its project and opens the project's
// dock with one new terminal; the terminals' ids.
async function openDock(cwd) {
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [cwd]);
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().projectCwd")) === cwd, { what: `the window in ${cwd}` });
  await toggleTerminal();
  const opened = await waitFor(async () => {
    const d = await dock();
    return d?.open && d.pane.files.length === 1 ? d : null;
  }, { what: "the project's dock" });
  return opened.pane.files.map((entry) => entry.id);
}

async function waitForScreen(id, test, what) {
  return waitFor(async () => {
    const text = await screen(id);
    return text !== null && test(text) ? text : false;
  }, { what, timeoutMs: 20000 });
}

// Focuses the emulator and types a command line into it through real key events.
async function run(command) {
  const shown = ".workspace-dock .orvex-terminal-dock__view:not([hidden]) .xterm-screen";
  await waitFor(() => page("return !!document.querySelector(arguments[0])", [shown]), { what: "the emulator" });
  await session.click(shown);
  await session.typeKeys(command + KEY.enter);
}

async function prompt(id, marker) {
  await run(`echo ${marker}-$((40 + 2))`);
  await waitForScreen(id, (text) => text.includes(`${marker}-42`), `${marker} from the shell`);
}

before(async () => {
  session = await openProgram(WORKSPACE_AND_TERMINALS);
  await session.windowRect({ width: 1500, height: 900 });
});

// The projects and docks opened here are forgotten, so later files start on
// the workspace they expect.
after(async () => {
  await closeProgram(session);
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql("DELETE FROM workspace_snapshot");
});

test("a dock terminal runs the user's shell: typing, colour answers, folder reports and Ctrl+C", async () => {
  const cwd = folder("first");
  const [id] = await openDock(cwd);
  await prompt(id, "ready");
  await run("echo $TERM_PROGRAM");
  await waitForScreen(id, (text) => /\nOrvex\s*(\n|$)/.test(text), "TERM_PROGRAM");

  // The emulator answers the background query from the page's own colour.
  const expected = await page(`
    const probe = document.createElement("span");
    probe.style.color = "var(--color-background-base)";
    document.body.appendChild(probe);
    const [r, g, b] = getComputedStyle(probe).color.match(/\\d+/g).map(Number);
    probe.remove();
    return [r, g, b].map((c) => c.toString(16).padStart(2, "0").repeat(2)).join("/");`);
  await run(`printf '\\e]11;?\\a'; IFS= read -rs -d '\\' -t 3 reply; echo "answer:\${reply#?}"`);
  await waitForScreen(id, (text) => text.includes(`answer:]11;rgb:${expected}`), "the OSC 11 answer");

  // "%%" is printf's own escape for the report's "%".
  await run(`printf '\\e]7;file://host/srv/a%%20b\\a'`);
  await waitFor(async () => (await dock()).pane.files[0].cwd === "/srv/a b", { what: "the reported folder" });
  const [entry] = (await dock()).pane.files;
  assert.equal(entry.path, "a b");
  assert.equal(await page("return document.querySelector('[role=tablist][aria-label=Terminals] [role=tab][aria-selected=true]').textContent"), "a b");

  await run("sleep 30; echo not-interrupted");
  await new Promise((resolve) => setTimeout(resolve, 300));
  await session.pressKeys([KEY.control], "c");
  await prompt(id, "after-interrupt");
  assert.ok(!(await screen(id)).split("\n").includes("not-interrupted"), "Ctrl+C reached the shell");
  await shot("terminal-dock");

  // With text selected Ctrl+C copies instead of interrupting; Ctrl+V pastes it.
  await run("printf 'copy-%s\\n' me-now");
  await waitForScreen(id, (text) => text.split("\n").includes("copy-me-now"), "the text to copy");
  await run("sleep 2; echo slept-through");
  assert.equal(await page("return window.__orvexTerminal.select(arguments[0], 'copy-me-now')", [id]), true);
  await page("window.__copies = []; document.addEventListener('copy', (e) => setTimeout(() => window.__copies.push(e.defaultPrevented)), true)");
  await session.pressKeys([KEY.control], "c");
  await waitFor(async () => (await page("return window.__copies")).includes(true), { what: "the copy" });
  await waitForScreen(id, (text) => text.split("\n").includes("slept-through"), "the sleep to finish uninterrupted");
  await session.typeKeys("echo pasted:");
  await session.pressKeys([KEY.control], "v");
  await session.typeKeys(KEY.enter);
  await waitForScreen(id, (text) => text.split("\n").includes("pasted:copy-me-now"), "the pasted text");
});

test("the grid follows the window, and the alternate screen stretches its cells", async () => {
  const [id] = await openDock(folder("resize"));
  await prompt(id, "sized");
  const sizeNow = async () => {
    const grid = await page("return window.__orvexTerminal.grid(arguments[0])", [id]);
    return `${grid.rows} ${grid.cols}`;
  };
  await run("stty size");
  const first = await sizeNow();
  await waitForScreen(id, (text) => text.includes(`\n${first}`), "the first stty size");

  // At this width the dock's columns fill it in whole pixels: the emulator
  // draws letter spacing in whole pixels only, so a leftover of less than half
  // a pixel per column stays uncovered on the alternate screen.
  await session.windowRect({ width: 1245, height: 720 });
  await waitFor(async () => (await sizeNow()) !== first, { what: "a new grid" });
  await new Promise((resolve) => setTimeout(resolve, 200));
  const second = await sizeNow();
  await run("clear; stty size");
  await waitForScreen(id, (text) => text.includes(second), "the second stty size");
  assert.notEqual(first, second);

  await run("printf '\\e[?1049h'; sleep 2; printf '\\e[?1049l'");
  await waitFor(() => page("return !!document.querySelector('.orvex-terminal--alt-screen')"), { what: "the alternate screen" });
  const cover = await page(`
    const host = document.querySelector('.orvex-terminal--alt-screen .orvex-terminal__host');
    const screen = host.querySelector('.xterm-screen').getBoundingClientRect();
    const box = host.getBoundingClientRect();
    return { width: box.width - 1 - screen.width, height: box.height - screen.height };`);
  // Cells are whole device pixels high, so up to a pixel per row may stay uncovered.
  const { rows } = await page("return window.__orvexTerminal.grid(arguments[0])", [id]);
  assert.ok(Math.abs(cover.width) < 2 && cover.height >= 0 && cover.height < rows, JSON.stringify({ ...cover, rows }));
  await shot("terminal-alt-screen");
  await waitFor(() => page("return !document.querySelector('.orvex-terminal--alt-screen')"), { what: "the normal screen" });
  await session.windowRect({ width: 1500, height: 900 });
});

test("exit shows the code with Restart; a killed shell shows no code", async () => {
  const [id] = await openDock(folder("exit"));
  await prompt(id, "alive");
  await run("exit 1");
  await waitForScreen(id, (text) => text.includes("[process exited (1)]"), "the exit line");
  await waitFor(async () => (await page("return document.querySelector('.orvex-terminal__status')?.textContent")) === "Process exited (1).Restart", {
    what: "the status bar",
  });
  await shot("terminal-exited");
  await session.click("button[aria-label='Restart terminal']");
  await waitFor(() => page("return !document.querySelector('.orvex-terminal__status')"), { what: "the bar to go" });
  await prompt(id, "restarted");
  assert.ok(!(await screen(id)).includes("[process exited (1)]"), "Restart clears the screen");

  const killed = await invokeIn(session, "pty_kill", { id });
  assert.equal(killed.ok, true);
  await waitForScreen(id, (text) => text.includes("[process exited]"), "the exit line without a code");
  assert.equal(await page("return document.querySelector('.orvex-terminal__status-text').textContent"), "Process exited.");
});

test("output made while the window is away shows when it comes back", async () => {
  const [id] = await openDock(folder("away"));
  await prompt(id, "before");
  await session.minimize();
  const written = await invokeIn(session, "pty_write", { id, data: "for i in 1 2 3; do echo away-$i; done\r" });
  assert.equal(written.ok, true);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await session.windowRect({ width: 1500, height: 900 });
  await waitForScreen(id, (text) => text.includes("away-3"), "the output made while away");
  const text = await screen(id);
  assert.equal(text.split("\n").filter((line) => line === "away-2").length, 1, "each line written once");
});

test("a dock hidden and shown again keeps its screen and what was printed meanwhile", async () => {
  const [id] = await openDock(folder("hide"));
  await prompt(id, "kept");
  await session.click("button[aria-label='Hide Terminal (Ctrl+J)']");
  await waitFor(async () => (await screen(id)) === null, { what: "the emulator to go" });
  assert.equal((await invokeIn(session, "pty_write", { id, data: "echo hidden-$((6 * 7))\r" })).ok, true);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await toggleTerminal();
  const text = await waitForScreen(id, (text) => text.includes("hidden-42"), "the output made while hidden");
  assert.ok(text.includes("kept-42"), "the screen from before the hide is back");
  assert.equal(text.split("\n").filter((line) => line === "hidden-42").length, 1, "written once");
});

// Numbered lines, each in one of the eight colours; about 80 bytes a line.
function colouredLines(path, megabytes) {
  const pad = "-".repeat(60);
  const lines = [];
  let size = 0;
  for (let n = 1; size < megabytes * 1024 * 1024; n++) {
    const line = `\x1b[3${n % 8}m${String(n).padStart(8, "0")}\x1b[0m ${pad}\n`;
    lines.push(line);
    size += line.length;
  }
  writeFileSync(path, lines.join(""));
  return { lines: lines.length, bytes: size };
}

// The screen's lines that carry a line number, as numbers; null for a torn line.
function numberedLines(text) {
  return text
    .split("\n")
    .filter((line) => /^\d{8} /.test(line) || /^\d/.test(line))
    .map((line) => (/^\d{8} -{60}$/.test(line) ? Number(line.slice(0, 8)) : null));
}

test("a 100 MB flood of coloured lines reaches the emulator whole and in order", async () => {
  const cwd = folder("flood");
  const file = colouredLines(join(cwd, "lines.txt"), 100);
  const [id] = await openDock(cwd);
  await prompt(id, "ready");
  const written = await invokeIn(session, "pty_write", { id, data: `cat lines.txt; echo flood-$((40 + 2))\r` });
  assert.equal(written.ok, true);
  await waitFor(async () => (await screen(id))?.includes("\nflood-42"), { what: "the end of the flood", timeoutMs: 240000 });
  // Every byte the terminal made was parsed: the core's count, the window's and the emulator's agree.
  const total = (await invokeIn(session, "pty_replay", { id, offset: 0 })).value.total;
  const counts = await waitFor(async () => {
    const c = await page("return window.__orvexTerminal.counts(arguments[0])", [id]);
    return c.parsed === c.received ? c : false;
  }, { what: "the emulator to parse what it received" });
  assert.equal(counts.received, total);
  assert.ok(total > file.bytes + file.lines, `${total} bytes for a file of ${file.bytes} (and a CR per line)`);
  // The scrollback ends with the file's last lines, whole and in order.
  const numbers = numberedLines(await screen(id));
  assert.ok(numbers.length > 1000, `${numbers.length} numbered lines on the screen`);
  assert.ok(!numbers.includes(null), "no torn or garbled line");
  const last = numbers.at(-1);
  assert.equal(last, file.lines);
  assert.deepEqual(numbers, numbers.map((_, i) => last - numbers.length + 1 + i));
});

test("a terminal hidden through a burst shows the newest output whole when it comes back", async () => {
  const [id] = await openDock(folder("burst"));
  await prompt(id, "before-burst");
  await session.click("button[aria-label='Hide Terminal (Ctrl+J)']");
  await waitFor(async () => (await screen(id)) === null, { what: "the emulator to go" });
  // More than the window keeps for a hidden terminal and more than the core's replay buffer.
  assert.equal((await invokeIn(session, "pty_write", { id, data: `for i in $(seq 1 40000); do printf '%08d %s\\n' $i ${"-".repeat(60)}; done; echo burst-$((6 * 7))\r` })).ok, true);
  await waitFor(async () => (await invokeIn(session, "pty_replay", { id, offset: 0 })).value.total > 2_800_000, { what: "the burst", timeoutMs: 60000 });
  await new Promise((resolve) => setTimeout(resolve, 300));
  await toggleTerminal();
  const text = await waitForScreen(id, (text) => text.includes("\nburst-42"), "the burst's end");
  // The kept output may begin inside a line; every line after that one is whole.
  const numbers = numberedLines(text).slice(1);
  assert.ok(!numbers.includes(null), "no torn line after the first kept one");
  assert.equal(numbers.at(-1), 40000);
  assert.deepEqual(numbers, numbers.map((_, i) => 40000 - numbers.length + 1 + i), "the newest lines, in order");
});

test("Move Terminal moves the dock; the handle resizes it; closing ends the shell", async () => {
  const [id] = await openDock(folder("move"));
  await prompt(id, "movable");
  await session.click("button[aria-label='Move Terminal']");
  const items = await waitFor(
    () =>
      page(`const menu = document.querySelector("[role=menu][aria-label='Move terminal']");
            return menu && [...menu.querySelectorAll('[role=menuitemradio]')].map((item) => [item.textContent, item.getAttribute('aria-checked')]);`),
    { what: "the Move terminal menu" },
  );
  assert.deepEqual(items, [
    ["Dock Bottom", "true"],
    ["Dock Top", "false"],
    ["Dock Left", "false"],
    ["Dock Right", "false"],
  ]);
  await shot("terminal-move-menu");
  await session.click("[role=menu] [role=menuitemradio]:nth-child(4)");
  await waitFor(async () => (await dock()).side === "right", { what: "the dock on the right" });
  // The size carries over to the new side, limited by that side's bounds.
  assert.equal((await dock()).size, 220);
  const columns = await page("return document.querySelector('.workspace-dock-grid').style.gridTemplateColumns");
  assert.match(columns, / 220px$/);
  assert.equal(await page("return document.querySelector('[role=menu]')"), null);

  // Dragging the handle left widens a right dock; a double click restores the default.
  const handle = await session.find("[role=separator][aria-label='Resize terminal']");
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": handle }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: -60, y: 0, duration: 100 },
        { type: "pointerMove", origin: "pointer", x: -40, y: 0, duration: 100 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await waitFor(async () => (await dock()).size === 320, { what: "the committed size" });
  await session.click("[role=separator][aria-label='Resize terminal']");
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await waitFor(async () => (await dock()).size === 360, { what: "the default size again" });
  await shot("terminal-dock-right");

  await session.click("button[aria-label='New Terminal (Ctrl+`)']");
  const second = await waitFor(async () => (await dock()).pane.files[1]?.id, { what: "a second terminal" });
  await prompt(second, "second");
  // Dragging the second tab before the first reorders the strip.
  const [first] = await page(
    "return [...document.querySelectorAll('[role=tablist][aria-label=Terminals] [role=tab]')].map((tab) => { const r = tab.getBoundingClientRect(); return { x: r.left, y: r.top + r.height / 2 }; })",
  );
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": await session.find("[role=tab]:nth-child(2) .orvex-terminal-dock__tab-label") }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: -20, y: 0, duration: 50 },
        { type: "pointerMove", origin: "viewport", x: Math.round(first.x) + 2, y: Math.round(first.y), duration: 100 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await waitFor(async () => (await dock()).pane.files[0].id === second, { what: "the reordered tabs" });
  await session.click(`[role=tablist][aria-label=Terminals] [role=tab][aria-selected=true] button[aria-label^='Close']`);
  await waitFor(async () => (await dock()).pane.files.length === 1, { what: "the close" });
  const status = await invokeIn(session, "pty_status", { id: second });
  assert.deepEqual(status, { ok: false, error: "Terminal is not running" });
  assert.equal((await dock()).pane.activeFileId, id);
  await session.click(`[role=tablist][aria-label=Terminals] [role=tab][aria-selected=true] button[aria-label^='Close']`);
  await waitFor(async () => (await dock()) === null, { what: "the dock to go with its last terminal" });
  assert.deepEqual(await invokeIn(session, "pty_status", { id }), { ok: false, error: "Terminal is not running" });
});

test("after a reload the terminal waits for Start, which gives a fresh shell", async () => {
  const cwd = folder("reload me");
  const [id] = await openDock(cwd);
  await prompt(id, "old-shell");
  // The stored layout holds the dock before the page goes.
  await waitFor(() => sql("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1").includes(id), { what: "the dock in the stored layout" });
  // The reload comes after this script has answered; a check made while the page
  // is being replaced may get no answer, so each check has a short time of its own.
  await page("window.__beforeReload = true; setTimeout(() => location.reload(), 50)");
  await waitFor(
    async () => (await session.execute(`return !window.__beforeReload && ${WORKSPACE_AND_TERMINALS[0]}`, [], 3000)) === true,
    { what: "the reloaded page", timeoutMs: 40000 },
  );
  // The workspace comes back with the project's dock and its terminal, not started.
  await waitFor(async () => (await dock())?.pane.files.some((entry) => entry.id === id), { what: "the restored dock" });
  const placeholder = await waitFor(
    () => page("return document.querySelector('.orvex-terminal-placeholder')?.innerText"),
    { what: "the placeholder" },
  );
  assert.match(placeholder, /reload me/);
  assert.match(placeholder, /This terminal hasn't started yet\. Nothing is running\./);
  await shot("terminal-placeholder");
  await session.click("button[aria-label='Start Terminal in reload me']");
  await prompt(id, "new-shell");
  assert.ok(!(await screen(id)).includes("old-shell-42"), "the fresh shell shows none of the old output");
});

test("with WebGL asked for, a terminal draws with WebGL or falls back to the default renderer", async () => {
  await page("localStorage.setItem('orvex.gpuTerminalRendering', '1')");
  const [id] = await openDock(folder("webgl"));
  await prompt(id, "drawn");
  const webgl = await page("return window.__orvexTerminal.webgl(arguments[0])", [id]);
  assert.equal(typeof webgl, "boolean");
  assert.ok((await page("return window.__orvexTerminal.webglCount()")) <= 8);
  await shot(`terminal-renderer-${webgl ? "webgl" : "default"}`);
  await page("localStorage.removeItem('orvex.gpuTerminalRendering')");
});
