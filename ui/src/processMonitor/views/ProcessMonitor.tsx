// The bottom bar's process reading and its popover: the program, the browser
// pages, the activity tracker and every chat and terminal with their process
// trees and stop controls.

import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { Popover } from "../../lib/popover";
import { prefs } from "../../lib/preferences";
import { statusLine } from "../../activity";
import {
  acquireMonitor,
  formatCount,
  formatIdle,
  formatMemory,
  formatPercent,
  monitorTotals,
  processName,
  stoppableIdle,
  treeKey,
  monitorOf,
  type Monitor,
  type MonitorHost,
  type OwnedTree,
  type ProcessGroup,
  type ProcessRow,
} from "../state";
import "../processMonitor.css";

const FOOTER =
  "Includes child processes. CPU is measured across all logical processors. GPU is the busiest graphics engine, as in Task Manager; terminals draw in the web view, so their GPU work shows on the Orvex app row. Idle time is since process activity; bulk stop also checks chat state.";

function Measures({ cpu, memory, gpu, measuring }: { cpu: number | null; memory: number | null; gpu: number | null; measuring: boolean }) {
  const unknown = (tip: string) => (
    <span className="pm-measure" title={measuring ? "Measuring CPU…" : tip}>
      —
    </span>
  );
  return (
    <>
      {cpu != null ? <span className="pm-measure"><span className="sr-only">CPU </span>{formatPercent(cpu)}</span> : unknown("CPU unavailable")}
      {memory != null ? <span className="pm-measure"><span className="sr-only">RAM </span>{formatMemory(memory)}</span> : unknown("Memory unavailable")}
      {gpu != null ? <span className="pm-measure"><span className="sr-only">GPU </span>{formatPercent(gpu)}</span> : <span className="pm-measure" title="GPU not measured">—</span>}
    </>
  );
}

function ProcessList({ label, rows, appPid, tree, monitor, stopping }: { label: string; rows: ProcessRow[]; appPid?: number; tree?: OwnedTree; monitor: Monitor; stopping: ReadonlySet<string> }) {
  if (!rows.length) return <div className="pm-empty">No process details.</div>;
  return (
    <ul className="pm-processes" aria-label={`Processes for ${label}`}>
      {rows.map((row) => {
        const name = processName(row, appPid);
        const stoppable = tree && tree.status !== "exited" && row.depth > 0 && tree.root.identity && row.identity;
        return (
          <li key={row.pid} className="pm-process" style={{ paddingLeft: Math.min(row.depth, 6) * 12 }}>
            <span className="pm-process-name" title={row.name}>{name}</span>
            <span className="pm-pid">PID {row.pid}</span>
            <Measures cpu={row.cpu} memory={row.memory} gpu={row.gpu} measuring={row.memory != null} />
            {stoppable ? (
              <button
                type="button"
                className="pm-stop"
                aria-label={`Stop tool ${row.name || row.pid}`}
                title="Stop this tool and its children"
                disabled={stopping.has(`tool:${tree.root.id}:${row.pid}`)}
                onClick={() => void monitor.stopTool(tree, row)}
              >
                ■
              </button>
            ) : (
              <span className="pm-stop-space" />
            )}
          </li>
        );
      })}
    </ul>
  );
}

function GroupRow({ rowKey, title, line, group, monitor, expanded, appPid, action }: { rowKey: string; title: string; line: string; group: ProcessGroup; monitor: Monitor; expanded: boolean; appPid?: number; action?: React.ReactNode }) {
  return (
    <div className="pm-row-block">
      <div className="pm-row">
        <button type="button" className="pm-toggle" aria-label={`${expanded ? "Hide" : "Show"} processes for ${title}`} onClick={() => monitor.toggleExpanded(rowKey)}>
          {expanded ? "▾" : "▸"}
        </button>
        <div className="pm-row-text">
          <div className="pm-row-title">{title}</div>
          <div className="pm-row-line">{line}</div>
        </div>
        <Measures cpu={group.cpu} memory={group.memory} gpu={group.gpu} measuring={group.memory != null} />
        {action ?? <span className="pm-stop-space" />}
      </div>
      {expanded && <ProcessList label={title} rows={group.children} appPid={appPid} monitor={monitor} stopping={new Set()} />}
    </div>
  );
}

