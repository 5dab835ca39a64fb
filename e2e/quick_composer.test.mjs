// The quick composer, its git popup and the share bar in the real program, as
// a person uses them: real key presses on the test display (xdotool) show and
// hide the windows, typing into the composer starts a real Claude Code
// session (offline, against the loopback model) in the workspace window, a
// draft is kept without starting, and the pictures are looked at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { AGENT_MODEL_PORT, E2E_WORK, X11, agentTool, closeProgram, invokeIn, openProgram, programPids, shot, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const skip = !fs.existsSync(agentTool("claude")) || !AGENT_MODEL_PORT ? "the real claude is not installed (scripts/install-agent-clis)" : false;
const project = path.join(E2E_WORK, "quick-composer-project");
const ANSWER = "Hello from the quick composer's session.";
let session;
let model;
let holder;

async function invoke(name, args = {}) {
  const answer = await invokeIn(session, name, args);
  if (!answer.ok) throw new Error(String(answer.error));
  return answer.value;
}
const page = (script, args = []) => session.execute(script, args);
const xdo = (...args) => execFileSync("xdotool", args, X11).trim();

function visible(name) {
  try {
    return xdo("search", "--onlyvisible", "--name", name).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

function geometry(id) {
  const out = Object.fromEntries(
    xdo("getwindowgeometry", "--shell", id)
      .split("\n")
      .map((l) => l.split("="))
      .map(([k, v]) => [k, Number(v)]),
  );
  return { x: out.X, y: out.Y, width: out.WIDTH, height: out.HEIGHT };
}

// The composer: the visible window titled "Orvex" that is 680 pixels wide.
const composerWindow = () => visible("^Orvex$").find((id) => geometry(id).width === 680) ?? null;
const popupWindow = () => visible("^Choose workspace$")[0] ?? null;
const shareBarWindow = () => visible("^Share to phone$")[0] ?? null;

function workArea() {
  const [x, y, w, h] = /= (\d+), (\d+), (\d+), (\d+)/.exec(execFileSync("xprop", ["-root", "_NET_WORKAREA"], X11))?.slice(1).map(Number) ?? [];
  if (w) return { x, y, w, h };
  const [sw, sh] = xdo("getdisplaygeometry").split(" ").map(Number);
  return { x: 0, y: 0, w: sw, h: sh };
}

const press = (keys) => xdo("key", "--clearmodifiers", keys);

async function showComposer() {
  press("ctrl+shift+space");
  const id = await waitFor(composerWindow, { what: "the quick composer on the display" });
  xdo("windowfocus", "--sync", id);
  return id;
}

const sessions = () => page("return window.__orvexWorkspace.state().sessions");
const blocksOf = (id) => page("return window.__orvexWorkspace.blocks(arguments[0])", [id]);

async function launched(text) {
  return waitFor(
    async () => {
      for (const s of await sessions()) {
        const blocks = (await blocksOf(s.id)) ?? [];
        if (blocks.some((b) => b.role === "user" && b.text === text)) return { ...s, blocks };
      }
      return null;
    },
    { what: `the session of "${text}"`, timeoutMs: 30000 },
  );
}

before(async () => {
  if (skip) return;
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  const git = (...args) => execFileSync("git", ["-C", project, ...args]);
  git("init", "-q", "-b", "main");
  fs.writeFileSync(path.join(project, "README.md"), "# Quick\n");
  git("add", ".");
  git("-c", "user.name=t", "-c", "user.email=t@e", "commit", "-qm", "start");
  model = await startFakeAnthropic(() => ({ id: "msg_quick", deltas: [ANSWER] }), { port: AGENT_MODEL_PORT });
  session = await openProgram();
  await page("localStorage.setItem('orvex.recentProjects', JSON.stringify([{ path: arguments[0], openedAt: Date.now() }]))", [project]);
  // Launches go to the focused workspace window, else the first visible one:
  // "main" steps aside so the driven window is that one.
  await invokeIn(session, "plugin:window|hide", { label: "main" });
  await page("window.__quickSeen = []; window.__ORVEX__.listen('quick_composer_shown', () => window.__quickSeen.push('shown'))");
});

after(async () => {
  holder?.stdin.end();
  if (holder) await new Promise((r) => holder.once("exit", r));
  await closeProgram(session);
  await model?.close();
});

test("the shortcut's rules: Control or Alt, another client's combination refused, the same one registered once", { skip }, async () => {
  // The workspace root claimed the default at mount; claiming it again changes nothing.
  assert.equal(await invoke("quick_composer_set_enabled", { enabled: true }), null);
  assert.equal(await invoke("quick_composer_set_enabled", { enabled: true, shortcut: "Control+Shift+Space" }), null);
  await assert.rejects(invoke("quick_composer_set_enabled", { enabled: true, shortcut: "Shift+Space" }), /Use Control or an Alt-modified shortcut\./);
  const binary = path.join(E2E_WORK, "key_holder");
  execFileSync("sh", ["-c", `cc "${path.join(here, "key_holder.c")}" -o "${binary}" $(pkg-config --cflags --libs x11)`]);
  holder = spawn(binary, [], { env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY }, stdio: ["pipe", "pipe", "inherit"] });
  await new Promise((resolve) => holder.stdout.once("data", resolve));
  await assert.rejects(invoke("quick_composer_set_enabled", { enabled: true, shortcut: "Control+Option+KeyJ" }), /^Error: Could not claim Control\+Option\+KeyJ: /);
  await assert.rejects(invoke("share_bar_set_enabled", { enabled: true, shortcut: "Control+Option+KeyJ" }), /Shortcut taken: another app or Orvex already uses it\./);
  await assert.rejects(invoke("share_bar_set_enabled", { enabled: true, shortcut: "Shift+KeyA" }), /Use Ctrl, Win or Alt with another key\./);
  // The window checks of the other commands, called from the workspace window.
  assert.equal(await invoke("quick_composer_fit", { height: 0 }), null);
  await assert.rejects(invoke("quick_composer_fit", { height: "tall" }), /invalid args `height`/);
  await assert.rejects(invoke("quick_composer_dismiss"), /Invalid composer window\./);
  await assert.rejects(invoke("share_bar_hide"), /Only the Share bar can close itself\./);
  await assert.rejects(invoke("quick_git_open", { request: { id: "1", kind: "branch", choice: { cwd: project }, anchor: [0, 0, 1, 1] } }), /Only the quick composer can open this picker\./);
  assert.equal(await invoke("quick_composer_take"), null);
  assert.equal(await invoke("quick_composer_ack", { id: "no-such-launch" }), null);
});

test("Control+Shift+Space shows the composer at its place, the next press hides it", { skip }, async () => {
  const id = await showComposer();
  const wa = workArea();
  const g = geometry(id);
  assert.equal(g.x, wa.x + Math.trunc((wa.w - 680) / 2));
  assert.equal(g.y, wa.y + Math.round(0.22 * wa.h));
  await waitFor(async () => (await page("return window.__quickSeen.length")) >= 1, { what: "quick_composer_shown" });
  // The window follows the card's height, at most 520 pixels.
  await waitFor(() => geometry(id).height > 1 && geometry(id).height <= 520, { what: "the composer fitted to its card" });
  await shot("quick-composer-shown", 400);
  press("ctrl+shift+space");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden" });
  // The workspace may prepare it: both windows exist now.
  assert.equal(await invoke("quick_composer_prepare"), true);
});

test("Enter starts a real session in the workspace window, in the background", { skip }, async () => {
  // Shown first while no project is known (its prompt is disabled then), and
  // shown again once one is: the typing goes into the prompt.
  const keys = ["orvex.recentProjects", "orvex.projectRailOrder", "orvex.projectRailPinned"];
  const kept = await page("return arguments[0].map((k) => localStorage.getItem(k))", [keys]);
  await page("arguments[0].forEach((k) => localStorage.removeItem(k))", [keys]);
  await showComposer();
  await waitFor(async () => (await page("return window.__quickSeen.length")) >= 2, { what: "the composer shown with no project" });
  await shot("quick-composer-no-project", 300);
  press("ctrl+shift+space");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden" });
  await page("arguments[0].forEach((k, i) => (arguments[1][i] === null ? localStorage.removeItem(k) : localStorage.setItem(k, arguments[1][i])))", [keys, kept]);
  await showComposer();
  xdo("type", "--delay", "15", "Say hello from the composer");
  await shot("quick-composer-typed", 300);
  press("Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the launch" });
  const started = await launched("Say hello from the composer");
  assert.match(started.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(started.cwd, project);
  await waitFor(async () => ((await blocksOf(started.id)) ?? []).some((b) => b.role === "assistant" && b.text?.includes(ANSWER)), {
    what: "the agent's answer",
    timeoutMs: 90000,
  });
  // Not revealed: no tab shows it.
  const { tabs } = await page("return window.__orvexWorkspace.state()");
  assert.ok(!JSON.stringify(tabs).includes(started.id), "a background launch opens no tab");
  // Taken and acknowledged: nothing waits any more.
  assert.equal(await invoke("quick_composer_take"), null);
});

test("/draft keeps the prompt as a draft; Ctrl+Enter with /plan starts and shows it", { skip }, async () => {
  await showComposer();
  xdo("type", "--delay", "15", "/draft Remember to tag the release");
  await shot("quick-composer-draft", 300);
  press("Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the draft" });
  const draft = await launched("Remember to tag the release");
  assert.equal(draft.blocks.find((b) => b.role === "user").draft, true);
  assert.ok(!draft.blocks.some((b) => b.role === "assistant"), "a draft starts no agent");

  await showComposer();
  xdo("type", "--delay", "15", "/plan Outline the next step");
  press("ctrl+Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the planned launch" });
  const planned = await launched("Outline the next step");
  const { tabs } = await page("return window.__orvexWorkspace.state()");
  assert.ok(JSON.stringify(tabs).includes(planned.id), "a revealed launch opens its tab");
  await shot("quick-composer-revealed", 600);
});

