// One terminal session shown in an xterm.js emulator: output in, input out,
// the grid fitted to the pane, catching up after the window was away,
// colour queries answered, links opened, and the exit or a failed start
// shown with a way to start again.

import { Terminal, type IDisposable } from "@xterm/xterm";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { isMac } from "../lib/platform";
import { prefs } from "../lib/preferences";
import {
  acknowledgeTerminalOutput,
  attachTerminal,
  disposeTerminal,
  replayTerminal,
  resizeTerminal,
  spawnTerminal,
  terminalStatus,
  writeTerminal,
} from "./client";
import { COLOUR_QUERIES, colourQueryAnswer, isLightPage, pageColour, terminalTheme } from "./colours";
import { terminalTitleFor, trackTerminalCwd, type TerminalMeta } from "./entries";
import { DEFAULT_RULER_WIDTH, MIN_FIT_PIXELS, gridFor, stretchStep, type CellSize, type Grid, type TerminalMode } from "./fit";
import {
  isTerminalRequested,
  isTerminalSpawned,
  recordTerminalExit,
  restartTerminal,
  spawnTerminalOnce,
  terminalExitCode,
  terminalStartError,
} from "./lifecycle";
import { OutputPump } from "./flow";
import { openWebLink } from "./links";
import { manageTerminalRenderer, type RendererHandle } from "./renderer";

export const ALT_SCREEN_CLASS = "orvex-terminal--alt-screen";
export const SCROLLBACK_LINES = 2_000;
const STATUS_POLL_MS = 1_000;
const EXIT_LINE_QUIET_MS = 30;
const EXIT_LINE_MAX_WAIT_MS = 300;
const FALLBACK_FONT = 'ui-monospace, "Cascadia Mono", Consolas, monospace';

export interface EmulatorStatus {
  /** The exit: a code, null when the process ended without one, undefined while it runs. */
  exitCode: number | null | undefined;
  startError: string | undefined;
}

export interface EmulatorOptions {
  id: string;
  /** The element the view's classes go on. */
  root: HTMLElement;
  /** The element the emulator opens in. */
  host: HTMLElement;
  cwd: () => string;
  onMetaChange: () => ((meta: TerminalMeta) => void) | undefined;
  onStatus: (status: EmulatorStatus) => void;
}

// Teardowns still ending a closed terminal's session; a new view of the id waits for its own.
const teardowns = new Map<string, Promise<void>>();
// The emulators of the window by terminal id, for reading their screens.
const liveEmulators = new Map<string, TerminalEmulator>();

function terminalFont(): string {
  if (typeof document === "undefined") return FALLBACK_FONT;
  const family = getComputedStyle(document.documentElement).getPropertyValue("--font-terminal").trim();
  return family || FALLBACK_FONT;
}

/** The next animation frame, or a moment later where a hidden page paints no frames. */
function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      cancelAnimationFrame(frame);
      resolve();
    }, 100);
    const frame = requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

interface Gate {
  promise: Promise<void>;
  open(): void;
  fail(error: unknown): void;
}

