// A small WebDriver client over plain fetch, enough for the end-to-end tests,
// and the few things every test file needs around the program it drives.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, { timeoutMs = 60000 } = {}) {
    // The driver runs one session at a time. A session still recorded here was
    // left by a test file stopped before it could close its program (its time
    // ran out): it is ended first, or every later file would be refused.
    try {
      const stale = fs.readFileSync(OPEN_SESSION, "utf8").trim();
      if (stale) await request(base, "DELETE", `/session/${stale}`, undefined, 15000).catch(() => {});
    } catch {
      // None recorded.
    }
    const value = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    try {
      fs.writeFileSync(OPEN_SESSION, value.sessionId);
    } catch {
      // No work folder (a benchmark's run): nothing to record into.
    }
    return new Session(base, value.sessionId);
  }

  cmd(method, path, body, timeoutMs = 30000) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  setTimeouts(t) {
    return this.cmd("POST", "/timeouts", t);
  }
  url() {
    return this.cmd("GET", "/url");
  }
  title() {
    return this.cmd("GET", "/title");
  }
  navigate(url) {
    return this.cmd("POST", "/url", { url });
  }
  // Runs a function body in the page; `arguments` holds args.
  execute(script, args = [], timeoutMs = 30000) {
    return this.cmd("POST", "/execute/sync", { script, args }, timeoutMs);
  }
  // The body calls arguments[arguments.length - 1](result) when done.
  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }
  // The page as a PNG, written to `file`.
  async screenshot(file) {
    const { writeFileSync } = await import("node:fs");
    writeFileSync(file, Buffer.from(await this.cmd("GET", "/screenshot"), "base64"));
  }
  // Input actions (keys, pointer) as the WebDriver actions command takes them.
  actions(actions) {
    return this.cmd("POST", "/actions", { actions });
  }
  // Types text (WebDriver key codes included) into the focused element.
  typeKeys(text) {
    const keys = [...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
    return this.actions([{ type: "key", id: "keyboard", actions: keys }]);
  }
  // A key pressed with modifiers held, e.g. pressKeys([KEY.control], "c").
  pressKeys(modifiers, key) {
    const down = modifiers.map((value) => ({ type: "keyDown", value }));
    const up = [...modifiers].reverse().map((value) => ({ type: "keyUp", value }));
    return this.actions([
      { type: "key", id: "keyboard", actions: [...down, { type: "keyDown", value: key }, { type: "keyUp", value: key }, ...up] },
    ]);
  }
  // The first element matching a CSS selector (a WebDriver element
  // reference), once there is one: a control a test has just caused to be
  // shown comes with the page's next render, which a loaded machine can put
  // off for seconds.
  async find(css, { timeoutMs = 15000 } = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        const value = await this.cmd("POST", "/element", { using: "css selector", value: css });
        return value[Object.keys(value)[0]];
      } catch (error) {
        if (error?.value?.error !== "no such element" || Date.now() >= end) throw error;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // A real click in the middle of the first element matching a CSS selector,
  // once nothing lies over that middle: a notice or a menu still fading out
  // can cover a control for a moment, and the driver refuses such a click
  // without sending it ("element click intercepted"). What covered it is
  // written to the log, and named in the error if it stays.
  async click(css, { timeoutMs = 15000 } = {}) {
    const end = Date.now() + timeoutMs;
    const element = await this.find(css, { timeoutMs });
    let covered = null;
    for (;;) {
      try {
        return await this.cmd("POST", `/element/${element}/click`, {});
      } catch (error) {
        if (error?.value?.error !== "element click intercepted") throw error;
        const over = await this.execute(
          `const e = arguments[0].getBoundingClientRect();
           const top = document.elementFromPoint(e.left + e.width / 2, e.top + e.height / 2);
           return top ? top.outerHTML.slice(0, 300) : "nothing";`,
          [{ "element-6066-11e4-a52e-4f735466cecf": element }],
        ).catch((e) => `unknown (${e.message})`);
        if (over !== covered) console.error(`e2e: a click on ${css} waits: it lies under ${over}`);
        covered = over;
        if (Date.now() >= end) throw new Error(`${error.message}: ${css} lies under ${over}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // Later commands run in the frame element matching a CSS selector, until switchToParent.
  async switchToFrame(css) {
    return this.cmd("POST", "/frame", { id: { "element-6066-11e4-a52e-4f735466cecf": await this.find(css) } });
  }
  switchToParent() {
    return this.cmd("POST", "/frame/parent", {});
  }
  windowRect(rect) {
    return rect ? this.cmd("POST", "/window/rect", rect) : this.cmd("GET", "/window/rect");
  }
  minimize() {
    return this.cmd("POST", "/window/minimize", {});
  }
  async close() {
    let refused = null;
    try {
      await this.cmd("DELETE", "", undefined, 15000);
    } catch (error) {
      // The program may already be gone, or the driver lost it.
      refused = error;
    }
    try {
      if (fs.readFileSync(OPEN_SESSION, "utf8").trim() === this.id) fs.rmSync(OPEN_SESSION, { force: true });
    } catch {
      // Nothing recorded.
    }
    if (refused) await endLostPrograms(refused);
  }
}

// A program whose driver session was lost (or would not end) can keep
// running, holding its global shortcuts and its windows, and every file after
// this one would meet it. It gets 10 s to end by itself (a refused close often
// comes while it is already on its way out), then it is ended by its pid:
// SIGTERM, and SIGKILL 10 s later. The driver runs one session at a time, so a
// program of this run still there once its session is closed is that session's.
async function endLostPrograms(why) {
  let pids;
  try {
    pids = programPids();
  } catch {
    return; // not under the e2e runner (a benchmark)
  }
  const alive = () => pids.filter((pid) => fs.existsSync(`/proc/${pid}`));
  const gone = (ms) => waitFor(() => !alive().length, { timeoutMs: ms }).then(() => true, () => false);
  if (await gone(10000)) return;
  const signal = (name) => {
    for (const pid of alive()) {
      try {
        process.kill(pid, name);
      } catch {}
    }
  };
  console.error(`e2e: the driver's session could not be closed (${why.message}); ending program ${alive().join(", ")}`);
  signal("SIGTERM");
  if (!(await gone(10000))) signal("SIGKILL");
}

async function request(base, method, path, body, timeoutMs) {
  let res, text;
  try {
    res = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    text = await res.text();
  } catch (error) {
    // fetch's own errors carry no message the test runner shows (a timeout's
    // is a DOMException): say which request it was.
    throw new Error(`${method} ${path}: ${error?.name === "TimeoutError" ? `no answer within ${timeoutMs} ms` : String(error?.message ?? error)}`);
  }
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, res.status, { message: text });
  }
  if (!res.ok) throw new WebDriverError(method, path, res.status, json.value);
  return json.value;
}

// WebDriver's codes for keys without a character.
export const KEY = { enter: "\uE007", escape: "\uE00C", control: "\uE009", shift: "\uE008", alt: "\uE00A" };

// Waits until fn() is truthy, polling every `everyMs`.
export async function waitFor(fn, { timeoutMs = 15000, everyMs = 100, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// A control of a composer's toolbar, which a narrow composer keeps behind
// "More controls": the row of more controls is opened when the control is
// not in sight.
export async function showComposerControl(session, composer, control) {
  const selector = `${composer} ${control}`;
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0]) || !!document.querySelector(arguments[1])`, [selector, `${composer} [data-composer-more]`]), { what: `the composer's ${control}` });
  if (!(await session.execute(`return !!document.querySelector(arguments[0])`, [selector]))) {
    // A row already open stays open: its control may only be coming.
    if (await session.execute(`return document.querySelector(arguments[0])?.getAttribute("aria-expanded") !== "true"`, [`${composer} [data-composer-more]`]))
      await session.click(`${composer} [data-composer-more]`);
    await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [selector]), { what: `${control} behind More controls` });
  }
  // The toolbar gives way in steps after each layout: a pointer click lands
  // where the control is only once it stays put from one frame to the next.
  await waitFor(
    () =>
      session.executeAsync(
        `const [selector, done] = arguments;
         const at = () => { const r = document.querySelector(selector)?.getBoundingClientRect(); return r ? [r.x, r.y, r.width, r.height].join() : null; };
         const first = at();
         requestAnimationFrame(() => requestAnimationFrame(() => done(first !== null && first === at())));`,
        [selector],
      ),
    { what: `${control} to stay put` },
  );
}

// Calls a command through the page's bridge: {ok, value} or {ok: false, error}.
// With `bytes`, args is an array of byte values sent as a Uint8Array.
export function invokeIn(session, name, args = {}, { bytes = false } = {}) {
  return session.executeAsync(
    `const [name, args, bytes, done] = arguments;
     const payload = bytes ? new Uint8Array(args) : args;
     window.__ORVEX__.invoke(name, payload).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    [name, args, bytes],
  );
}

// What openProgram can wait for before the tests begin: a page expression
// that turns true, and what it is called in the timeout message.
// Loaded, and (on a workspace page) booted: the splash is gone once the first render is on screen.
export const PAGE_LOADED = ["document.readyState === 'complete' && !document.getElementById('boot-splash')", "the page to load"];
export const BRIDGE_READY = ["typeof window.__ORVEX__ === 'object'", "the page bridge"];

// Starts the program (ORVEX_BIN, or a `binary` that execs it) with
// --automation under the driver at ORVEX_WEBDRIVER_URL and waits until
// `until` holds in its page.
export async function openProgram(until = PAGE_LOADED, { scriptMs = 15000, binary = process.env.ORVEX_BIN } = {}) {
  const session = await Session.create(process.env.ORVEX_WEBDRIVER_URL, {
    "webkitgtk:browserOptions": { binary, args: ["--automation"] },
  });
  try {
    await session.setTimeouts({ script: scriptMs, pageLoad: 30000 });
    const [expr, what] = until;
    // A program starting on a loaded machine can take well over the usual wait.
    await waitFor(async () => (await session.execute(`return ${expr}`)) === true, { what, timeoutMs: 60000 });
  } catch (error) {
    // The driver holds one session at a time: a program that never became
    // ready is closed here so the tests after this one can start theirs.
    await session.close().catch(() => {});
    throw error;
  }
  return session;
}

// Whether process `pid` was started for this run: other runs on the machine
// (the other shares of the suite) start the same executable, each with a home
// of its own.
export function ofThisRun(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`HOME=${process.env.ORVEX_E2E_HOME}`);
  } catch {
    return false;
  }
}

// The running copies of the program (ORVEX_BIN) of this run, without their own children.
export function programPids() {
  const bin = fs.realpathSync(process.env.ORVEX_BIN);
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== bin || !ofThisRun(entry)) continue;
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      out.push({ pid: Number(entry), ppid: Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) });
    } catch {}
  }
  const pids = new Set(out.map((p) => p.pid));
  return out.filter((p) => !pids.has(p.ppid)).map((p) => p.pid);
}

// The folder the e2e runner gives the program: its HOME lies inside it, and
// the program's data folder next to that.
export const E2E_WORK = path.dirname(process.env.ORVEX_E2E_HOME ?? "/tmp/orvex-e2e/home");

// The program's usage-endpoints.json: where the outside services it reaches
// live. The run writes its own (e2e/run: the npm registry on a port that
// refuses, so no tool's newly published version reaches a test); a file that
// puts a service of its own there adds it to the run's entries and puts the
// run's file back with the function returned.
const USAGE_ENDPOINTS = path.join(E2E_WORK, "data", "com.orvex.desktop", "usage-endpoints.json");
export function setUsageEndpoints(entries) {
  let before = null;
  try {
    before = fs.readFileSync(USAGE_ENDPOINTS, "utf8");
  } catch {
    // The run wrote none (a live-network run).
  }
  fs.mkdirSync(path.dirname(USAGE_ENDPOINTS), { recursive: true });
  fs.writeFileSync(USAGE_ENDPOINTS, JSON.stringify({ ...(before ? JSON.parse(before) : {}), ...entries }));
  return () => (before === null ? fs.rmSync(USAGE_ENDPOINTS, { force: true }) : fs.writeFileSync(USAGE_ENDPOINTS, before));
}
// The id of the driver session open now (see Session.create).
const OPEN_SESSION = path.join(E2E_WORK, "webdriver-session");
export const E2E_DB = path.join(E2E_WORK, "data", "com.orvex.desktop", "orvex.db");

// One statement against the program's orvex.db through the sqlite3 CLI; the
// trimmed output (with `json`, the parsed rows).
export function sql(statement, { json = false, db = E2E_DB } = {}) {
  const out = execFileSync("sqlite3", [...(json ? ["-json"] : []), db, statement], { encoding: "utf8" }).trim();
  return json ? (out ? JSON.parse(out) : []) : out;
}

// Closing the driver's session kills the program outright, as a crash would:
// a chat whose turn ended moments before may still be listed as in flight,
// and would come back interrupted and continue by itself. Waits until the
// program has stored that none of the named chats is in flight.
export async function waitTurnsStored(sessionIds) {
  const ids = sessionIds.map((id) => `'${id.replaceAll("'", "''")}'`).join(", ");
  await waitFor(() => sql(`SELECT count(*) FROM in_flight_sessions WHERE session_id IN (${ids})`) === "0", { what: "the finished turns stored" });
}

// Stores `snapshot` as the program's workspace layout, the one a window
// restores on its next start; waits first until the program has made its
// database, which a first start does only after the tests began.
export async function storeWorkspace(snapshot, options) {
  const text = JSON.stringify(snapshot).replaceAll("'", "''");
  const write = () =>
    sql(`INSERT INTO workspace_snapshot (id, snapshot_json, updated_at) VALUES (1, '${text}', 0)
         ON CONFLICT(id) DO UPDATE SET snapshot_json = excluded.snapshot_json`, options);
  await waitFor(() => {
    try {
      write();
      return true;
    } catch {
      return false;
    }
  }, { what: "the stored layout written" });
}

// A stored layout of one tab holding a blank chat in `cwd`.
export function blankChatWorkspace(id, cwd, { harness = "claude", model = "claude:sonnet-4.6", modelSettings = {}, runtimeMode = "supervised", title = "" } = {}) {
  return singleChatWorkspace({ id, cwd, harness, model, modelSettings, runtimeMode, title });
}

// A layout of one tab showing the stored session row `row`.
export function singleChatWorkspace(row) {
  return {
    tabs: [{ kind: "session", id: `tab-${row.id}`, layout: { type: "leaf", id: row.id }, focusedId: row.id, editorPanes: [], terminalPanes: [] }],
    sessions: [row],
    activeTabId: `tab-${row.id}`,
    projectCwd: row.cwd,
  };
}

// Opens the program on one stored chat in a tab of its own: a first start
// stores the session (and runs `prepare`(session) in its page, for local
// storage and the like), then the layout shows it, and the program starts
// again until `ready` holds. Returns the second session.
export async function openStoredChat(record, ready, { prepare } = {}) {
  const first = await openProgram(PAGE_LOADED);
  await invokeIn(first, "session_upsert", { session: record });
  if (prepare) await prepare(first);
  await first.close();
  // A program on its way out still writes its layout; the one stored here must come after.
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const { blocks: _blocks, ...row } = record;
  await storeWorkspace(singleChatWorkspace(row));
  sql("DELETE FROM in_flight_sessions");
  return openProgram(ready);
}

// Starts the program on a stored workspace: a first start makes the
// database (and runs `prepare`(session) in its page, to store chats and the
// like), the layout is written while no program runs, and the second start
// restores it, answering once `until` holds.
export async function openWithWorkspace(snapshot, until, { prepare, forgetInFlight = false, ...options } = {}) {
  const first = await openProgram(PAGE_LOADED);
  if (prepare) await prepare(first);
  await first.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace(snapshot);
  // Turns earlier files left in flight would otherwise be resumed into the layout.
  if (forgetInFlight) sql("DELETE FROM in_flight_sessions");
  return openProgram(until, { scriptMs: 60000, ...options });
}

// Ends the program and forgets its workspace, in-flight turns and the named
// sessions, so later tests start on the same data without them.
export async function closeForgetting(session, sessionIds) {
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  const ids = sessionIds.map((id) => `'${id.replaceAll("'", "''")}'`).join(", ");
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id IN (${ids})`);
}

// What the screen shows, for a person to look at, when ORVEX_E2E_SHOTS names
// a folder. It is read from X: the driver's own screenshot does not answer
// on some pages.
// `settleMs`: a wait first, for menus and cards that fade in (kept also when
// no pictures are taken, so a test runs the same either way).
export async function shot(name, settleMs = 0) {
  if (settleMs > 0) await new Promise((r) => setTimeout(r, settleMs));
  const shots = process.env.ORVEX_E2E_SHOTS;
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  execFileSync("import", ["-display", process.env.ORVEX_E2E_DISPLAY, "-window", "root", path.join(shots, `${name}.png`)]);
}

// The visible native chooser titled `title`, once it shows: its window and a
// test of whether it still shows, focused for keys.
async function focusedChooser(title, x11) {
  const windows = () => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], x11).trim().split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };
  const [id] = await waitFor(() => (windows().length ? windows() : false), { what: `the "${title}" chooser` });
  execFileSync("xdotool", ["windowfocus", "--sync", id], x11);
  return { id, windows };
}

// The program's native file chooser titled `title`, answered as a person
// would with real keys (xdotool on the test display): the location field
// (Ctrl+L) takes the full path of the file or folder, and Return chooses it.
//
// Ctrl+L on a chooser that opened on its Recent list reveals the location
// field and focuses it before the toolkit has realized it; keys that reach
// the field in that moment are dropped (on a loaded machine the whole path
// can go). So the path is typed until the field holds it, read back from the
// selection the field claims when all of its text is selected, and only then
// is Return sent. Each key goes to the chooser focused first: a window of the
// program coming up late can take the focus.
export async function answerFileChooser(title, path) {
  const x11 = { encoding: "utf8", env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY } };
  const { id, windows } = await focusedChooser(title, x11);
  const shown = () => windows().includes(id);
  const send = (args) => {
    execFileSync("xdotool", ["windowfocus", "--sync", id], x11);
    execFileSync("xdotool", args, x11);
  };
  const selected = () => {
    try {
      return execFileSync("xclip", ["-o", "-selection", "primary"], { ...x11, timeout: 10000, stdio: ["ignore", "pipe", "ignore"] });
    } catch {
      return null;
    }
  };
  const typed = fs.existsSync(path) && !fs.statSync(path).isDirectory() ? path : path.replace(/\/*$/, "/");
  send(["key", "ctrl+l"]);
  await waitFor(
    () => {
      send(["key", "ctrl+a"]);
      send(["type", "--delay", "20", typed]);
      send(["key", "ctrl+a"]);
      return selected() === typed;
    },
    { what: `the "${title}" chooser's location field to hold ${typed}`, timeoutMs: 60000 },
  );
  const keyTime = () => {
    try {
      return execFileSync("xprop", ["-id", id, "_NET_WM_USER_TIME"], x11).trim();
    } catch {
      return null;
    }
  };
  const before = keyTime();
  send(["key", "Return"]);
  const what = `the "${title}" chooser to choose ${typed}`;
  // The toolkit stamps the time of each key it takes on the window.
  await waitFor(() => !shown() || keyTime() !== before, { what: `the "${title}" chooser to take Return`, timeoutMs: 60000 });
  try {
    await waitFor(() => !shown(), { what, timeoutMs: 15000 });
    return;
  } catch {
    // Now and then on a loaded machine the chooser takes Return and stays
    // open with the path still in its field; "Open" then chooses it. A second
    // check of the path while the first is still under way is harmless.
  }
  send(["key", "ctrl+a"]);
  if (shown() && selected() === typed) send(["key", "alt+o"]);
  await waitFor(() => !shown(), { what, timeoutMs: 60000 });
}

// Answers a GTK save chooser titled `title` with a new file's full path,
// typed over the proposed name as a person would.
export async function answerSaveChooser(title, path) {
  const x11 = { encoding: "utf8", env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY } };
  const { id, windows } = await focusedChooser(title, x11);
  execFileSync("xdotool", ["key", "ctrl+a"], x11);
  execFileSync("xdotool", ["type", "--delay", "20", path], x11);
  execFileSync("xdotool", ["key", "Return"], x11);
  await waitFor(() => !windows().includes(id), { what: "the save chooser to close" });
}