// "Work in" is the toolbar's first control: Tab from the prompt, then its menu by the keyboard.
async function workIn(...keys) {
  press("Tab");
  press("space");
  await new Promise((r) => setTimeout(r, 300));
  for (const k of keys) press(k);
}

test("Work in → Remote sends remote control with the launch; Cloud shows its panel and a refused launch keeps the text", { skip }, async () => {
  await showComposer();
  xdo("type", "--delay", "15", "Run this one remotely");
  await workIn("Down", "Down");
  await shot("quick-composer-work-in", 300);
  press("Return");
  await shot("quick-composer-work-in-remote", 300);
  // The choice gave the focus back to the prompt.
  press("Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the remote launch" });
  const started = await launched("Run this one remotely");
  // The launch carried remote control: the session starts with it wanted, by the user's choice.
  const chosen = await page("return JSON.parse(localStorage.getItem('orvex.claudeRemoteControlChoices') ?? '[]')");
  assert.ok(chosen.includes(started.id), `the choice is the user's: ${JSON.stringify(chosen)}`);
  const wanted = await page("return JSON.parse(localStorage.getItem('orvex.claudeRemoteControlSessions') ?? '[]')");
  assert.ok(wanted.includes(started.id), `the session wants remote control: ${JSON.stringify(wanted)}`);

  // Cloud: the controller's panel and its note; Start asks the real CLI, which has no cloud here or no account.
  await showComposer();
  xdo("type", "--delay", "15", "Run this one in the cloud");
  await workIn("Down", "Return");
  await new Promise((r) => setTimeout(r, 300));
  await shot("quick-composer-cloud", 300);
  press("Return");
  await new Promise((r) => setTimeout(r, 4000));
  await shot("quick-composer-cloud-refused", 300);
  assert.ok(composerWindow() !== null, "a refused cloud launch keeps the composer and its text");
  assert.equal(await invoke("quick_composer_take"), null, "no local session was queued");
  for (const s of await sessions()) assert.ok(!((await blocksOf(s.id)) ?? []).some((b) => b.role === "user" && b.text === "Run this one in the cloud"), "no local session runs the cloud prompt");
  // Back to this computer for the cases after this one.
  await workIn("Up", "Return");
  await new Promise((r) => setTimeout(r, 300));
  press("ctrl+a");
  press("BackSpace");
  press("Escape");
  await waitFor(() => composerWindow() === null, { what: "the composer dismissed" });
});

