// What the page offers WebDriver automation for terminals: a workspace-like
// grid with a project's terminal dock, driven by the dock operations and the
// close check the workspace uses, plus reads of the emulators' screens.
// Loaded only into a page that automation controls.

import { useSyncExternalStore } from "react";
import { createRoot, type Root } from "react-dom/client";
import { invoke } from "../../bridge/core";
import { writeTerminal } from "../client";
import { closeTerminalSessions } from "../closeCheck";
import {
  addDockTerminal,
  closeDockTerminal,
  closeOtherDockTerminals,
  createTerminalDock,
  currentWindowSize,
  dockGridLayout,
  reorderDockTerminals,
  selectDockTerminal,
  setDockOpen,
  setDockSide,
  setDockSize,
  updateDockTerminalMeta,
  type DockSide,
  type TerminalDock as Dock,
} from "../dock";
import { terminalEntry, type TerminalEntry } from "../entries";
import { liveTerminalEmulator } from "../emulator";
import { requestTerminalStart } from "../lifecycle";
import { webglTerminalCount } from "../renderer";
import { TerminalDockView } from "../TerminalDockView";
import { sleep } from "../../lib/sleep";

export interface MountDockOptions {
  cwd: string;
  side?: DockSide;
  size?: number;
  /** Ids of terminals to show (a restored dock); one new terminal when absent. */
  ids?: string[];
  /** Whether to request the start of the shown terminal (as opening the dock does). */
  start?: boolean;
}

export interface TerminalAutomation {
  mountDock(options: MountDockOptions): string[];
  /** Selects the first occurrence of the text on the emulator's screen; false when absent. */
  select(id: string, text: string): boolean;
  /** Opens a hidden dock again (as the workspace's toggle does). */
  showDock(): void;
  unmount(): void;
  dock(): Dock | null;
  paintedSize(): number | null;
  /** The emulator's text (scrollback included), null when no emulator shows the terminal. */
  screen(id: string): string | null;
  grid(id: string): { cols: number; rows: number } | null;
  webgl(id: string): boolean | null;
  webglCount(): number;
  closed(): string[];
  /**
   * Types a command into the terminal and times it until the emulator has
   * parsed `bytes` more bytes of output, sampling the core's main-thread ping
   * meanwhile (round trips in milliseconds).
   */
  timeOutput(id: string, command: string, bytes: number): Promise<{ ms: number; pings: number[]; dropped: number }>;
}

let dock: Dock | null = null;
let painted: number | null = null;
let focused = true;
const closedIds: string[] = [];
const listeners = new Set<() => void>();
let root: Root | null = null;
let container: HTMLElement | null = null;

function setDock(next: Dock | null): void {
  if (next === dock) return;
  dock = next;
  for (const listener of listeners) listener();
}

function showActive(next: Dock | null): void {
  if (next?.open) requestTerminalStart(next.pane.activeFileId);
}

async function close(entries: TerminalEntry[], keep?: string): Promise<void> {
  if (!(await closeTerminalSessions(entries))) return;
  closedIds.push(...entries.map((entry) => entry.id));
  if (!dock) return;
  const next = keep ? closeOtherDockTerminals(dock, keep) : closeDockTerminal(dock, entries[0].id);
  setDock(next);
  showActive(next);
}

function DockHost() {
  const current = useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => dock,
  );
  const layout = dockGridLayout(current?.open ? current.side : null, painted ?? current?.size ?? 0);
  return (
    <div data-terminal-automation style={{ position: "fixed", inset: 0, display: "grid", ...layout }}>
      <div style={{ gridArea: "main" }} data-workspace-main />
      {current?.open && (
        <TerminalDockView
          dock={current}
          focused={focused}
          onFocus={() => (focused = true)}
          onHide={() => setDock(setDockOpen(current, false))}
          onSideChange={(side) => setDock(setDockSide(current, side, currentWindowSize()))}
          onSizePaint={(size) => {
            painted = size;
            for (const listener of listeners) listener();
          }}
          onSizeCommit={(size) => {
            painted = null;
            setDock(setDockSize(current, size, currentWindowSize()));
            for (const listener of listeners) listener();
          }}
          onAddTerminal={() => {
            const next = addDockTerminal(current, terminalEntry(current.projectPath));
            setDock(next);
            showActive(next);
          }}
          onSelect={(id) => {
            const next = selectDockTerminal(current, id);
            setDock(next);
            showActive(next);
          }}
          onClose={(id) => {
            const entry = current.pane.files.find((file) => file.id === id);
            if (entry) void close([entry]);
          }}
          onCloseOthers={(id) => void close(current.pane.files.filter((file) => file.id !== id), id)}
          onReorder={(from, to) => setDock(reorderDockTerminals(current, from, to))}
          onTerminalMetaChange={(id, meta) => {
            if (!dock) return;
            const [next] = updateDockTerminalMeta([dock], id, meta);
            setDock(next);
          }}
        />
      )}
    </div>
  );
}

const automation: TerminalAutomation = {
  mountDock(options) {
    const entries = (options.ids ?? [crypto.randomUUID()]).map((id) => ({ ...terminalEntry(options.cwd), id }));
    const next = createTerminalDock(
      options.cwd,
      { files: entries, activeFileId: entries[0].id },
      options.side ?? "bottom",
      options.size,
      currentWindowSize(),
    );
    painted = null;
    setDock(next);
    if (options.start !== false) showActive(next);
    if (!root) {
      container = document.createElement("div");
      document.body.appendChild(container);
      root = createRoot(container);
      root.render(<DockHost />);
    }
    return entries.map((entry) => entry.id);
  },
  select(id, text) {
    const terminal = liveTerminalEmulator(id)?.terminal;
    if (!terminal) return false;
    const buffer = terminal.buffer.active;
    for (let row = 0; row < buffer.length; row++) {
      const column = buffer.getLine(row)?.translateToString(true).indexOf(text) ?? -1;
      if (column >= 0) {
        terminal.select(column, row, text.length);
        return true;
      }
    }
    return false;
  },
  showDock() {
    if (!dock) return;
    const next = setDockOpen(dock, true);
    setDock(next);
    showActive(next);
  },
  unmount() {
    root?.unmount();
    container?.remove();
    root = null;
    container = null;
    dock = null;
  },
  dock: () => dock,
  paintedSize: () => painted,
  screen: (id) => liveTerminalEmulator(id)?.screenText() ?? null,
  grid: (id) => liveTerminalEmulator(id)?.size ?? null,
  webgl: (id) => liveTerminalEmulator(id)?.webgl ?? null,
  webglCount: () => webglTerminalCount(),
  closed: () => [...closedIds],
  async timeOutput(id, command, bytes) {
    const emulator = liveTerminalEmulator(id);
    if (!emulator) throw new Error(`No emulator shows ${id}`);
    const target = emulator.receivedBytes + bytes;
    const pings: number[] = [];
    let flooding = true;
    const pinger = (async () => {
      while (flooding) {
        const sent = performance.now();
        await invoke("perf_ping_main");
        pings.push(performance.now() - sent);
        await sleep(10);
      }
    })();
    const started = performance.now();
    await writeTerminal(id, command + "\r");
    while (emulator.receivedBytes < target) await sleep(5);
    await emulator.afterParsed();
    const ms = performance.now() - started;
    flooding = false;
    await pinger;
    return { ms, pings, dropped: emulator.droppedBytes };
  },
};

export function exposeTerminalToAutomation(target: Window = window): void {
  (target as Window & { __orvexTerminal?: TerminalAutomation }).__orvexTerminal = automation;
}
