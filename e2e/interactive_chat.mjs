// An interactive Claude chat of the real program as the tests drive it: the
// chat's state as the window holds it, typing a message, waiting for its
// answer, and what the native claude printed, for a failed wait to show.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, closeForgetting, invokeIn, KEY, openWithWorkspace, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

// Claude Code's own first-run questions answered the way a signed-in user has
// them in HOME's `.claude.json`; the folder's trust is left to the chat's
// start. Returns what puts the file back.
export function answerClaudeFirstRun(home) {
  const config = path.join(home, ".claude.json");
  const before = fs.existsSync(config) ? fs.readFileSync(config) : undefined;
  const current = before ? JSON.parse(before.toString()) : {};
  const key = "orvex-e2e-placeholder";
  fs.writeFileSync(
    config,
    JSON.stringify({ ...current, hasCompletedOnboarding: true, theme: "dark", customApiKeyResponses: { approved: [key.slice(-20)], rejected: [] } }, null, 2) + "\n",
  );
  return () => (before ? fs.writeFileSync(config, before) : fs.rmSync(config, { force: true }));
}

// A new git repository for a chat's folder.
export function gitFolder(folder) {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", folder]);
}

// The fake model's answers to the plain messages: the first greeting, and
// anything typed later (`tag` keeps the message ids of the files apart).
export const plainAnswer = (last, count, tag) =>
  last.includes("hello world") ? { id: `msg_${tag}_first`, deltas: ["Hello", " from", " the fake model."] } : { id: `msg_${tag}_${count}`, deltas: ["Typed", " and answered."] };

// The program opened on one new interactive chat in `project` (a new git
// repository), its claude talking to a fake model server on the run's model
// port that answers with `answerFor`, the first-run questions answered.
// `binary` starts the program through a wrapper. `close(ids)` ends it all.
export async function openInteractiveProgram({ project, sessionId, answerFor, binary }) {
  const fake = await startFakeAnthropic(answerFor, { port: Number(process.env.ORVEX_E2E_MODEL_PORT) });
  gitFolder(project);
  const restore = answerClaudeFirstRun(process.env.ORVEX_E2E_HOME);
  const snapshot = blankChatWorkspace(sessionId, project, { modelSettings: { claudeExecution: "interactive" } });
  const ready = [`!!document.querySelector('[data-composer="${sessionId}"] [data-composer-input]') && !document.getElementById('boot-splash')`, "the session's composer"];
  let session;
  try {
    session = await openWithWorkspace(snapshot, ready, binary ? { binary } : {});
  } catch (error) {
    await fake.close();
    restore();
    throw error;
  }
  const close = async (ids) => {
    await closeForgetting(session, ids);
    await fake.close();
    restore();
  };
  return { session, fake, close };
}

// `session()` is the driven page, `fake()` the model server the chat's claude talks to.
export function interactiveChat(session, id, fake) {
  const composer = `[data-composer="${id}"] [data-composer-input]`;
  const chat = () => session().execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [id]);
  const sent = (text) => fake().requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes(text));

  async function send(text) {
    await session().click(composer);
    await session().typeKeys(text);
    await session().typeKeys(KEY.enter);
  }

  const nativeScreen = () => nativeScreenOf(session(), id);

  // What a failed wait shows: the chat's own state, the end of its pane and
  // what the model server was asked, so a run that stalls says where.
  async function circumstances() {
    const s = await chat().catch(() => undefined);
    const pane = await session()
      .execute(`return document.querySelector('[data-chat-pane="${id}"]')?.innerText.slice(-1500) ?? ""`)
      .catch((e) => `(pane unreadable: ${e.message})`);
    const asked = fake().requests.map((q) => contentTexts(q.messages?.at(-1)?.content).join(" ").slice(0, 120));
    return JSON.stringify({ busy: s?.busy, status: s?.status, lastText: s?.lastText, pane, asked, terminal: await nativeScreen() }, null, 1);
  }

  const answered = (text) =>
    waitFor(async () => {
      const s = await chat();
      return s && !s.busy && s.lastText === text ? s : undefined;
    }, { timeoutMs: 90000, what: `the answer "${text}"` }).catch(async (error) => {
      throw new Error(`${error.message}\n${await circumstances()}`);
    });

  return { composer, chat, sent, send, nativeScreen, circumstances, answered };
}

// The end of what a chat's native claude printed, its escape sequences taken
// out (a cursor move between words reads as a space).
export async function nativeScreenOf(session, id) {
  const replay = await invokeIn(session, "pty_replay", { id: `claude-interactive:${id}`, offset: 0 }).catch((e) => ({ error: e.message }));
  if (!replay?.ok) return `(no terminal: ${JSON.stringify(replay?.error ?? replay)})`;
  const text = Buffer.from(replay.value.data, "base64").toString("utf8");
  // eslint-disable-next-line no-control-regex
  const plain = text.replace(/\x1b\[[0-?]*[ -\/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[@-Z\\-_]|[\x00-\x08\x0b-\x1f]/g, (m) => (m === "\r" ? "" : m.startsWith("\x1b[") && /[CG]$/.test(m) ? " " : ""));
  return `${replay.value.total} bytes; ends: ${plain.replace(/[ \t]+/g, " ").replace(/\n\s*\n+/g, "\n").slice(-2000)}`;
}

// The running processes whose command line holds `word` (a native CLI, found by its conversation id).
export const processesNaming = (word) =>
  fs.readdirSync("/proc").filter((pid) => {
    try {
      return /^\d+$/.test(pid) && fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0").includes(word);
    } catch {
      return false;
    }
  });