test("the git popup opens under the workspace button and a second click on it closes it", { skip }, async () => {
  const id = await showComposer();
  const g = geometry(id);
  // The workspace button sits at the left of the card's header. No --sync:
  // xdotool then waits for the pointer to move, which it does not when it is
  // there already (the second click), for 15 s.
  const click = () => xdo("mousemove", String(g.x + 40), String(g.y + 26), "click", "1");
  await waitFor(async () => {
    click();
    return (await waitFor(popupWindow, { what: "the git popup", timeoutMs: 3000 }).catch(() => null)) !== null;
  }, { what: "the git popup after a click on the workspace button", timeoutMs: 30000 });
  const p = geometry(popupWindow());
  assert.equal(p.width, 320);
  assert.ok(p.y > g.y && p.y < g.y + 80, `the popup is right under the button (popup y ${p.y}, composer y ${g.y})`);
  await shot("quick-composer-git-popup", 400);
  click();
  await waitFor(() => popupWindow() === null, { what: "the popup closed by its own button" });
  press("Escape");
  await waitFor(() => composerWindow() === null, { what: "Escape dismissing the composer" });
});

test("Control+Alt+H shows the share bar at the bottom-right, its place is saved once after moving, the next press hides it", { skip }, async () => {
  press("ctrl+alt+h");
  const id = await waitFor(shareBarWindow, { what: "the share bar on the display" });
  const wa = workArea();
  const g = geometry(id);
  assert.equal(g.x + g.width, wa.x + wa.w - 24);
  assert.equal(g.y + g.height, wa.y + wa.h - 24);
  await shot("share-bar", 2500);
  // Two seconds of moving write the place once, after the moves stop.
  const saved = path.join(E2E_WORK, "data", "com.orvex.desktop", "share-bar.json");
  fs.rmSync(saved, { force: true });
  const until = Date.now() + 2000;
  for (let i = 0; Date.now() < until; i++) {
    xdo("windowmove", "--sync", id, String(100 + (i % 50) * 4), "200");
    assert.ok(!fs.existsSync(saved), "nothing is saved while the bar moves");
    await new Promise((r) => setTimeout(r, 50));
  }
  const last = geometry(id);
  await waitFor(() => fs.existsSync(saved), { what: "share-bar.json written" });
  assert.deepEqual(JSON.parse(fs.readFileSync(saved, "utf8")).frame, { x: last.x, y: last.y, width: last.width, height: last.height });
  assert.ok(!fs.existsSync(`${saved}.tmp`) && !fs.existsSync(saved.replace(/json$/, "json.tmp")));
  press("ctrl+alt+h");
  await waitFor(() => shareBarWindow() === null, { what: "the share bar hidden" });
});

