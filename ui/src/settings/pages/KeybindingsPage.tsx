// The Keybindings page: every shortcut with its keys and where it applies,
// a filter, and a recorder per rebindable command.

import { useEffect, useRef, useState } from "react";
import { filterShortcutRows, QUICK_COMPOSER_COMMAND, SHARE_BAR_COMMAND, shortcutRows, subscribeShortcuts, type ShortcutRow } from "../../keys";
import { RotateCcw } from "../../lib/icons";
import type { SHORTCUT_MODIFIERS } from "../../lib/preferences";
import { bindingCountText, ordinaryRow, QUICK_COMPOSER_PRESET, quickComposerRow, recorderKeyDown, recorderKeyUp, shareBarRow } from "../keybindings";
import type { SwitchResult } from "../neighbours";
import { SectionCard } from "../views/controls";

type Modifier = (typeof SHORTCUT_MODIFIERS)[number];

interface RecorderProps {
  name: string;
  display: string | null;
  resetVisible: boolean;
  onApply(shortcut: string): Promise<SwitchResult> | SwitchResult;
  onDisable(): Promise<SwitchResult> | SwitchResult;
  onReset(): Promise<SwitchResult> | SwitchResult;
  preset?: { shortcut: string; label: string; title: string } | null;
}

export function ShortcutRecorder({ name, display, resetVisible, onApply, onDisable, onReset, preset }: RecorderProps) {
  const [recording, setRecording] = useState(false);
  const [applying, setApplying] = useState(false);
  const [live, setLive] = useState("");
  const [error, setError] = useState<string | null>(null);
  const held = useRef<Set<Modifier>>(new Set());
  const field = useRef<HTMLInputElement>(null);
  const latest = useRef({ onApply, onDisable });
  latest.current = { onApply, onDisable };

  const start = () => {
    if (recording || applying) return;
    held.current = new Set();
    setLive("");
    setError(null);
    setRecording(true);
  };
  const run = async (action: () => Promise<SwitchResult> | SwitchResult) => {
    setRecording(false);
    setApplying(true);
    setError(null);
    try {
      const result = await action();
      if (!result.ok) setError(result.error);
    } finally {
      setApplying(false);
    }
  };
  const runRef = useRef(run);
  runRef.current = run;

  useEffect(() => {
    if (!recording) return;
    const down = (e: KeyboardEvent) => {
      const step = recorderKeyDown(e, held.current);
      if (step.kind === "stop" && step.letFocusMove) {
        setRecording(false);
        return;
      }
      e.preventDefault();
      e.stopImmediatePropagation();
      if (step.kind === "stop") {
        setRecording(false);
        setError(null);
      } else if (step.kind === "disable") {
        void runRef.current(() => latest.current.onDisable());
      } else if (step.kind === "apply") {
        setLive(step.live);
        void runRef.current(() => latest.current.onApply(step.shortcut));
      } else {
        held.current = step.held;
        setLive(step.text);
      }
    };
    const up = (e: KeyboardEvent) => {
      const step = recorderKeyUp(e, held.current);
      if (!step) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      held.current = step.held;
      setLive(step.text);
    };
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
    };
  }, [recording]);

  const shown = recording || applying ? live || "Record…" : (display ?? "Disabled");
  return (
    <div className="shortcut-recorder">
      <div className="shortcut-recorder-line">
        <input
          ref={field}
          readOnly
          aria-label={`Change ${name} shortcut`}
          aria-busy={applying || undefined}
          data-shortcut-recorder-active={recording ? "true" : undefined}
          data-disabled-binding={!recording && !applying && display === null ? "" : undefined}
          value={shown}
          onFocus={start}
          onClick={start}
          onBlur={() => setRecording(false)}
        />
        {resetVisible && (
          <button type="button" className="shortcut-recorder-reset" aria-label={`Reset ${name} shortcut`} title={`Reset ${name} shortcut`} disabled={applying} onClick={() => void run(onReset)}>
            <RotateCcw size={12} />
          </button>
        )}
        {recording && (
          <span className="shortcut-recorder-hint" aria-live="polite">
            Del disables · Esc cancels
          </span>
        )}
      </div>
      {preset && (
        <button type="button" className="shortcut-recorder-preset" title={preset.title} onClick={() => void run(() => onApply(preset.shortcut))}>
          {preset.label}
        </button>
      )}
      {error && <div role="alert" className="settings-error">{error}</div>}
    </div>
  );
}

function RowControl({ row, refresh }: { row: ShortcutRow; refresh(): void }) {
  const after = async (result: Promise<SwitchResult> | SwitchResult) => {
    const r = await result;
    refresh();
    return r;
  };
  if (row.fixed) return <span>{row.keys}</span>;
  if (row.command === QUICK_COMPOSER_COMMAND || row.command === SHARE_BAR_COMMAND) {
    const quick = row.command === QUICK_COMPOSER_COMMAND;
    const g = quick ? quickComposerRow : shareBarRow;
    return (
      <ShortcutRecorder
        name={quick ? "quick composer" : "Share bar"}
        display={g.display()}
        resetVisible={g.resetVisible()}
        onApply={(s) => after(g.apply(s))}
        onDisable={() => after(g.disable())}
        onReset={() => after(g.reset())}
        preset={quick ? QUICK_COMPOSER_PRESET : null}
      />
    );
  }
  return (
    <ShortcutRecorder
      name={row.command}
      display={ordinaryRow.display(row.command, row.keys)}
      resetVisible={ordinaryRow.resetVisible(row.command)}
      onApply={(s) => after(ordinaryRow.apply(row.command, s))}
      onDisable={() => after(ordinaryRow.disable(row.command))}
      onReset={() => after(ordinaryRow.reset(row.command))}
    />
  );
}

export function KeybindingsPage() {
  const [filter, setFilter] = useState("");
  const [, setVersion] = useState(0);
  const refresh = () => setVersion((v) => v + 1);
  useEffect(() => subscribeShortcuts(refresh), []);
  const rows = filterShortcutRows(shortcutRows(), filter);
  return (
    <SectionCard
      title="Shortcuts"
      description="Click a shortcut to record new keys. Press Delete while recording to disable it."
      action={
        <>
          <span className="settings-muted" data-binding-count>
            {bindingCountText(rows.length)}
          </span>
          <input className="settings-input" placeholder="Filter" aria-label="Filter keybindings" value={filter} onChange={(e) => setFilter(e.currentTarget.value)} />
        </>
      }
    >
      <div className="keybindings-table">
        <div className="keybindings-head">
          <span>Command</span>
          <span>Keybinding</span>
          <span>When</span>
        </div>
        {rows.length === 0 ? (
          <div className="settings-empty">No matching bindings</div>
        ) : (
          rows.map((row) => (
            <div key={row.command} className="keybindings-row" data-keybinding={row.command} data-disabled={row.keys === "Disabled" || undefined}>
              <span className="keybindings-command">{row.command}</span>
              <RowControl row={row} refresh={refresh} />
              <span className="keybindings-when">{row.when}</span>
            </div>
          ))
        )}
      </div>
    </SectionCard>
  );
}
