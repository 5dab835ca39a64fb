// The emulator of a started terminal with its status bar (exit or failed
// start, with Restart or Retry). Loaded lazily: it brings xterm.js.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import "@xterm/xterm/css/xterm.css";
import { TerminalEmulator, type EmulatorStatus } from "./emulator";
import type { TerminalViewProps } from "./viewProps";

export default function EmulatorView({ id, cwd, active, onMetaChange }: TerminalViewProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const emulatorRef = useRef<TerminalEmulator | null>(null);
  const latest = useRef({ cwd, onMetaChange });
  latest.current = { cwd, onMetaChange };
  const [status, setStatus] = useState<EmulatorStatus>({ exitCode: undefined, startError: undefined });

  useLayoutEffect(() => {
    const emulator = new TerminalEmulator({
      id,
      root: rootRef.current!,
      host: hostRef.current!,
      cwd: () => latest.current.cwd,
      onMetaChange: () => latest.current.onMetaChange,
      onStatus: setStatus,
    });
    emulatorRef.current = emulator;
    return () => {
      emulatorRef.current = null;
      emulator.dispose();
    };
  }, [id]);

  useEffect(() => {
    emulatorRef.current?.setActive(active);
  }, [active, id]);

  const exited = status.exitCode !== undefined;
  const failed = !exited && status.startError !== undefined;
  return (
    <div ref={rootRef} className="orvex-terminal" data-terminal-id={id}>
      <div ref={hostRef} className="orvex-terminal__host" />
      {(exited || failed) && (
        <div className="orvex-terminal__status" role="status">
          <span className="orvex-terminal__status-text">
            {exited
              ? `Process exited${status.exitCode === null ? "" : ` (${status.exitCode})`}.`
              : status.startError}
          </span>
          <button
            type="button"
            className="orvex-terminal-button"
            aria-label={exited ? "Restart terminal" : "Retry starting terminal"}
            onClick={() => emulatorRef.current?.restart()}
          >
            {exited ? "Restart" : "Retry"}
          </button>
        </div>
      )}
    </div>
  );
}