test("Create → Task saves the typed text as a task that the workspace window's Task Manager lists; Session comes back", { skip }, async () => {
  await showComposer();
  // From the prompt, back over the close button to the "Create" choice: Session, then Task.
  press("shift+Tab");
  press("shift+Tab");
  press("shift+Tab");
  press("space");
  await waitFor(() => page("return localStorage.getItem('orvex.quickComposer.kind')").then((k) => k === "task"), { what: "the task kind chosen and stored" });
  xdo("type", "--delay", "15", "## Write the launch notes");
  press("shift+Return");
  xdo("type", "--delay", "15", "Cover the new shortcut");
  // The status radios follow the text: the arrows move from Todo past Progress to Blocked, then back to the text.
  press("Tab");
  press("Right");
  press("Right");
  await shot("quick-composer-task", 300);
  press("shift+Tab");
  press("Return");
  const saved = await waitFor(
    async () => (await invoke("tasks_list")).find((t) => t.title === "Write the launch notes") ?? null,
    { what: "the task saved from the composer" },
  );
  assert.equal(saved.body, "Cover the new shortcut");
  assert.equal(saved.status, "blocked");
  assert.equal(saved.projectCwd ?? null, null);
  // A task leaves the composer open, its field empty, for the next one.
  assert.notEqual(composerWindow(), null);
  // The workspace window heard the change: its Task Manager lists the task.
  await page("document.querySelector('[data-menu-title=view]').click()");
  await waitFor(() => page(`return [...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].some((e) => e.textContent.includes('Task Manager'))`), { what: "the View menu" });
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes('Task Manager')).click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[data-tasks-view] .task-row-title')].some((e) => e.textContent === 'Write the launch notes')`), { what: "the task in the Task Manager", timeoutMs: 20000 });
  await invoke("tasks_delete", { id: saved.id });
  // Back to sessions for whoever opens the composer next: it is still shown, its prompt focused.
  xdo("windowfocus", "--sync", composerWindow());
  press("shift+Tab");
  press("shift+Tab");
  press("space");
  await waitFor(() => page("return localStorage.getItem('orvex.quickComposer.kind')").then((k) => k === "session"), { what: "the session kind stored again" });
  press("Escape");
  await waitFor(() => composerWindow() === null, { what: "Escape dismissing the composer" });
});