// Real input on the test display, as a person gives it (xdotool).
export const X11 = { encoding: "utf8", env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY } };

// The visible workspace windows of the program (the wide ones titled "… Orvex").
export function workspaceWindows() {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Orvex$"], X11).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
  return ids.filter((id) => Number(/Geometry: (\d+)x/.exec(execFileSync("xdotool", ["getwindowgeometry", id], X11))?.[1] ?? 0) >= 700);
}

// Windows that only float over a page: the web engine's tooltips (a title
// under the pointer) and menus carry the program's name too.
const POPUP_TYPE = /_NET_WM_WINDOW_TYPE_(TOOLTIP|POPUP_MENU|DROPDOWN_MENU|COMBO)/;
const isPopup = (id) => {
  try {
    return POPUP_TYPE.test(execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], X11));
  } catch {
    return false;
  }
};

// The native questions the program shows: visible windows titled "Orvex"
// (or matching `name`, for a question with a title of its own) that are not
// workspace windows (those are wide) nor tooltips or menus.
export function nativeDialogs(name = "^Orvex$") {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", name], X11).trim().split("\n").filter(Boolean);
  } catch {
    // None shown.
  }
  return ids.filter((id) => Number(/Geometry: (\d+)x/.exec(execFileSync("xdotool", ["getwindowgeometry", id], X11))?.[1] ?? 0) < 900 && !isPopup(id));
}

