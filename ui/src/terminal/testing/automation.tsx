// What the page offers WebDriver automation for terminals: reads of the
// emulators' screens, grids and byte counts, a selection on a screen and a
// timed output run. The terminals themselves live in the workspace's real
// dock. Loaded only into a page that automation controls.

import { invoke } from "../../bridge/core";
import { writeTerminal } from "../client";
import { liveTerminalEmulator } from "../emulator";
import { webglTerminalCount } from "../renderer";
import { sleep } from "../../lib/sleep";

export interface TerminalAutomation {
  /** Selects the first occurrence of the text on the emulator's screen; false when absent. */
  select(id: string, text: string): boolean;
  /** The emulator's text (scrollback included), null when no emulator shows the terminal. */
  screen(id: string): string | null;
  grid(id: string): { cols: number; rows: number } | null;
  webgl(id: string): boolean | null;
  webglCount(): number;
  /**
   * Types a command into the terminal and times it until the emulator has
   * parsed `bytes` more bytes of output, sampling the core's main-thread ping
   * meanwhile (round trips in milliseconds).
   */
  timeOutput(id: string, command: string, bytes: number): Promise<{ ms: number; pings: number[]; parsed: number }>;
  /** Output bytes the emulator has received and parsed so far. */
  counts(id: string): { received: number; parsed: number } | null;
}

const automation: TerminalAutomation = {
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
  screen: (id) => liveTerminalEmulator(id)?.screenText() ?? null,
  grid: (id) => liveTerminalEmulator(id)?.size ?? null,
  webgl: (id) => liveTerminalEmulator(id)?.webgl ?? null,
  webglCount: () => webglTerminalCount(),
  async timeOutput(id, command, bytes) {
    const emulator = liveTerminalEmulator(id);
    if (!emulator) throw new Error(`No emulator shows ${id}`);
    const target = emulator.receivedBytes + bytes;
    const parsedBefore = emulator.parsedBytes;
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
    return { ms, pings, parsed: emulator.parsedBytes - parsedBefore };
  },
  counts(id) {
    const emulator = liveTerminalEmulator(id);
    return emulator ? { received: emulator.receivedBytes, parsed: emulator.parsedBytes } : null;
  },
};

export function exposeTerminalToAutomation(target: Window = window): void {
  (target as Window & { __orvexTerminal?: TerminalAutomation }).__orvexTerminal = automation;
}
