// Interactive idle shutdown in the real program with the real claude: the
// minutes stored through Settings → Experimentation, then an idle chat's
// claude is stopped once that long has passed with nothing pending, and the
// next message resumes the same native conversation. The program runs with
// libfaketime, reading its clocks' offset from a file, so the test moves its
// time (wall and monotonic; the page's Date.now with it) minutes on instead of
// waiting them out; claude keeps the real time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeSettings, E2E_WORK, invokeIn, openSettingsSection, pressX11Keys, shot, waitFor } from "./webdriver.mjs";
import { contentTexts } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { interactiveChat, openInteractiveProgram, plainAnswer, processesNaming } from "./interactive_chat.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const FAKETIME = ["/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"].find((f) => fs.existsSync(f));
const skip =
  !claude || !fs.existsSync(claude)
    ? "the real claude is not installed (scripts/install-agent-clis)"
    : !process.env.ORVEX_E2E_MODEL_PORT || !process.env.ORVEX_E2E_HOME
      ? "no model port"
      : !FAKETIME
        ? "libfaketime is not installed (faketime)"
        : false;

const project = path.join(E2E_WORK, "interactive-idle-project");
const SESSION = "interactive-idle-e2e";
const clockFile = path.join(E2E_WORK, "interactive-idle-clock");
const programWithClock = path.join(E2E_WORK, "orvex-with-clock");
// The claude the program finds first on its PATH: the real one with the real
// time, reporting a version whose idle prompt can be parked.
const standIn = path.join(E2E_WORK, "path", "claude");
let program;
let session;
let fake;
const { chat, send, answered } = interactiveChat(() => session, SESSION, () => fake);

before(async () => {
  if (skip) return;
  fs.writeFileSync(standIn, `#!/bin/sh\nunset LD_PRELOAD FAKETIME_TIMESTAMP_FILE FAKETIME_CACHE_DURATION\nif [ "$1" = "--version" ]; then echo "2.1.301 (Claude Code)"; exit 0; fi\nexec "${claude}" "$@"\n`, { mode: 0o755 });
  fs.writeFileSync(clockFile, "+0\n");
  fs.writeFileSync(
    programWithClock,
    `#!/bin/sh\nexport LD_PRELOAD="${FAKETIME}" FAKETIME_TIMESTAMP_FILE="${clockFile}" FAKETIME_CACHE_DURATION=1\nexec "${process.env.ORVEX_BIN}" "$@"\n`,
    { mode: 0o755 },
  );
  program = await openInteractiveProgram({ project, sessionId: SESSION, answerFor: ({ messages = [] }) => plainAnswer(contentTexts(messages.at(-1)?.content).join("\n"), messages.length, "idle"), binary: programWithClock });
  ({ session, fake } = program);
});

after(async () => {
  await program?.close([SESSION]);
  fs.rmSync(standIn, { force: true });
});

test("after the stored minutes idle the chat's claude is gone, and the next message resumes its conversation", { skip }, async () => {
  await send("hello world");
  await answered("Hello from the fake model.");
  await openSettingsSection(session, "experimentation");
  const field = '[data-settings-view] input[aria-label="Interactive idle shutdown minutes"]';
  // A person clicks the field, clears it (End, then Backspace), types 5 and leaves it with Tab.
  await session.click(field);
  await waitFor(() => session.execute("return document.activeElement === document.querySelector(arguments[0])", [field]), { what: "the minutes field focused" });
  pressX11Keys(["End", "BackSpace", "BackSpace", "BackSpace", "5"]);
  await waitFor(async () => (await session.execute("return localStorage.getItem('orvex.interactiveIdleMinutes')")) === "5", { what: "5 minutes stored as typed" }).catch(async (e) => {
    throw new Error(`${e.message}: the field shows ${await session.execute("return document.querySelector(arguments[0]).value", [field])}`);
  });
  pressX11Keys(["Tab"]);
  assert.equal(await session.execute("return localStorage.getItem('orvex.interactiveIdleMinutes')"), "5");
  assert.equal(await session.execute(`return document.querySelector(arguments[0]).value`, [field]), "5");
  await closeSettings(session);

  const native = (await chat()).providerSessionId;
  assert.ok(native, "the chat knows its native conversation");
  const terminalRunning = async () => (await invokeIn(session, "pty_status", { id: `claude-interactive:${SESSION}` })).ok;
  await waitFor(async () => (await terminalRunning()) && processesNaming(native).length > 0, { what: "the chat's claude running" });
  // The program's clocks move on, read again from their file within a second; no call to the
  // program meanwhile, which would see its own time limit pass. The page's clock follows: its
  // web process may run in a sandbox that cannot read the file, so the page's Date.now is set
  // to the same time, whatever offset the file gave it.
  const moveClock = async (seconds) => {
    fs.writeFileSync(clockFile, `+${seconds}\n`);
    await new Promise((r) => setTimeout(r, 2500));
    await session.execute(
      `window.__realNow ??= Date.now;
       const real = window.__realNow;
       const shift = arguments[0] - (real() - arguments[1]);
       Date.now = () => real() + shift;`,
      [seconds * 1000, Date.now()],
    );
  };
  // Four idle minutes are not enough.
  await moveClock(240);
  await new Promise((r) => setTimeout(r, 4000));
  assert.ok(await terminalRunning(), "four minutes idle keep claude running");
  assert.ok(processesNaming(native).length > 0);
  // Six are. The page asks the program to stop an idle claude at most once a minute, and the
  // program declines while claude has a child at work (a loaded machine keeps those around
  // longer): each further minute moved on brings the next attempt.
  const stopped = async () => !(await terminalRunning()) && processesNaming(native).length === 0;
  let seconds = 360;
  await moveClock(seconds);
  for (let attempt = 1; attempt < 4; attempt++) {
    if (await waitFor(stopped, { what: "the idle claude stopped", timeoutMs: 15000 }).then(() => true, () => false)) break;
    seconds += 61;
    await moveClock(seconds);
  }
  await waitFor(stopped, { what: "the idle claude stopped", timeoutMs: 30000 }).catch(async (e) => {
    const pids = processesNaming(native);
    const kids = pids.map((pid) => { try { return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "latin1").trim(); } catch { return "?"; } });
    const poll = await invokeIn(session, "claude_interactive_poll", { sessionId: SESSION, after: 0 });
    const state = await session.execute("return [Date.now(), JSON.stringify(window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]))]", [SESSION]);
    throw new Error(`${e.message}: pids ${pids} children ${JSON.stringify(kids)} poll ${JSON.stringify(poll.ok ? { phase: poll.value.phase, sequence: poll.value.sequence, more: poll.value.more, owner: poll.value.terminalOwner, events: poll.value.events.slice(-5) } : poll)} page ${state}`);
  });
  assert.equal((await chat()).busy, false);
  await shot("interactive-idle-parked");

  const asked = fake.requests.length;
  await send("after the idle stop");
  await answered("Typed and answered.");
  assert.equal((await chat()).providerSessionId, native, "the same native conversation");
  assert.ok(processesNaming(native).length > 0, "claude runs again on the conversation");
  // Claude was given the conversation so far with the new message.
  const resumed = fake.requests.slice(asked).find((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("after the idle stop"));
  assert.ok(resumed, "the new message reached the model");
  assert.ok(resumed.messages.some((m) => contentTexts(m.content).join("").includes("hello world")), "with the conversation before the stop");
});
