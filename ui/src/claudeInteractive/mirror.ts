// The hidden mirror of a native Claude terminal: an emulator fed from the
// terminal client (each chunk once, in order, gaps filled by replay), whose
// screen says whether the CLI sits at an empty prompt, and whose typing (not
// its automatic answers) takes the terminal away from the chat.
import type { Terminal } from "@xterm/xterm";
import { invoke } from "../bridge/core";
import { decodeBase64 } from "../lib/base64";
import { attachTerminal, resizeTerminal, writeTerminal } from "../terminal";
import { claudePromptReady, type ClaudePromptState } from "../adapters/claude/claudeTerminal";
import { composerText, readPrompt, screenSnapshotLines, type ScreenSource } from "./screen";
import { changeSignal } from "./signal";

export const MIRROR_COLS = 120;
export const MIRROR_ROWS = 40;
export const MIRROR_SCROLLBACK = 3_000;
const REPLAY_MS = 1_000;
const SETTLE_MS = 180;

export const NO_INPUT_HOOK = "The terminal parser cannot distinguish typing from automatic replies. Update Orvex before using Claude Interactive.";
export const RECLAIM_REFUSED = "Return to the empty Claude prompt first; close menus and clear drafts in the terminal.";
export const NO_MIRROR = "Claude's terminal isn't running.";

export type InspectionReason = "stopped" | "submitting" | "parsing" | "settling" | "native-dialog" | "ready" | "prompt-mismatch" | "no-output" | "starting";

export interface Inspection {
  reason: InspectionReason;
  receivedBytes: number;
  outputAgeMs: number | null;
  inputAgeMs: number | null;
  pendingParses: number;
  replyFailures: number;
  started: boolean;
  inputOwner: boolean;
  cols: number;
  rows: number;
  cursorX: number;
  cursorY: number;
  promptSource: "cursor";
  checks: ClaudePromptState;
  dialogOnScreen: boolean;
}

/** The emulator the mirror drives: xterm.js in the window, the headless one in tests. */
export type MirrorEmulator = ScreenSource & {
  write(data: Uint8Array | string, callback?: () => void): void;
  resize(cols: number, rows: number): void;
  onData(listener: (data: string) => void): { dispose(): void };
  dispose(): void;
};

interface UserInputHook {
  onUserInput(listener: () => void): { dispose(): void };
}

function userInputHook(term: MirrorEmulator): UserInputHook | undefined {
  // The emulator's core says which data the user typed; it is not part of the public interface.
  const core = (term as unknown as { _core?: { coreService?: Partial<UserInputHook> } })._core;
  const service = core?.coreService;
  return typeof service?.onUserInput === "function" ? (service as UserInputHook) : undefined;
}

// ---- the registry ----------------------------------------------------------

const mirrors = new Map<string, TerminalMirror>();
const signal = changeSignal();
const changed = (): void => signal.notify();

export const subscribeMirrors = signal.subscribe;
export const mirrorsVersion = signal.version;
export const terminalMirror = (sessionId: string): TerminalMirror | undefined => mirrors.get(sessionId);

export type MirrorExitHandler = (code: number | null) => void;

export class TerminalMirror {
  received = 0;
  lastOutput: number | null = null;
  lastInput: number | null = null;
  writing = false;
  stopped = false;
  started = false;
  pendingParses = 0;
  replyFailures = 0;
  private ownerFlag = false;
  private typed = false;
  private detach?: () => void;
  private replayTimer?: ReturnType<typeof setInterval>;
  private readonly subscriptions: { dispose(): void }[] = [];
  readonly terminalId: string;

  constructor(
    readonly sessionId: string,
    readonly term: MirrorEmulator,
    private readonly onExit: MirrorExitHandler,
    private readonly now: () => number = Date.now,
  ) {
    this.terminalId = `claude-interactive:${sessionId}`;
    const hook = userInputHook(term);
    if (!hook) {
      term.dispose();
      throw new Error(NO_INPUT_HOOK);
    }
    this.subscriptions.push(
      hook.onUserInput(() => {
        this.typed = true;
      }),
      term.onData((data) => this.emitted(data)),
    );
  }

  get owner(): boolean {
    return this.ownerFlag;
  }
  set owner(value: boolean) {
    if (value === this.ownerFlag) return;
    this.ownerFlag = value;
    changed();
  }

  /** Follows the terminal's output and exit, and replays gaps every second. */
  connect(): void {
    this.detach = attachTerminal(
      this.terminalId,
      (bytes, offset) => this.take(bytes, offset),
      (code) => this.exited(code),
      { fresh: true },
    );
    this.replayTimer = setInterval(() => void this.replay(), REPLAY_MS);
  }

  /** Takes in one chunk that starts at `offset`: never twice, never past a gap. */
  take(bytes: Uint8Array, offset: number): void {
    if (this.stopped || offset > this.received) return;
    const skip = this.received - offset;
    if (skip >= bytes.length) return;
    const rest = skip > 0 ? bytes.subarray(skip) : bytes;
    this.received += rest.length;
    this.lastOutput = this.now();
    this.pendingParses++;
    this.term.write(rest, () => {
      this.pendingParses--;
    });
  }

  private async replay(): Promise<void> {
    if (this.stopped) return;
    let reply;
    try {
      reply = await invoke<{ start: number; total: number; data: string }>("pty_replay", { id: this.terminalId, offset: this.received });
    } catch {
      return;
    }
    this.replayed(reply.start, decodeBase64(reply.data));
  }