// The one native question answered with a real key, as a person answers it.
export async function answerNativeDialog(key, name) {
  await waitFor(() => nativeDialogs(name).length === 1, { what: "the native question" });
  const [id] = nativeDialogs(name);
  execFileSync("xdotool", ["windowfocus", id], X11);
  execFileSync("xdotool", ["key", key], X11);
  await waitFor(() => nativeDialogs(name).length === 0, { what: "the question answered" });
}

// Real key presses into a window of the program (the last made, by default).
export function pressX11Keys(keys, { window: id = workspaceWindows().at(-1), delay = 10 } = {}) {
  execFileSync("xdotool", ["windowfocus", "--sync", id], X11);
  execFileSync("xdotool", ["key", "--delay", String(delay), ...keys], X11);
}

// Real typing into a window of the program.
export function typeX11Text(text, { window: id = workspaceWindows().at(-1), delay = 25 } = {}) {
  execFileSync("xdotool", ["windowfocus", "--sync", id], X11);
  execFileSync("xdotool", ["type", "--delay", String(delay), text], X11);
}

// The X window of the page a session drives (the program may have several
// workspace windows): the page titles its window with a mark of its own and
// the display is searched for that title.
export async function drivenWindow(session) {
  await session.execute("return window.__ORVEX__.invoke('plugin:window|set_title', { value: 'driven by the e2e — Orvex' })");
  return waitFor(() => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^driven by the e2e"], X11).trim().split("\n").filter(Boolean)[0] ?? null;
    } catch {
      return null;
    }
  }, { what: "the driven window" });
}

