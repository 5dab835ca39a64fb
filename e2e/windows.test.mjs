// The app shell's windows in the real program: the page's security policy,
// the glass-off background on screen, the tray item on the session bus, and
// recovery after the page processes are killed with SIGSEGV.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { invokeIn, ofThisRun, openProgram, waitFor } from "./webdriver.mjs";

const binary = process.env.ORVEX_BIN;
const work = path.dirname(process.env.ORVEX_E2E_HOME);
let session;

// The program's processes: /proc entries whose executable is the binary.
function processes() {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      let exe = "";
      try {
        exe = fs.readlinkSync(`/proc/${entry}/exe`);
      } catch {}
      out.push({ pid: Number(entry), ppid: Number(fields[1]), start: Number(fields[19]), comm, exe });
    } catch {}
  }
  return out;
}

// The program itself: the newest process of the binary whose parent is not
// one too (its helpers, such as the child watchdog, run the same binary).
function programPid() {
  const mine = processes().filter((p) => p.exe === fs.realpathSync(binary) && ofThisRun(p.pid));
  const pids = new Set(mine.map((p) => p.pid));
  const roots = mine.filter((p) => !pids.has(p.ppid));
  assert.ok(roots.length > 0, "the program is running");
  return roots.sort((a, b) => b.start - a.start)[0].pid;
}

const invoke = (name, args = {}) => invokeIn(session, name, args);

before(async () => {
  session = await openProgram();
});

after(async () => {
  if (session) await session.close();
});

test("the page runs under the release policy: no foreign image, no fetch to the web", async () => {
  const seen = await session.executeAsync(
    `const done = arguments[0];
     const violations = [];
     document.addEventListener("securitypolicyviolation", (e) =>
       violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI, policy: e.originalPolicy }));
     const img = new Image();
     img.src = "https://example.org/avatar.png";
     let fetched = "loaded";
     fetch("https://example.org/api").catch(() => { fetched = "refused"; }).finally(() =>
       setTimeout(() => done({ violations, fetched }), 200));`,
  );
  assert.equal(seen.fetched, "refused");
  const directives = seen.violations.map((v) => `${v.directive} ${v.blocked}`).sort();
  assert.deepEqual(directives, ["connect-src https://example.org/api", "img-src https://example.org/avatar.png"]);
  const policy = seen.violations[0].policy.split("; ");
  assert.deepEqual(
    policy.map((d) => d.split(" ")[0]),
    ["default-src", "script-src", "style-src", "img-src", "font-src", "connect-src", "media-src", "object-src",
     "base-uri", "frame-src"],
  );
  assert.match(policy[1], /^script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+$/);
  assert.equal(policy[2], "style-src 'self' 'unsafe-inline'");
  // Port 1420 itself, not a loopback media port that holds those digits (such as 41420).
  assert.doesNotMatch(seen.violations[0].policy, /:1420(?!\d)/, "a release build lists no development server");
});

test("glass off paints the window in the opaque colour it was given", async () => {
  assert.deepEqual(
    await invoke("set_window_glass_enabled", { enabled: false, background: { r: 30, g: 30, b: 30 }, opacity: 0.2 }),
    { ok: true, value: false },
  );
  // Nothing of the page covers the window's own background.
  await session.execute(
    `const s = document.createElement("style");
     s.textContent = "html, body, * { background: transparent !important; } body > * { display: none !important; }";
     document.head.appendChild(s);`,
  );
  // Away from the main window (both open at the corner of a display without
  // a window manager); a pixel below the other windows' reach.
  await session.cmd("POST", "/window/rect", { x: 380, y: 180 });
  const rect = await session.cmd("GET", "/window/rect");
  const x = rect.x + rect.width - 40;
  const y = rect.y + rect.height - 40;
  const display = fs.readFileSync(`/proc/${programPid()}/environ`, "utf8").split("\0")
    .find((v) => v.startsWith("DISPLAY=")).slice(8);
  await waitFor(() => {
    const pixel = execFileSync("import", ["-display", display, "-window", "root", "-crop", `1x1+${x}+${y}`, "txt:-"], {
      encoding: "utf8",
    });
    return /srgb\(30,30,30\)|#1E1E1E/i.test(pixel);
  }, { what: `the pixel at ${x},${y} to be rgb(30, 30, 30)` });
});

test("the tray item answers on the session bus with its tooltip and menu", () => {
  const gdbus = (...args) => execFileSync("gdbus", ["call", "--session", ...args], { encoding: "utf8" }).trim();
  const name = `org.kde.StatusNotifierItem-${programPid()}-1`;
  const item = ["--dest", name, "--object-path", "/StatusNotifierItem", "--method"];
  assert.equal(
    gdbus(...item, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip"),
    "(<('', @a(iiay) [], 'Orvex', '')>,)",
  );
  const layout = gdbus("--dest", name, "--object-path", "/StatusNotifierItem/Menu", "--method",
    "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]");
  assert.ok(layout.indexOf("'Show Orvex'") > 0 && layout.indexOf("'Show Orvex'") < layout.indexOf("'Quit Orvex'"),
    layout);
});

test("a page process killed with SIGSEGV reloads its page and logs it", async () => {
  const orvex = programPid();
  const pages = () =>
    processes().filter((p) => p.ppid === orvex && p.comm.startsWith("WebKitWebProces")).sort((a, b) => a.start - b.start);
  const before = pages();
  assert.ok(before.length >= 2, "a page process for the main window and one for this session's window");
  // The main window's page loaded first. (The driver ends its session when
  // the page it drives goes away, so this session's page is left alone.)
  const main = before[0];
  // The script engine's own fault handler lets a signal that no fault raised
  // pass once; the next one ends the process.
  for (let round = 0; round < 5 && fs.existsSync(`/proc/${main.pid}`); round++) {
    process.kill(main.pid, "SIGSEGV");
    await new Promise((r) => setTimeout(r, 300));
  }
  const logFile = path.join(work, "data", "com.orvex.desktop", "webview-crashes.log");
  await waitFor(() => fs.existsSync(logFile), { what: "the crash log" });
  const log = fs.readFileSync(logFile, "utf8");
  assert.match(log, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC window main: page process exited; reloaded the page\n$/);
  await waitFor(
    () => fs.readFileSync(path.join(work, "driver.log"), "utf8")
      .includes("orvex: webview crash: window main: page process exited; reloaded the page\n"),
    { what: "the line on standard error" },
  );
  // The reloaded page has a process of its own again; this window never crashed.
  await waitFor(() => pages().some((p) => !before.some((b) => b.pid === p.pid)), { what: "a new page process" });
  assert.deepEqual(await invoke("take_webview_recovery"), { ok: true, value: false });
});