// The region-capture setting names a stand-in tool whose behaviour a mode
// file picks: a real PNG or text put on the X clipboard by xclip, or waiting
// for a region while the test presses Escape.
const dataFolder = path.join(E2E_WORK, "data", "com.orvex.desktop");
const captureRoot = path.join(E2E_WORK, "runtime", "orvex-captures");
const regionMode = path.join(E2E_WORK, "region-mode");

function regionTool() {
  const tool = path.join(E2E_WORK, "region-tool.sh");
  const png = (size) => {
    const file = path.join(E2E_WORK, `region-${size}.png`);
    execFileSync("convert", ["-size", size, "gradient:orange-purple", file]);
    return file;
  };
  // 754,717 × 53 = 40,000,001 pixels: wider than ImageMagick draws, so written here.
  const over = path.join(E2E_WORK, "region-over.png");
  const [w, h] = [754717, 53];
  const rows = Buffer.alloc((w * 3 + 1) * h, 0x40);
  for (let y = 0; y < h; y++) rows[y * (w * 3 + 1)] = 0;
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  fs.writeFileSync(over, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]));
  const small = png("320x180"), wide = png("200x120");
  fs.writeFileSync(
    tool,
    `#!/bin/sh
case "$(cat '${regionMode}')" in
  image) exec xclip -selection clipboard -t image/png -i '${small}' ;;
  wide) exec xclip -selection clipboard -t image/png -i '${wide}' ;;
  over) exec xclip -selection clipboard -t image/png -i '${over}' ;;
  text) printf 'just words' | exec xclip -selection clipboard ;;
  *) exec sleep 60 ;;
esac
`,
    { mode: 0o755 },
  );
  fs.writeFileSync(path.join(dataFolder, "quick-composer.json"), JSON.stringify({ regionCaptureCommand: [tool] }));
}

