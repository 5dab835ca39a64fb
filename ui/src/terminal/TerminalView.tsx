// A terminal pane: the placeholder until the terminal's start is requested,
// then the emulator (loaded lazily with xterm.js).

import { lazy, Suspense } from "react";
import { terminalTitleFor, type TerminalMeta } from "./entries";
import { isTerminalRequested, requestTerminalStart, useTerminalLifecycle } from "./lifecycle";
import type { TerminalViewProps } from "./viewProps";
import "./terminal.css";

const EmulatorView = lazy(() => import("./EmulatorView"));

export function TerminalView(props: TerminalViewProps) {
  useTerminalLifecycle();
  if (!isTerminalRequested(props.id)) return <TerminalPlaceholder id={props.id} cwd={props.cwd} />;
  return (
    <Suspense fallback={<div className="orvex-terminal" data-terminal-id={props.id} />}>
      <EmulatorView {...props} />
    </Suspense>
  );
}

function TerminalPlaceholder({ id, cwd }: { id: string; cwd: string }) {
  const label = terminalTitleFor(cwd);
  return (
    <div className="orvex-terminal-placeholder" data-terminal-id={id}>
      <div className="orvex-terminal-placeholder__label">{label}</div>
      <p className="orvex-terminal-placeholder__text">This terminal hasn't started yet. Nothing is running.</p>
      <button
        type="button"
        className="orvex-terminal-button orvex-terminal-button--primary"
        aria-label={`Start Terminal in ${label}`}
        onClick={() => requestTerminalStart(id)}
      >
        Start Terminal
      </button>
    </div>
  );
}