// The program started on its workspace, with its window on the display.
export async function openWorkspaceWindow(until) {
  const session = await openProgram(until);
  await waitFor(() => workspaceWindows().length > 0, { what: "the workspace window on the display" });
  return session;
}

// Ends a test file's program, leaving no stored page state behind.
export async function closeProgram(session) {
  if (!session) return;
  await session.execute("localStorage.clear()").catch(() => {});
  await session.close();
}

// The real agent tools of scripts/install-agent-clis, run offline against the
// loopback model servers the tests start on ORVEX_E2E_MODEL_PORT.
export const AGENT_MODEL_PORT = Number(process.env.ORVEX_E2E_MODEL_PORT);
export const agentTool = (name) => (process.env.ORVEX_AGENT_CLI_PREFIX ? path.join(process.env.ORVEX_AGENT_CLI_PREFIX, "node_modules", ".bin", name) : "/nonexistent");
export const NO_CLAUDE = !fs.existsSync(agentTool("claude")) || !AGENT_MODEL_PORT ? "the real claude is not installed (scripts/install-agent-clis)" : false;
export const NO_CLAUDE_AND_CODEX =
  !fs.existsSync(agentTool("claude")) || !fs.existsSync(agentTool("codex")) || !AGENT_MODEL_PORT ? "the real claude and codex are not installed (scripts/install-agent-clis)" : false;