function gate(): Gate {
  let open!: () => void;
  let fail!: (error: unknown) => void;
  const promise = new Promise<void>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  promise.catch(() => undefined);
  return { promise, open, fail };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class TerminalEmulator {
  readonly terminal: Terminal;
  private readonly id: string;
  private readonly options: EmulatorOptions;
  private readonly disposables: IDisposable[] = [];
  private readonly stops: Array<() => void> = [];
  private readonly renderer: RendererHandle;
  private readonly decoder = new TextDecoder();
  private readonly output: OutputPump;
  private detach: (() => void) | null = null;
  private spawnGate = gate();
  private spawnStarted = false;
  private received = 0;
  private parsed = 0;
  private ready = false;
  private exitCode: number | null | undefined;
  private startError: string | undefined;
  private lastSize: Grid | null = null;
  private mode: TerminalMode = "shell";
  private carry = "";
  private foreground: string | null = null;
  private catchingUp = false;
  private polling = false;
  private fitFrame: number | null = null;
  private exitLine: ReturnType<typeof setTimeout> | null = null;
  private lastOutputAt = 0;
  private active = false;
  private disposed = false;

  constructor(options: EmulatorOptions) {
    this.options = options;
    this.id = options.id;
    this.exitCode = terminalExitCode(this.id);
    this.startError = terminalStartError(this.id);
    this.terminal = new Terminal({
      cursorBlink: true,
      cursorStyle: "bar",
      fontFamily: terminalFont(),
      fontSize: prefs.terminalFontSize.load(),
      lineHeight: 1,
      letterSpacing: 0,
      scrollback: SCROLLBACK_LINES,
      allowTransparency: true,
      smoothScrollDuration: 0,
      macOptionIsMeta: isMac,
      theme: terminalTheme(),
      linkHandler: { activate: (_event, uri) => openWebLink(uri) },
    });
    this.output = new OutputPump((data, parsed) => this.terminal.write(data, parsed));
    this.terminal.loadAddon(new WebLinksAddon((_event, uri) => openWebLink(uri)));
    this.terminal.open(options.host);
    this.renderer = manageTerminalRenderer(this.terminal, options.host);
    liveEmulators.set(this.id, this);
    this.listen();
    this.showStatus();
    void this.start();
  }

  // ---- setting up ----------------------------------------------------------

  private listen(): void {
    const { host } = this.options;
    const term = this.terminal;
    const onCopy = (event: ClipboardEvent) => {
      if (!term.hasSelection()) return;
      event.clipboardData?.setData("text/plain", term.getSelection());
      event.preventDefault();
      event.stopPropagation();
    };
    const onPaste = (event: ClipboardEvent) => {
      const text = event.clipboardData?.getData("text/plain") ?? "";
      event.preventDefault();
      event.stopPropagation();
      if (text) term.paste(text);
    };
    host.addEventListener("copy", onCopy, true);
    host.addEventListener("paste", onPaste, true);
    this.stops.push(() => host.removeEventListener("copy", onCopy, true));
    this.stops.push(() => host.removeEventListener("paste", onPaste, true));

    term.attachCustomKeyEventHandler((event) => this.keyGoesToTerminal(event));
    term.attachCustomWheelEventHandler(
      () => term.modes.mouseTrackingMode !== "none" || term.buffer.active.type === "normal",
    );
    this.disposables.push(term.onData((data) => this.send(data)));
    this.disposables.push(term.buffer.onBufferChange((buffer) => this.setMode(buffer.type === "alternate" ? "tui" : "shell")));
    this.disposables.push(
      term.onRender(() => {
        if (!this.ready) this.scheduleFit();
      }),
    );
    for (const osc of [10, 11, 12] as const) {
      this.disposables.push(term.parser.registerOscHandler(osc, (payload) => this.answerColourQuery(osc, payload)));
    }

    const resize = new ResizeObserver(() => {
      this.scheduleFit();
      this.renderer.check();
    });
    resize.observe(host);
    this.stops.push(() => resize.disconnect());

    const onFocus = () => this.catchUp();
    const onVisibility = () => {
      if (document.visibilityState !== "visible") return;
      this.catchUp();
      this.pollStatus();
    };
    const onScheme = () => {
      term.options.theme = terminalTheme();
    };
    const onTypography = () => {
      term.options.fontFamily = terminalFont();
      term.options.fontSize = prefs.terminalFontSize.load();
      this.scheduleFit();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("orvex:schemechange", onScheme);
    window.addEventListener("orvex:typographychange", onTypography);
    this.stops.push(() => window.removeEventListener("focus", onFocus));
    this.stops.push(() => document.removeEventListener("visibilitychange", onVisibility));
    this.stops.push(() => window.removeEventListener("orvex:schemechange", onScheme));
    this.stops.push(() => window.removeEventListener("orvex:typographychange", onTypography));
    this.stops.push(prefs.terminalFontSize.subscribe(onTypography));

    const poll = setInterval(() => this.pollStatus(), STATUS_POLL_MS);
    this.stops.push(() => clearInterval(poll));
  }

  private keyGoesToTerminal(event: KeyboardEvent): boolean {
    if (event.type !== "keydown") return true;
    const key = event.key.toLowerCase();
    const primary = isMac ? event.metaKey || event.ctrlKey : event.ctrlKey;
    if (primary && !event.altKey && !event.shiftKey && key === "c") {
      // With a selection (or Command alone on macOS) the browser copies.
      if (this.terminal.hasSelection() || (isMac && event.metaKey)) return false;
      return true;
    }
    if (primary && !event.altKey && key === "v") return false;
    return true;
  }

  private async start(): Promise<void> {
    const teardown = teardowns.get(this.id);
    if (teardown) await teardown;
    if (this.disposed) return;
    // A terminal this window already ran gets its recent screen back from
    // the core's replay buffer; the output kept since then follows from
    // where the replay ends.
    if (isTerminalSpawned(this.id) || this.exitCode !== undefined) await this.restoreScreen();
    if (this.disposed) return;
    this.detach = this.attach(false);
    if (this.exitCode !== undefined) this.writeExitLine(this.exitCode);
    await nextFrame();
    if (this.disposed) return;
    this.fit();
    this.spawn(false);
  }

  private async restoreScreen(): Promise<void> {
    try {
      const replay = await replayTerminal(this.id, 0);
      if (this.disposed || replay.data.length === 0) return;
      this.putOutput(replay.data);
      this.received = replay.start + replay.data.length;
    } catch {
      // Without the replay the view shows what the client kept.
    }
  }

  private attach(fresh: boolean): () => void {
    return attachTerminal(
      this.id,
      (bytes, offset) => this.onOutput(bytes, offset),
      (code) => this.onExit(code),
      { fresh, acknowledge: true },
    );
  }

  private spawn(restart: boolean): void {
    const id = this.id;
    const spawnGate = this.spawnGate;
    const size = { cols: this.terminal.cols, rows: this.terminal.rows };
    let called = false;
    const spawn = () => {
      called = true;
      return spawnTerminal(id, this.options.cwd(), size.cols, size.rows);
    };
    this.spawnStarted = true;
    const started = restart ? restartTerminal(id, spawn) : spawnTerminalOnce(id, spawn);
    // A fresh shell starts with the size it was given; a running one gets the current size.
    if (called) this.lastSize = size;
    else this.lastSize = null;
    if (!restart && isTerminalSpawned(id)) this.ready = true;
    started.then(
      () => {
        spawnGate.open();
        if (this.disposed || spawnGate !== this.spawnGate) return;
        this.ready = true;
        this.startError = undefined;
        this.showStatus();
        this.scheduleFit();
      },
      (error: unknown) => {
        spawnGate.fail(error);
        if (this.disposed || spawnGate !== this.spawnGate) return;
        this.startError = messageOf(error);
        this.output.put(`\x1b[31m${this.startError}\x1b[0m\r\n`);
        this.showStatus();
      },
    );
    if (!called) this.scheduleFit();
  }

  // ---- output and exit -----------------------------------------------------

  private onOutput(bytes: Uint8Array, offset: number): void {
    const end = offset + bytes.length;
    if (end <= this.received) {
      acknowledgeTerminalOutput(this.id, bytes.length);
      return;
    }
    const fresh = offset < this.received ? bytes.subarray(this.received - offset) : bytes;
    this.noteFolder(fresh);
    this.received = end;
    this.lastOutputAt = Date.now();
    this.putOutput(fresh, () => acknowledgeTerminalOutput(this.id, bytes.length));
  }

  /** Writes terminal output (not the view's own lines) and counts it once parsed. */
  private putOutput(bytes: Uint8Array, parsed?: () => void): void {
    this.output.put(bytes, () => {
      this.parsed += bytes.length;
      parsed?.();
    });
  }

  private noteFolder(bytes: Uint8Array): void {
    const onMetaChange = this.options.onMetaChange();
    if (!onMetaChange) return;
    // A report begins with ESC: output without one, after a carry without
    // one, holds none and is not decoded (the bulk of a flood).
    if (bytes.indexOf(0x1b) < 0 && !this.carry.includes("\x1b")) {
      this.carry = "";
      this.decoder.decode();
      return;
    }
    const found = trackTerminalCwd(this.decoder.decode(bytes, { stream: true }), this.carry);
    this.carry = found.carry;
    if (found.cwd === null) return;
    onMetaChange({ cwd: found.cwd, title: this.foreground ?? terminalTitleFor(found.cwd) });
  }

  private onExit(code: number | null): void {
    this.exitCode = code;
    recordTerminalExit(this.id, code);
    this.showStatus();
    // The console's last output can arrive just after the exit; the exit
    // line waits until that output has gone quiet.
    this.cancelExitLine();
    const deadline = Date.now() + EXIT_LINE_MAX_WAIT_MS;
    const settle = () => {
      this.exitLine = setTimeout(() => {
        if (this.lastOutputAt > Date.now() - EXIT_LINE_QUIET_MS && Date.now() < deadline) {
          settle();
          return;
        }
        this.exitLine = null;
        this.writeExitLine(code);
      }, EXIT_LINE_QUIET_MS);
    };
    settle();
  }

  private cancelExitLine(): void {
    if (this.exitLine !== null) clearTimeout(this.exitLine);
    this.exitLine = null;
  }

  private writeExitLine(code: number | null): void {
    this.output.put(`\r\n[process exited${code === null ? "" : ` (${code})`}]\r\n`);
  }

  private showStatus(): void {
    this.options.onStatus({ exitCode: this.exitCode, startError: this.startError });
  }

  /** Clears the screen and starts the terminal again (Restart and Retry). */
  restart(): void {
    if (this.disposed) return;
    this.cancelExitLine();
    this.exitCode = undefined;
    this.startError = undefined;
    this.output.clear();
    this.terminal.reset();
    this.received = 0;
    this.carry = "";
    this.ready = false;
    this.spawnGate = gate();
    // The new session numbers its output from 0 again.
    this.detach?.();
    this.detach = this.attach(true);
    this.showStatus();
    this.fit();
    this.spawn(true);
  }

  // ---- input ---------------------------------------------------------------

  private send(data: string): void {
    const id = this.id;
    this.spawnGate.promise.then(
      () => writeTerminal(id, data).catch(() => undefined),
      () => undefined,
    );
  }

  private answerColourQuery(osc: 10 | 11 | 12, payload: string): boolean {
    const answer = colourQueryAnswer(osc, payload, pageColour(COLOUR_QUERIES[osc], isLightPage()));
    if (answer === null) return false;
    this.send(answer);
    return true;
  }

  // ---- catching up and status ----------------------------------------------

  private catchUp(): void {
    if (!this.ready || this.catchingUp || this.disposed) return;
    this.catchingUp = true;
    const spawnGate = this.spawnGate;
    replayTerminal(this.id, this.received)
      .then((replay) => {
        if (this.disposed || spawnGate !== this.spawnGate || replay.data.length === 0) return;
        const skip = Math.max(0, this.received - replay.start);
        if (skip < replay.data.length) {
          const fresh = replay.data.subarray(skip);
          this.noteFolder(fresh);
          this.putOutput(fresh);
        }
        this.received = Math.max(this.received, replay.start + replay.data.length);
      })
      .catch(() => undefined)
      .finally(() => {
        this.catchingUp = false;
      });
  }

  private pollStatus(): void {
    const onMetaChange = this.options.onMetaChange();
    if (!onMetaChange || !this.ready || this.polling || this.disposed || this.exitCode !== undefined) return;
    if (typeof document !== "undefined" && document.visibilityState === "hidden") return;
    this.polling = true;
    terminalStatus(this.id)
      .then((status) => {
        const foreground = status.foreground?.trim() || null;
        if (this.disposed || foreground === this.foreground) return;
        this.foreground = foreground;
        const callback = this.options.onMetaChange();
        if (foreground) callback?.({ title: foreground, foreground });
        else callback?.({ title: terminalTitleFor(this.options.cwd()), foreground: null });
      })
      .catch(() => undefined)
      .finally(() => {
        this.polling = false;
      });
  }

  // ---- fitting -------------------------------------------------------------

  setActive(active: boolean): void {
    const becameActive = active && !this.active;
    this.active = active;
    if (!becameActive || this.disposed) return;
    this.fit();
    this.terminal.focus();
  }

  private setMode(mode: TerminalMode): void {
    if (mode === this.mode) return;
    this.mode = mode;
    this.options.root.classList.toggle(ALT_SCREEN_CLASS, mode === "tui");
    this.terminal.options.overviewRuler = mode === "tui" ? { width: 1 } : {};
    if (mode === "shell") {
      this.terminal.options.letterSpacing = 0;
      this.terminal.options.lineHeight = 1;
    }
    this.lastSize = null;
    this.fit();
  }

  private scheduleFit(): void {
    if (this.fitFrame !== null || this.disposed) return;
    this.fitFrame = requestAnimationFrame(() => {
      this.fitFrame = null;
      this.fit();
    });
  }

  /** The renderer's cell size in CSS pixels, or null before it has measured one. */
  private cellSize(): CellSize | null {
    // The render service's measured dimensions are not part of the emulator's public interface.
    const core = (this.terminal as unknown as { _core?: { _renderService?: { dimensions?: { css?: { cell?: CellSize } } } } })._core;
    const cell = core?._renderService?.dimensions?.css?.cell;
    if (!cell || !(cell.width >= 1) || !(cell.height >= 1)) return null;
    return { width: cell.width, height: cell.height };
  }

  private fit(): void {
    if (this.disposed) return;
    const term = this.terminal;
    const { host } = this.options;
    const ruler = this.mode === "tui" ? 1 : term.options.overviewRuler?.width || DEFAULT_RULER_WIDTH;
    const available = { width: host.clientWidth - ruler, height: host.clientHeight };
    if (available.width < MIN_FIT_PIXELS || available.height < MIN_FIT_PIXELS) return;
    let cell = this.cellSize();
    if (!cell) return;
    let grid: Grid;
    if (this.mode === "tui") {
      const base = {
        width: cell.width - (term.options.letterSpacing ?? 0),
        height: cell.height / (term.options.lineHeight ?? 1),
      };
      grid = gridFor(available.width, available.height, base, "tui");
      if (grid.cols !== term.cols || grid.rows !== term.rows) term.resize(grid.cols, grid.rows);
      grid = this.stretch(available, grid);
    } else {
      if (term.options.letterSpacing !== 0) term.options.letterSpacing = 0;
      if (term.options.lineHeight !== 1) term.options.lineHeight = 1;
      cell = this.cellSize() ?? cell;
      grid = gridFor(available.width, available.height, cell, "shell");
      if (grid.cols !== term.cols || grid.rows !== term.rows) term.resize(grid.cols, grid.rows);
    }
    this.sendSize(grid);
  }

  private stretch(available: { width: number; height: number }, start: Grid): Grid {
    const term = this.terminal;
    let grid = start;
    // Rounding up may still leave a strip uncovered once the cells are measured.
    let cell = this.cellSize();
    while (cell && grid.cols * cell.width < available.width - 0.5 && term.options.letterSpacing === 0) {
      grid = { ...grid, cols: grid.cols + 1 };
      term.resize(grid.cols, grid.rows);
    }
    for (let step = 0; step < 4 && cell; step++) {
      const next = stretchStep(available, grid, cell, {
        letterSpacing: term.options.letterSpacing ?? 0,
        lineHeight: term.options.lineHeight ?? 1,
      });
      if (next.done) break;
      if (next.dropRows > 0) {
        grid = { ...grid, rows: grid.rows - next.dropRows };
        term.resize(grid.cols, grid.rows);
      }
      term.options.letterSpacing = next.letterSpacing;
      term.options.lineHeight = next.lineHeight;
      cell = this.cellSize();
    }
    return grid;
  }

  private sendSize(grid: Grid): void {
    const last = this.lastSize;
    if (last && last.cols === grid.cols && last.rows === grid.rows) return;
    const size = { ...grid };
    this.lastSize = size;
    const id = this.id;
    this.spawnGate.promise
      .then(() => resizeTerminal(id, size.cols, size.rows))
      .catch(() => {
        // Sent again at the next fit.
        if (this.lastSize === size) this.lastSize = null;
      });
  }

  // ---- reading and ending --------------------------------------------------

  /** The emulator's active buffer as text, one line per row (scrollback included). */
  screenText(): string {
    const buffer = this.terminal.buffer.active;
    const lines: string[] = [];
    for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
    while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
    return lines.join("\n");
  }

  /** The highest output position written to the emulator. */
  get receivedBytes(): number {
    return this.received;
  }

  /** Resolves once the emulator has parsed everything written to it so far. */
  afterParsed(): Promise<void> {
    return this.output.drained();
  }

  /** Bytes of the terminal's output (events and replays) the emulator has parsed. */
  get parsedBytes(): number {
    return this.parsed;
  }

  get size(): Grid {
    return { cols: this.terminal.cols, rows: this.terminal.rows };
  }

  get webgl(): boolean {
    return this.renderer.webgl;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    if (this.fitFrame !== null) cancelAnimationFrame(this.fitFrame);
    this.cancelExitLine();
    for (const stop of this.stops) stop();
    for (const disposable of this.disposables) disposable.dispose();
    this.detach?.();
    this.renderer.dispose();
    this.terminal.dispose();
    if (liveEmulators.get(this.id) === this) liveEmulators.delete(this.id);
    if (isTerminalRequested(this.id)) return;
    // The terminal was closed: end its session once its spawn has settled.
    const id = this.id;
    const settled = this.spawnStarted ? this.spawnGate.promise.catch(() => undefined) : Promise.resolve();
    const teardown = settled
      .then(() => disposeTerminal(id))
      .finally(() => {
        if (teardowns.get(id) === teardown) teardowns.delete(id);
      });
    teardowns.set(id, teardown);
  }
}

/** The emulator showing a terminal in this window, if any. */
export function liveTerminalEmulator(id: string): TerminalEmulator | undefined {
  return liveEmulators.get(id);
}
