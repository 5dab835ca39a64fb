// The native terminal panel of an interactive Claude chat: the mirrored
// emulator, the hand-over buttons and the diagnostics copy.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { manageTerminalRenderer } from "../../terminal";
import { gridFor } from "../../terminal";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { interactiveStatus, interactiveStatusVersion, liveInteractiveSession, returnToChat, stopInteractiveSession, subscribeInteractiveStatus, useNativeTerminal } from "../client";
import { mirrorsVersion, subscribeMirrors, terminalMirror } from "../mirror";
import "../interactive.css";

export interface InteractiveTerminalPanelProps {
  sessionId: string;
  onClose(): void;
}

const RUNNING_HELP = "Same conversation as chat. Use this for Claude setup or native commands. Close menus and clear terminal drafts, then Return to chat.";
const STOPPED_HELP = "Claude is no longer running. Copy diagnostics to share its saved readiness checks and last blocked send. This does not start Claude or send a message.";

function useRegistries(): void {
  useSyncExternalStore(subscribeMirrors, mirrorsVersion);
  useSyncExternalStore(subscribeInteractiveStatus, interactiveStatusVersion);
}

export function InteractiveTerminalPanel({ sessionId, onClose }: InteractiveTerminalPanelProps) {
  useRegistries();
  const mirror = terminalMirror(sessionId);
  const running = !!mirror && !mirror.stopped;
  const status = interactiveStatus(sessionId);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  // A modal layer: Escape closes it once the process has ended, and while it
  // runs the key reaches nothing under it.
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => !running && onClose());

  useEffect(() => {
    const host = box.current;
    if (!host || !mirror) return;
    const term = mirror.term as unknown as Terminal;
    if (!term.element) term.open(host);
    else host.appendChild(term.element);
    const renderer = manageTerminalRenderer(term, host);
    const fit = () => {
      const rect = host.getBoundingClientRect();
      if (rect.width < 100) return;
      const core = (term as unknown as { _core?: { _renderService?: { dimensions?: { css?: { cell?: { width: number; height: number } } } } } })._core;
      const cell = core?._renderService?.dimensions?.css?.cell;
      if (!cell?.width || !cell.height) return;
      const grid = gridFor(rect.width, rect.height, cell, "shell");
      mirror.resize(Math.max(40, grid.cols), Math.max(8, grid.rows));
      renderer.check();
    };
    const observer = new ResizeObserver(fit);
    observer.observe(host);
    fit();
    return () => {
      observer.disconnect();
      renderer.dispose();
      term.element?.remove();
    };
  }, [mirror]);

  const run = (action: () => Promise<void> | void, after?: () => void) => async () => {
    try {
      await action();
      setError(null);
      after?.();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  const state = !mirror ? "Process stopped" : mirror.stopped ? "Process exited" : mirror.owner ? "Terminal has input" : "Chat has input";

  return createPortal(
    <div ref={backdrop} className="interactive-panel-backdrop" data-interactive-terminal-panel>
      <div role="dialog" aria-modal="true" aria-label={mirror ? "Claude native terminal" : "Claude startup diagnostics"} className="interactive-panel">
        <header className="interactive-panel-header">
          <h2>{mirror ? "Claude native terminal" : "Claude startup diagnostics"}</h2>
          <span className="interactive-panel-state" data-interactive-state>{state}</span>
          <button type="button" className="interactive-panel-close" aria-label="Close" onClick={onClose}>×</button>
        </header>
        <div ref={box} className="interactive-panel-terminal" hidden={!mirror} />
        <p className="interactive-panel-help">{running ? RUNNING_HELP : STOPPED_HELP}</p>
        {error && <p role="alert" className="interactive-panel-error">{error}</p>}
        <footer className="interactive-panel-actions">
          {running && (
            <>
              <button type="button" onClick={run(() => useNativeTerminal(sessionId), () => (mirror.term as unknown as Terminal).focus())}>Use terminal</button>
              <button type="button" onClick={run(() => returnToChat(sessionId), onClose)}>Return to chat</button>
              <button type="button" onClick={run(() => stopInteractiveSession(sessionId), onClose)}>Stop Claude</button>
            </>
          )}
          <button
            type="button"
            disabled={!status}
            onClick={run(async () => {
              await navigator.clipboard.writeText(JSON.stringify(interactiveStatus(sessionId), null, 2));
              setCopied(true);
            })}
          >
            {copied ? "Copied" : "Copy diagnostics"}
          </button>
        </footer>
      </div>
    </div>,
    document.body,
  );
}

/** Whether the chat has something for the panel: a live record or stored diagnostics. */
export function interactivePanelAvailable(sessionId: string): "terminal" | "diagnostics" | undefined {
  if (liveInteractiveSession(sessionId)) return "terminal";
  return interactiveStatus(sessionId) ? "diagnostics" : undefined;
}

/** The panel the chat can open now, following the mirror and status registries. */
export function useInteractivePanelKind(sessionId: string): "terminal" | "diagnostics" | undefined {
  useRegistries();
  return interactivePanelAvailable(sessionId);
}

/**
 * The model picker's actions for an interactive chat and the panel they open:
 * "Open native terminal" while Claude runs, "View startup diagnostics" after.
 */
export function useNativeTerminalPanel(sessionId: string, onClosed?: () => void): {
  controls: { onOpenTerminal?(): void; onOpenDiagnostics?(): void };
  panel: ReactNode;
} {
  const kind = useInteractivePanelKind(sessionId);
  const [open, setOpen] = useState(false);
  const show = () => setOpen(true);
  return {
    controls: kind === "terminal" ? { onOpenTerminal: show } : kind === "diagnostics" ? { onOpenDiagnostics: show } : {},
    panel: open ? (
      <InteractiveTerminalPanel
        sessionId={sessionId}
        onClose={() => {
          setOpen(false);
          onClosed?.();
        }}
      />
    ) : null,
  };
}