// A provider account's profile folder in the program's data folder.
export const providerProfile = (provider, id) => path.join(E2E_WORK, "data", "com.orvex.desktop", "provider-accounts", provider, id);

// Runs a tool to its end (90 s at most); its output, or an error with it.
export function runTool(command, args, cwd, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    const timer = setTimeout(() => child.kill(), 90000);
    child.on("close", (code) => {
      clearTimeout(timer);
      if (code === 0) resolve(out);
      else reject(new Error(`${command} exited ${code}: ${(out + err).slice(0, 2000)}`));
    });
  });
}

// What the real Claude Code needs to run in the program's HOME against the loopback model server.
export const claudeEnv = (extra = {}) => ({
  HOME: process.env.ORVEX_E2E_HOME,
  ANTHROPIC_BASE_URL: `http://127.0.0.1:${AGENT_MODEL_PORT}`,
  ANTHROPIC_API_KEY: "orvex-e2e-placeholder",
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
  DISABLE_AUTOUPDATER: "1",
  IS_SANDBOX: "1",
  ...extra,
});

// Settings as a person reaches them: Ctrl+, when they are closed, then the
// section's entry in the navigation.
export async function openSettingsSection(session, id) {
  const open = () => session.execute("return !!document.querySelector('[data-settings-view]')");
  if (!(await open())) {
    pressX11Keys(["ctrl+comma"]);
    await waitFor(open, { what: "the settings view" });
  }
  await session.execute(`document.querySelector('[data-settings-section="${id}"]').click()`);
  await waitFor(async () => (await session.execute("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null")) === id, { what: `the ${id} page` });
}

// Escape closes settings.
export async function closeSettings(session) {
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await session.execute("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });
}

// Flips the switch of one of the Experimentation page's rows, named by its label.
export async function flipExperiment(session, label) {
  await openSettingsSection(session, "experimentation");
  await session.execute(`[...document.querySelectorAll('[data-settings-view] .settings-row')].find((r) => r.querySelector('.settings-row-label')?.innerText === arguments[0]).querySelector('[role=switch]').click()`, [label]);
  await closeSettings(session);
}