// The folders the captures are in, "{pid}-{uuid}", each with its file's size.
function captures() {
  if (!fs.existsSync(captureRoot)) return [];
  return fs.readdirSync(captureRoot).map((name) => {
    const file = path.join(captureRoot, name, "Screenshot.png");
    const bytes = fs.readFileSync(file);
    return { name, file, width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  });
}

// "Take screenshot…" by the keyboard: from the prompt to the paperclip, its menu, the second item.
async function takeScreenshot(mode) {
  fs.writeFileSync(regionMode, mode);
  // Shown afresh, so its prompt has the focus (a capture leaves the composer shown).
  if (composerWindow()) {
    press("ctrl+shift+space");
    await waitFor(() => composerWindow() === null, { what: "the composer hidden" });
  }
  const id = await showComposer();
  // Past "Work in" to the paperclip.
  press("Tab");
  press("Tab");
  press("space");
  await new Promise((r) => setTimeout(r, 300));
  press("Tab");
  press("Tab");
  press("space");
  return id;
}

test("Take screenshot… hides the composer, attaches the region tool's PNG, shows the composer again; Enter hands the captures over", { skip }, async () => {
  regionTool();
  fs.rmSync(captureRoot, { recursive: true, force: true });
  // Escape pressed while the tool waits for a region: nothing is attached.
  await takeScreenshot("escape");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden for the capture" });
  xdo("keydown", "Escape");
  await new Promise((r) => setTimeout(r, 600));
  xdo("keyup", "Escape");
  await waitFor(composerWindow, { what: "the composer shown again after Escape" });
  assert.deepEqual(captures(), []);

  // A PNG on the clipboard: its capture, of that size, in a folder of this program.
  await takeScreenshot("image");
  const [first] = await waitFor(() => (captures().length === 1 ? captures() : null), { what: "the first capture" });
  await waitFor(composerWindow, { what: "the composer shown again with the capture" });
  const [pid] = programPids();
  assert.match(first.name, new RegExp(`^${pid}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`));
  assert.deepEqual([first.width, first.height], [320, 180]);
  assert.equal(fs.statSync(captureRoot).mode & 0o777, 0o700);
  await shot("quick-composer-screenshot-attached", 500);
  // Only the composer may capture or release.
  await assert.rejects(invoke("quick_composer_capture"), /Only the quick composer can capture an attachment\./);
  await assert.rejects(invoke("quick_composer_release_capture", { paths: [first.file] }), /Invalid capture owner\./);
  assert.ok(fs.existsSync(first.file));

  // Text on the clipboard, and an image one pixel past the limit: refused, nothing saved.
  await takeScreenshot("text");
  await waitFor(composerWindow, { what: "the composer shown again after the text" });
  await shot("quick-composer-screenshot-text", 800);
  await takeScreenshot("over");
  await waitFor(composerWindow, { what: "the composer shown again after the huge image" });
  await shot("quick-composer-screenshot-too-large", 1500);
  assert.equal(captures().length, 1);

  await takeScreenshot("wide");
  await waitFor(() => (captures().length === 2 ? captures() : null), { what: "the second capture" });
  await waitFor(composerWindow, { what: "the composer shown again with two captures" });
  await shot("quick-composer-two-screenshots", 500);
  // Back from the region tool the prompt has the focus again.
  xdo("type", "--delay", "15", "Look at these two pictures");
  press("Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the launch" });
  const started = await launched("Look at these two pictures");
  // Handed over: copied into the attachment store, the private captures gone.
  await waitFor(() => captures().length === 0, { what: "the captures handed over" });
  const store = path.join(dataFolder, "attachments", "quick-captures");
  const kept = fs.readdirSync(store).map((uuid) => path.join(store, uuid, "Screenshot.png"));
  const user = JSON.stringify(started.blocks.find((b) => b.role === "user"));
  const sizes = kept
    .filter((file) => user.includes(file))
    .map((file) => {
      const bytes = fs.readFileSync(file);
      return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
    })
    .sort((a, b) => a[0] - b[0]);
  assert.deepEqual(sizes, [[200, 120], [320, 180]], `the session's attachments are the two copies: ${user}`);
  for (const file of kept) assert.match(path.basename(path.dirname(file)), /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
});

test("a workspace page reloaded after it took a launch and before it acknowledged it starts no second session", { skip }, async () => {
  // The acknowledgement is held back: the page takes and accepts the launch, then its ack never leaves.
  await page("window.__orvexWorkspace.holdQuickAcks()");
  await showComposer();
  xdo("type", "--delay", "15", "Only once after a reload");
  press("Return");
  await waitFor(() => composerWindow() === null, { what: "the composer hidden after the launch" });
  const held = await waitFor(() => page("return window.__orvexWorkspace.heldQuickAcks()[0] ?? null"), { what: "the accepted launch's acknowledgement held back", timeoutMs: 30000 });
  const started = await launched("Only once after a reload");
  assert.equal(started.id, held);
  // Still queued: the reloaded page takes the same launch again, finds its session and acknowledges it.
  await page("window.__beforeReload = true; location.reload()");
  await waitFor(() => page("return !window.__beforeReload && document.readyState === 'complete' && !!window.__orvexWorkspace"), { what: "the reloaded workspace page" });
  await waitFor(async () => (await invoke("quick_composer_take")) === null, { what: "the launch acknowledged by the new page", timeoutMs: 30000 });
  const same = [];
  for (const s of await sessions()) if (((await blocksOf(s.id)) ?? []).some((b) => b.role === "user" && b.text === "Only once after a reload")) same.push(s.id);
  assert.deepEqual(same, [started.id]);
});