export function ProcessMonitor({ host }: { host: MonitorHost }) {
  const monitor = useMemo(() => monitorOf(host), [host]);
  const state = useSyncExternalStore(monitor.subscribe, monitor.get);
  const anchor = useRef<HTMLButtonElement>(null);
  useEffect(() => acquireMonitor(host).release, [host]);

  const totals = monitorTotals(state.app ? { app: state.app, browser: state.browser, activity: state.activity! } : null, state.owned);
  const pressure = state.pressure.active;
  const text = (pressure ? "High usage · " : "") +
    (state.error ? "Processes unavailable" : state.owned === null ? "Processes loading…" : `CPU ${totals.cpu == null ? "…" : formatPercent(totals.cpu)} · ${formatMemory(totals.memory)}${totals.gpu != null ? ` · GPU ${formatPercent(totals.gpu)}` : ""}`);
  const tooltip = "Orvex and the chats and terminals it started; CPU and GPU as a share of machine capacity" + (totals.partial ? ". Some processes could not be read, so totals count only the readable ones" : "");
  const sessions = host.sessions();
  const anyStopping = state.stopping.size > 0;
  const canStopIdle = !anyStopping && (state.owned ?? []).some((t) => stoppableIdle(t, sessions, host.interactiveIdle));
  const activityOn = prefs.activityTrackerEnabled.load();

  // Trees grouped by folder, in order of first appearance.
  const groups: Array<{ folder: string; trees: OwnedTree[] }> = [];
  for (const tree of state.owned ?? []) {
    const id = tree.root.kind === "interactive" ? tree.root.id.replace(/^claude-interactive:/, "") : tree.root.id;
    const session = sessions.find((s) => s.id === id);
    const folder = session?.cwd ?? sessions.find((s) => s.worktreeCwd === tree.root.cwd || s.cwd === tree.root.cwd)?.cwd ?? tree.root.cwd;
    let group = groups.find((g) => g.folder === folder);
    if (!group) groups.push((group = { folder, trees: [] }));
    group.trees.push(tree);
  }

  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="pm-button"
        data-pressure={pressure || undefined}
        aria-label="Process monitor"
        title={tooltip}
        onClick={() => monitor.setOpen(!state.open)}
      >
        {text}
      </button>
      {state.open && (
        <Popover anchor={anchor} side="top" align="start" width={560} maxHeight={560} onDismiss={() => monitor.setOpen(false)} className="pm-popover">
          <div className="pm-head">
            <span className="pm-title">Orvex processes</span>
            <button type="button" className="pm-head-button" title="Stop idle chats with no work or interaction pending" disabled={!canStopIdle} onClick={() => void monitor.stopAllIdle()}>
              Stop all idle
            </button>
          </div>
          {pressure && (
            <div className="pm-status pm-amber">Resource pressure: {state.pressure.reasons.join(", ")}. Stop a session or a running tool below to free resources.</div>
          )}
          {state.error && <div className="pm-status pm-red">Stats unavailable: {state.error}</div>}
          {state.notice && <div className="pm-status">{state.notice}</div>}
          {state.owned === null && <div className="pm-status">Loading process stats…</div>}
          {state.app && (
            <>
              <div className="pm-columns"><span /><span /><span>CPU</span><span>RAM</span><span>GPU</span><span /></div>
              <GroupRow rowKey={`app:${state.app.pid}`} title="Orvex app" line={`App and web view, Whiteboard included · ${formatCount(state.app.processes, state.app.unreadable)}`} group={state.app} monitor={monitor} expanded={state.expanded.has(`app:${state.app.pid}`)} appPid={state.app.pid} />
              {state.browser && (
                <GroupRow
                  rowKey={`browser:${state.browser.pid}`}
                  title="Browser"
                  line={`Pages in the Browser tab and panel · ${formatCount(state.browser.processes, state.browser.unreadable)}`}
                  group={state.browser}
                  monitor={monitor}
                  expanded={state.expanded.has(`browser:${state.browser.pid}`)}
                  action={<button type="button" className="pm-stop" aria-label="Stop all Browser pages" title="Stop all Browser pages" onClick={() => monitor.stopBrowserPages()}>■</button>}
                />
              )}
              {activityOn && state.activity && (
                state.activity.process ? (
                  <GroupRow rowKey={`activity:${state.activity.process.pid}`} title="Activity tracker" line={statusLine(state.activity)} group={state.activity.process} monitor={monitor} expanded={state.expanded.has(`activity:${state.activity.process.pid}`)} />
                ) : (
                  <div className="pm-row">
                    <span className="pm-stop-space" />
                    <div className="pm-row-text"><div className="pm-row-title">Activity tracker</div><div className="pm-row-line">{statusLine(state.activity)}</div></div>
                    <span className="pm-note">{state.activity.phase === "writing" ? "Starting agy…" : "No agy running"}</span>
                  </div>
                )
              )}
            </>
          )}
          {state.owned?.length === 0 && <div className="pm-status">No chats or terminals running.</div>}
          {groups.map((g) => (
            <div key={g.folder} className="pm-folder">
              <div className="pm-folder-head" title={g.folder}>{g.folder}</div>
              {g.trees.map((tree) => {
                const sid = tree.root.kind === "interactive" ? tree.root.id.replace(/^claude-interactive:/, "") : tree.root.id;
                const session = sessions.find((s) => s.id === sid);
                const title = session?.title || (tree.root.kind === "terminal" ? "Terminal" : "Background helper");
                const kind = { interactive: "Interactive", structured: "Structured", terminal: "Terminal" }[tree.root.kind];
                const key = treeKey(tree);
                const expanded = state.expanded.has(key);
                const exited = tree.status === "exited";
                return (
                  <div key={key} className="pm-row-block" data-tree={tree.root.id}>
                    <div className="pm-row">
                      {!exited && tree.children.length > 0 ? (
                        <button type="button" className="pm-toggle" aria-label={`${expanded ? "Hide" : "Show"} processes for ${title}`} onClick={() => monitor.toggleExpanded(key)}>{expanded ? "▾" : "▸"}</button>
                      ) : (
                        <span className="pm-stop-space" />
                      )}
                      <div className="pm-row-text">
                        <div className="pm-row-title" title={tree.root.id}>{title}</div>
                        <div className="pm-row-line">{[kind, formatIdle(tree.root.idleMs), formatCount(tree.processes)].join(" · ")}</div>
                      </div>
                      {exited ? <span className="pm-note">Exited</span> : <Measures cpu={tree.cpu} memory={tree.memory} gpu={tree.gpu} measuring={tree.status !== "unavailable"} />}
                      {exited ? (
                        <span className="pm-stop-space" />
                      ) : state.stopping.has(tree.root.id) ? (
                        <span className="pm-spinner" role="status" aria-label={`Stopping ${title}`} />
                      ) : (
                        <button type="button" className="pm-stop" aria-label={`Stop ${title}`} title="Stop" onClick={() => void monitor.stopTree(tree)}>■</button>
                      )}
                    </div>
                    {expanded && !exited && <ProcessList label={title} rows={tree.children} tree={tree} monitor={monitor} stopping={state.stopping} />}
                  </div>
                );
              })}
            </div>
          ))}
          <div className="pm-footer">{FOOTER}</div>
        </Popover>
      )}
    </>
  );
}