  /** A replay answer: lost output stops the mirror instead of showing a torn screen. */
  replayed(start: number, bytes: Uint8Array): void {
    if (this.stopped) return;
    if (start > this.received) {
      this.owner = true;
      this.markStopped();
      this.onExit(null);
      return;
    }
    this.take(bytes, start);
  }

  private emitted(data: string): void {
    const typed = this.typed;
    this.typed = false;
    if (!typed) {
      Promise.resolve()
        .then(() => writeTerminal(this.terminalId, data))
        .catch(() => {
          this.replyFailures++;
        });
      return;
    }
    this.lastInput = this.now();
    this.owner = true;
    Promise.resolve()
      .then(() => invoke("claude_interactive_terminal", { sessionId: this.sessionId, data }))
      .catch((error: unknown) => {
        this.term.write(`\r\n[Input not confirmed: ${error instanceof Error ? error.message : String(error)}]`);
      });
  }

  private exited(code: number | null): void {
    if (this.stopped) return;
    this.markStopped();
    this.onExit(code);
  }

  markStopped(): void {
    if (this.stopped) return;
    this.stopped = true;
    if (this.replayTimer) clearInterval(this.replayTimer);
    changed();
  }

  /** The CLI's start call returned: the terminal takes the mirror's size. */
  markStarted(): void {
    this.started = true;
    if (!this.stopped && (this.term.cols !== MIRROR_COLS || this.term.rows !== MIRROR_ROWS)) {
      resizeTerminal(this.terminalId, this.term.cols, this.term.rows).catch(() => undefined);
    }
    changed();
  }

  resize(cols: number, rows: number): void {
    if (cols === this.term.cols && rows === this.term.rows) return;
    this.term.resize(cols, rows);
    if (this.started && !this.stopped) resizeTerminal(this.terminalId, cols, rows).catch(() => undefined);
  }

  inspect(): Inspection {
    const now = this.now();
    const prompt = readPrompt(this.term);
    const base = {
      receivedBytes: this.received,
      outputAgeMs: this.lastOutput === null ? null : now - this.lastOutput,
      inputAgeMs: this.lastInput === null ? null : now - this.lastInput,
      pendingParses: this.pendingParses,
      replyFailures: this.replyFailures,
      started: this.started,
      inputOwner: this.ownerFlag,
      cols: this.term.cols,
      rows: this.term.rows,
      cursorX: prompt.cursorX,
      cursorY: prompt.cursorY,
      promptSource: "cursor" as const,
      checks: prompt.checks,
      dialogOnScreen: prompt.dialogOnScreen,
    };
    return { reason: this.reason(base.outputAgeMs, prompt.checks), ...base };
  }

  private reason(outputAge: number | null, checks: ClaudePromptState): InspectionReason {
    if (this.stopped) return "stopped";
    if (this.writing) return "submitting";
    if (this.received > 0) {
      if (this.pendingParses > 0) return "parsing";
      if (outputAge !== null && outputAge < SETTLE_MS) return "settling";
      if (!checks.dialogFree) return "native-dialog";
      return claudePromptReady(checks) ? "ready" : "prompt-mismatch";
    }
    return this.started ? "no-output" : "starting";
  }

  get ready(): boolean {
    return this.inspect().reason === "ready";
  }

  composer(): string | null {
    return composerText(this.term);
  }

  /** Gives the terminal back to the chat from an empty prompt. */
  async reclaim(): Promise<void> {
    if (!this.ready) throw new Error(RECLAIM_REFUSED);
    await invoke("claude_interactive_terminal", { sessionId: this.sessionId });
    this.owner = false;
  }

  /** Redraws by size change only where the console needs it; here the screen is drawn as it comes. */
  async repaint(): Promise<void> {}

  dispose(): void {
    if (this.replayTimer) clearInterval(this.replayTimer);
    this.detach?.();
    for (const s of this.subscriptions) s.dispose();
    this.term.dispose();
    if (mirrors.get(this.sessionId) === this) mirrors.delete(this.sessionId);
    changed();
  }
}

let xtermModule: Promise<typeof import("@xterm/xterm")> | undefined;

/** Creates the session's mirror (xterm.js, loaded on first use) and registers it. */
export async function createTerminalMirror(sessionId: string, onExit: MirrorExitHandler): Promise<TerminalMirror> {
  xtermModule ??= import("@xterm/xterm");
  const { Terminal: XTerm } = await xtermModule;
  const term: Terminal = new XTerm({ cols: MIRROR_COLS, rows: MIRROR_ROWS, scrollback: MIRROR_SCROLLBACK, fontSize: 12, allowProposedApi: true });
  const mirror = new TerminalMirror(sessionId, term as unknown as MirrorEmulator, onExit);
  mirrors.get(sessionId)?.dispose();
  mirrors.set(sessionId, mirror);
  mirror.connect();
  changed();
  return mirror;
}

export interface TerminalSnapshot {
  lines: string[];
  owner: boolean;
}

export function terminalSnapshot(sessionId: string): TerminalSnapshot | undefined {
  const mirror = mirrors.get(sessionId);
  if (!mirror || mirror.stopped) return undefined;
  return { lines: screenSnapshotLines(mirror.term), owner: mirror.owner };
}

export async function sendTerminalKey(sessionId: string, key: "escape" | "enter"): Promise<void> {
  const mirror = mirrors.get(sessionId);
  if (!mirror || mirror.stopped) throw new Error(NO_MIRROR);
  mirror.owner = true;
  await invoke("claude_interactive_terminal", { sessionId, data: key === "escape" ? "\x1b" : "\r" });
}

export type { Terminal };
