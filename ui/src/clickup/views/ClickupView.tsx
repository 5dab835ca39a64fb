// The ClickUp page: connecting a token, choosing up to ten lists and their
// project, and the tasks of those lists as a list, a table or a board, with
// the task and new-task panels beside them.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { BoardColumns } from "../../sessionManager";
import { ClickupError, type ClickupTask, type ClickupUser } from "../client";
import { MAX_LISTS, parseClickupListRef, readClickupConfig, subscribeClickupConfig, writeClickupConfig, type ClickupConfig } from "../config";
import { dueLabel } from "../form";
import { gatherTaskForAgent } from "../gather";
import {
  createdFirst,
  effectiveGrouping,
  GROUP_LABELS,
  groupTasks,
  loadViewSettings,
  PRIORITY_LOOK,
  saveViewSettings,
  SORT_LABELS,
  sortTasks,
  statusOrder,
  type ClickupViewKind,
  type GroupBy,
  type SortField,
  type TaskGroup,
  type ViewSettings,
} from "../page";
import { clickupStore, type ClickupStore } from "../store";
import { busyText, chipTextColor, clickupErrorText, dateLabel } from "../text";
import { NewTaskPanel, TaskPanel, type AgentTarget, type ChatChoices } from "./TaskPanel";
import "../clickup.css";

export interface ClickupOrvo {
  id: string;
  name: string;
  sessionId: string | null;
  projects: string[];
}

export interface ClickupViewProps {
  projects: string[];
  currentProject: string | null;
  orvos: ClickupOrvo[];
  samePath(a: string, b: string): boolean;
  onStartSession(project: string, prompt: string, files: string[]): Promise<void> | void;
  onGiveToOrvo(orvoId: string, prompt: string, files: string[]): Promise<void> | void;
  /** The chats of a project, and handing a prompt with files to one of them. */
  chatsOf(project: string): { id: string; title: string }[];
  onContinueChat(chatId: string, prompt: string, files: string[]): Promise<void> | void;
  onClose?(): void;
  tabbed?: boolean;
  store?: ClickupStore;
}

const lastSegment = (p: string) => p.replace(/\/+$/, "").split("/").pop() || p;

function Avatar({ user }: { user: ClickupUser }) {
  const letters = user.initials || user.username.slice(0, 2).toUpperCase();
  return (
    <span className="clickup-avatar" title={user.username} style={{ background: user.color || "#7b68ee", color: chipTextColor(user.color || "#7b68ee") }}>
      {letters}
    </span>
  );
}

function Avatars({ users, max }: { users: ClickupUser[]; max: number }) {
  return (
    <span className="clickup-avatars">
      {users.slice(0, max).map((u) => (
        <Avatar key={u.id} user={u} />
      ))}
      {users.length > max ? <span className="clickup-muted">{`+${users.length - max}`}</span> : null}
    </span>
  );
}

function StatusChip({ status, color }: { status: string; color: string }) {
  return (
    <span className="clickup-chip" style={{ background: color || "#888", color: chipTextColor(color || "#888") }}>
      {status}
    </span>
  );
}

function Due({ due, now }: { due: number | null; now: number }) {
  const label = dueLabel(due, now);
  return label ? <span className={label.overdue ? "clickup-due clickup-overdue" : "clickup-due"}>{label.text}</span> : null;
}

function PriorityFlag({ priority }: { priority: number | null }) {
  if (!priority) return null;
  const look = PRIORITY_LOOK[priority];
  return (
    <span className="clickup-flag" title={look.label} style={{ color: look.color }}>
      ⚑
    </span>
  );
}

function Settings({
  store,
  config,
  connected,
  projects,
  shownProject,
  stoppedWorking,
  onConnected,
  onDisconnected,
  onDone,
}: {
  store: ClickupStore;
  config: ClickupConfig;
  connected: boolean;
  projects: string[];
  shownProject: string | null;
  stoppedWorking: boolean;
  onConnected(): void;
  onDisconnected(): void;
  onDone(): void;
}) {
  const [token, setToken] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [ref, setRef] = useState("");
  const connectWords = (e: unknown) =>
    e instanceof ClickupError && e.kind === "auth" ? "ClickUp didn't accept this token." : e instanceof ClickupError && e.kind === "rateLimited" ? busyText(e.retryAfterSeconds) : "Couldn't reach ClickUp.";
  const connect = async () => {
    setBusy(true);
    setError(null);
    try {
      await store.client.setToken(token);
      setToken("");
      store.setNeedsConnect(false);
      onConnected();
    } catch (e) {
      setError(connectWords(e));
    } finally {
      setBusy(false);
    }
  };
  const add = async () => {
    const id = parseClickupListRef(ref);
    if (!id) return setError("That isn't a ClickUp list link or ID.");
    if (config.lists.some((l) => l.id === id)) return setError("That list is already added.");
    if (config.lists.length >= MAX_LISTS) return setError(`At most ${MAX_LISTS} lists.`);
    setBusy(true);
    setError(null);
    try {
      const list = await store.client.list(id);
      writeClickupConfig({ projectPath: config.projectPath ?? shownProject, lists: [...config.lists, { id, name: list.name || id }] });
      setRef("");
    } catch (e) {
      setError(e instanceof ClickupError && e.kind === "notFound" ? "ClickUp can't find that list, or your token can't see it." : connectWords(e));
    } finally {
      setBusy(false);
    }
  };
  const disconnect = async () => {
    try {
      await store.client.disconnect();
      store.clear();
      onDisconnected();
    } catch {
      setError("Couldn't remove the token. Try again.");
    }
  };
  if (!connected || stoppedWorking)
    return (
      <section className="clickup-settings">
        {stoppedWorking ? (
          <p role="alert" className="clickup-error">
            Your ClickUp token stopped working. Connect again.
          </p>
        ) : null}
        <form
          onSubmit={(e) => {
            e.preventDefault();
            if (token.trim()) void connect();
          }}
        >
          <h3>Connect ClickUp</h3>
          <label>
            Personal API token
            <input type="password" value={token} maxLength={200} autoComplete="off" spellCheck={false} onChange={(e) => setToken(e.target.value)} />
          </label>
          <p className="clickup-muted">In ClickUp, open Settings › Apps and generate a personal token. Orvex keeps it in your system keyring on this computer.</p>
          <button type="submit" className="clickup-primary" disabled={!token.trim() || busy}>
            {busy ? "Connecting…" : "Connect"}
          </button>
          {error ? <p role="alert">{error}</p> : null}
        </form>
      </section>
    );
  const projectChoices = shownProject && !projects.includes(shownProject) ? [shownProject, ...projects] : projects;
  return (
    <section className="clickup-settings">
      <h3>ClickUp settings</h3>
      <label>
        Project
        <select value={shownProject ?? ""} onChange={(e) => writeClickupConfig({ projectPath: e.target.value || null, lists: config.lists })}>
          <option value="">Choose a project</option>
          {projectChoices.map((p) => (
            <option key={p} value={p}>
              {lastSegment(p)}
            </option>
          ))}
        </select>
      </label>
      <div className="clickup-lists-setting">
        <span>Lists</span>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            if (ref.trim()) void add();
          }}
        >
          <input placeholder="Paste a list link or ID" aria-label="Paste a list link or ID" value={ref} onChange={(e) => setRef(e.target.value)} />
          <button type="submit" disabled={!ref.trim() || busy}>
            {busy ? "Adding…" : "Add"}
          </button>
        </form>
        <ul>
          {config.lists.map((l) => (
            <li key={l.id}>
              {l.name}
              <button type="button" onClick={() => writeClickupConfig({ projectPath: config.projectPath, lists: config.lists.filter((x) => x.id !== l.id) })}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      </div>
      {error ? <p role="alert">{error}</p> : null}
      <div className="clickup-actions">
        <button type="button" className="clickup-primary" onClick={onDone}>
          Done
        </button>
        <button type="button" onClick={() => void disconnect()}>
          Disconnect
        </button>
      </div>
    </section>
  );
}

function GroupHeader({ group, collapsed, onToggle }: { group: TaskGroup; collapsed: boolean; onToggle(): void }) {
  return (
    <button type="button" className="clickup-group" aria-expanded={!collapsed} onClick={onToggle}>
      {group.priority ? <PriorityFlag priority={group.priority} /> : null}
      {group.color !== undefined ? <StatusChip status={group.label} color={group.color} /> : <span>{group.label}</span>}
      <span className="clickup-muted">{group.tasks.length}</span>
    </button>
  );
}

interface BodyProps {
  groups: TaskGroup[];
  settings: ViewSettings;
  grouping: GroupBy;
  listNames: Map<string, string>;
  manyLists: boolean;
  now: number;
  onOpen(task: ClickupTask): void;
  onToggle(key: string): void;
  onSort(field: SortField): void;
  onWeights(weights: Record<string, number>): void;
}

function ListBody({ groups, settings, listNames, manyLists, now, onOpen, onToggle }: BodyProps) {
  return (
    <div className="clickup-list">
      {groups.map((g) => {
        const collapsed = settings.collapsed.includes(g.key);
        return (
          <section key={g.key}>
            <GroupHeader group={g} collapsed={collapsed} onToggle={() => onToggle(g.key)} />
            {collapsed
              ? null
              : g.tasks.map((t) => (
                  <button type="button" key={`${g.key}-${t.id}`} className="clickup-row" onClick={() => onOpen(t)}>
                    <span className="clickup-dot" style={{ background: t.status.color || "#888" }} title={t.status.status} />
                    <span className="clickup-name">{t.name}</span>
                    {manyLists ? <span className="clickup-muted">{listNames.get(t.listId)}</span> : null}
                    <PriorityFlag priority={t.priority} />
                    <Avatars users={t.assignees} max={3} />
                    <Due due={t.dueDate} now={now} />
                  </button>
                ))}
          </section>
        );
      })}
    </div>
  );
}

function TableBody({ groups, settings, listNames, manyLists, now, onOpen, onToggle, onSort }: BodyProps) {
  const rows = groups.flatMap((g) => g.tasks);
  const fields: string[] = [];
  for (const t of rows) for (const f of t.customFields) if (!fields.includes(f.name)) fields.push(f.name);
  const tags = rows.some((t) => t.tags.length);
  const head = (label: string, width: number, field?: SortField) => (
    <th key={label} style={{ width }} aria-sort={field && settings.sort.field === field ? (settings.sort.dir === "asc" ? "ascending" : "descending") : undefined}>
      {field ? (
        <button type="button" onClick={() => onSort(field)}>
          {label}
        </button>
      ) : (
        label
      )}
    </th>
  );
  const dash = (v: string | null | undefined) => v || "—";
  const columns = 10 + fields.length + (tags ? 1 : 0) + (manyLists ? 1 : 0);
  return (
    <table className="clickup-table">
      <thead>
        <tr>
          {head("Name", 360, "name")}
          {head("Status", 150, "status")}
          {head("Assignee", 110, "assignee")}
          {head("Priority", 100, "priority")}
          {head("Due date", 110, "dueDate")}
          {head("Start date", 110, "startDate")}
          {fields.map((f) => head(f, 140))}
          {tags ? head("Tags", 160) : null}
          {head("Task ID", 130)}
          {head("Date created", 120, "dateCreated")}
          {head("Date updated", 120, "dateUpdated")}
          {manyLists ? head("List", 130) : null}
        </tr>
      </thead>
      <tbody>
        {groups.map((g) => {
          const collapsed = settings.collapsed.includes(g.key);
          return [
            <tr key={g.key} className="clickup-group-row">
              <td colSpan={columns}>
                <GroupHeader group={g} collapsed={collapsed} onToggle={() => onToggle(g.key)} />
              </td>
            </tr>,
            ...(collapsed
              ? []
              : g.tasks.map((t) => (
                  <tr key={`${g.key}-${t.id}`} onClick={() => onOpen(t)}>
                    <td className="clickup-name">{t.name}</td>
                    <td>
                      <StatusChip status={t.status.status} color={t.status.color} />
                    </td>
                    <td>{t.assignees.length ? <Avatars users={t.assignees} max={3} /> : "—"}</td>
                    <td>{t.priority ? PRIORITY_LOOK[t.priority].label : "—"}</td>
                    <td>{t.dueDate ? <Due due={t.dueDate} now={now} /> : "—"}</td>
                    <td>{dash(dateLabel(t.startDate, now))}</td>
                    {fields.map((f) => (
                      <td key={f}>{dash(t.customFields.find((c) => c.name === f)?.text)}</td>
                    ))}
                    {tags ? <td>{dash(t.tags.join(", "))}</td> : null}
                    <td>{`#${t.customId ?? t.id}`}</td>
                    <td>{dash(dateLabel(t.dateCreated, now))}</td>
                    <td>{dash(dateLabel(t.dateUpdated, now))}</td>
                    {manyLists ? <td>{dash(listNames.get(t.listId))}</td> : null}
                  </tr>
                ))),
          ];
        })}
      </tbody>
    </table>
  );
}

/** Weights of all columns after a drag: each width over the average width, three decimals. */
export function columnWeights(widths: Record<string, number>): Record<string, number> {
  const values = Object.values(widths);
  const average = values.reduce((a, b) => a + b, 0) / Math.max(values.length, 1);
  return Object.fromEntries(Object.entries(widths).map(([k, w]) => [k, Math.round((w / average) * 1000) / 1000]));
}

function BoardBody({ groups, grouping, listNames, manyLists, now, onOpen, settings, onWeights }: BodyProps) {
  const [live, setLive] = useState<Record<string, number> | null>(null);
  const weights = live ?? settings.boardColumnWeights;
  const startDrag = (e: ReactPointerEvent, index: number) => {
    const columns = [...((e.currentTarget as HTMLElement).closest(".board-columns")?.querySelectorAll<HTMLElement>("[data-board-column]") ?? [])];
    const left = columns[index];
    const right = columns[index + 1];
    if (!left || !right) return;
    e.preventDefault();
    const widths = Object.fromEntries(columns.map((c) => [c.dataset.boardColumn!, c.getBoundingClientRect().width]));
    const a = left.dataset.boardColumn!;
    const b = right.dataset.boardColumn!;
    const sum = widths[a] + widths[b];
    const least = Math.min(140, sum / 2);
    const startX = e.clientX;
    const at = (x: number) => {
      const wa = Math.min(sum - least, Math.max(least, widths[a] + x - startX));
      return { ...widths, [a]: wa, [b]: sum - wa };
    };
    const move = (m: PointerEvent) => setLive(columnWeights(at(m.clientX)));
    const up = (m: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setLive(null);
      onWeights({ ...settings.boardColumnWeights, ...columnWeights(at(m.clientX)) });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  return (
    <div className="clickup-board">
      {Object.keys(settings.boardColumnWeights).length ? (
        <button type="button" className="clickup-reset-widths" onClick={() => onWeights({})}>
          Reset column widths
        </button>
      ) : null}
      <BoardColumns
        wrapBelow={220}
        columns={groups.map((g, index) => ({
          grow: weights[g.key] ?? 1,
          edge:
            index < groups.length - 1 ? (
              <div className="clickup-column-edge" role="separator" aria-orientation="vertical" aria-label={`Resize ${g.label} column`} onPointerDown={(e) => startDrag(e, index)} />
            ) : undefined,
          id: g.key,
          label: g.label,
          count: g.tasks.length,
          fillMin: 140,
          icon: g.priority ? <PriorityFlag priority={g.priority} /> : g.color !== undefined ? <span className="clickup-dot" style={{ background: g.color || "#888" }} /> : undefined,
          children: g.tasks.length ? (
            g.tasks.map((t) => (
              <button type="button" key={t.id} className="clickup-card" onClick={() => onOpen(t)}>
                {grouping !== "status" ? <StatusChip status={t.status.status} color={t.status.color} /> : null}
                <span className="clickup-card-name">{t.name}</span>
                {t.customFields.filter((f) => f.color).slice(0, 2).map((f) => (
                  <span key={f.id} className="clickup-chip" style={{ background: f.color!, color: chipTextColor(f.color) }}>
                    {f.text}
                  </span>
                ))}
                {manyLists ? <span className="clickup-muted">{listNames.get(t.listId)}</span> : null}
                <span className="clickup-card-foot">
                  <PriorityFlag priority={t.priority} />
                  <Due due={t.dueDate} now={now} />
                  <Avatars users={t.assignees} max={3} />
                </span>
              </button>
            ))
          ) : (
            <p className="clickup-muted">No tasks</p>
          ),
        }))}
      />
    </div>
  );
}

export function ClickupView({ projects, currentProject, orvos, samePath, onStartSession, onGiveToOrvo, chatsOf, onContinueChat, onClose, store = clickupStore }: ClickupViewProps) {
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const config = useSyncExternalStore(subscribeClickupConfig, readClickupConfig);
  const [check, setCheck] = useState<"checking" | "connected" | "notConnected">("checking");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [filter, setFilter] = useState<string>("all");
  const [showDone, setShowDone] = useState(false);
  const [panel, setPanel] = useState<{ kind: "task"; id: string } | { kind: "new" } | null>(null);
  const [me, setMe] = useState<ClickupUser | null>(null);
  const [settings, setSettings] = useState<ViewSettings>(loadViewSettings);
  const [now, setNow] = useState(Date.now());
  const [liveWidth, setLiveWidth] = useState<number | null>(null);
  const change = useCallback((next: Partial<ViewSettings>) => {
    setSettings((s) => {
      const merged = { ...s, ...next };
      saveViewSettings(merged);
      return merged;
    });
  }, []);

  useEffect(() => {
    let live = true;
    store.client.isConnected().then(
      (c) => live && setCheck(c ? "connected" : "notConnected"),
      () => live && setCheck("notConnected"),
    );
    return () => {
      live = false;
    };
  }, [store]);
  const usable = check === "connected" && !snapshot.needsConnect;
  useEffect(() => {
    if (!usable) return setMe(null);
    let live = true;
    store.client.me().then(
      (u) => live && setMe(u.id ? u : null),
      (e) => console.warn("Couldn't read the ClickUp user", e),
    );
    return () => {
      live = false;
    };
  }, [usable, store]);
  const showSettings = settingsOpen || check === "notConnected" || snapshot.needsConnect || (check === "connected" && config.lists.length === 0);
  const listKey = config.lists.map((l) => l.id).join(",");
  useEffect(() => {
    if (!usable || showSettings) return;
    for (const l of config.lists) {
      void store.loadMeta(l.id);
      void store.refresh(l.id, { includeClosed: showDone });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [usable, showSettings, listKey, showDone, store]);
  const paused = snapshot.retryAt > now;
  useEffect(() => {
    if (snapshot.retryAt <= Date.now()) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [snapshot.retryAt]);

  const scope = filter === "all" ? config.lists : config.lists.filter((l) => l.id === filter);
  const manyLists = scope.length > 1;
  const listNames = useMemo(() => new Map(config.lists.map((l) => [l.id, l.name])), [config.lists]);
  const states = scope.map((l) => ({ list: l, state: snapshot.lists[l.id] ?? store.listState(l.id) }));
  const visible = states.flatMap((s) => s.state.tasks).filter((t) => showDone || t.status.type !== "closed");
  const order = statusOrder(states.map((s) => s.state.meta), visible);
  const mine = (t: ClickupTask) => !settings.mine || !me || t.assignees.some((a) => a.id === me.id);
  const hidden = (t: ClickupTask) => settings.hiddenStatuses.includes(t.status.status.trim().toLowerCase());
  const rows = createdFirst(sortTasks(visible.filter((t) => mine(t) && !hidden(t)), settings.sort, order), snapshot.createdIds);
  const grouping = effectiveGrouping(settings.view, settings.groupBy, scope.length);
  const groups = groupTasks(rows, grouping, order, scope, showDone);
  const loading = states.some((s) => s.state.load.state === "loading" || s.state.load.state === "idle");
  const failed = states.map((s) => s.state.load).find((l) => l.state === "error");
  const countOf = (listId: string | null) =>
    config.lists
      .filter((l) => listId === null || l.id === listId)
      .flatMap((l) => (snapshot.lists[l.id]?.tasks ?? []).filter((t) => (showDone || t.status.type !== "closed") && mine(t) && !hidden(t))).length;
  const selected = panel?.kind === "task" ? rows.find((t) => t.id === panel.id) ?? null : null;
  const linked = config.projectPath ?? currentProject ?? projects[0] ?? null;
  const linkedPath = config.projectPath;
  const chats = linkedPath ? chatsOf(linkedPath) : [];
  const projectOrvos = orvos.filter((o) => linkedPath && o.projects.some((p) => samePath(p, linkedPath)));
  const agents: AgentTarget[] = [
    { id: "session", label: "New session", disabled: !linkedPath, title: linkedPath ? undefined : "Link a project in ClickUp setup first" },
    ...projectOrvos.map((o, i) => ({
      id: `orvo:${o.id}`,
      label: o.sessionId ? o.name : `${o.name} · Not started yet`,
      disabled: !o.sessionId,
      heading: i === 0 ? "Give to a Orvo" : undefined,
    })),
  ];
  const chatChoices: ChatChoices | null = linkedPath ? { heading: `Continue in a chat in ${lastSegment(linkedPath)}`, chats: chats.map((c) => ({ id: `chat:${c.id}`, label: c.title || "Untitled chat" })) } : null;
  if (projectOrvos.length === 0) agents.push({ id: "none", label: "No Orvo has this project", disabled: true, heading: "Give to a Orvo" });
  const handOver = async (target: string, task: ClickupTask) => {
    const { prompt, paths } = await gatherTaskForAgent(store.client, task);
    if (target === "session" && linkedPath) await onStartSession(linkedPath, prompt, paths);
    else if (target.startsWith("chat:")) await onContinueChat(target.slice(5), prompt, paths);
    else if (target.startsWith("orvo:")) await onGiveToOrvo(target.slice(5), prompt, paths);
  };
  const bodyProps: BodyProps = {
    groups,
    settings,
    grouping,
    listNames,
    manyLists,
    now,
    onOpen: (t) => setPanel({ kind: "task", id: t.id }),
    onToggle: (key) => change({ collapsed: settings.collapsed.includes(key) ? settings.collapsed.filter((k) => k !== key) : [...settings.collapsed, key] }),
    onSort: (field) => change({ sort: { field, dir: settings.sort.field === field && settings.sort.dir === "asc" ? "desc" : "asc" } }),
    onWeights: (boardColumnWeights) => change({ boardColumnWeights }),
  };
  const scopeName = filter === "all" && manyLists ? "these lists" : scope[0]?.name ?? "";
  const emptyText = `${settings.mine && me ? (showDone ? "No tasks assigned to you in" : "No open tasks assigned to you in") : showDone ? "No tasks in" : "No open tasks in"} ${scopeName}.`;
  const filterStatuses = order.filter((st) => visible.some((t) => t.status.status.toLowerCase() === st.status.toLowerCase()));
  const shownStatuses = filterStatuses.filter((st) => !settings.hiddenStatuses.includes(st.status.trim().toLowerCase())).length;
  const statusSummary = shownStatuses === filterStatuses.length ? "All statuses" : shownStatuses === 0 ? "No statuses" : `${shownStatuses} statuses`;
  const groupChoices = (Object.keys(GROUP_LABELS) as GroupBy[]).filter((g) => !(settings.view === "board" && g === "none") && !(g === "list" && scope.length <= 1));
  const panelWidth = Math.min(settings.panelWidth, Math.max(320, Math.round(window.innerWidth * 0.7)), 1000);

  let body;
  if (check === "checking") body = <p className="clickup-muted">Checking ClickUp…</p>;
  else if (showSettings)
    body = (
      <Settings
        store={store}
        config={config}
        connected={check === "connected"}
        projects={projects}
        shownProject={linked}
        stoppedWorking={check === "connected" && snapshot.needsConnect}
        onConnected={() => {
          // The user goes on to the connected settings to add lists.
          setSettingsOpen(true);
          setCheck("connected");
        }}
        onDisconnected={() => {
          setCheck("notConnected");
          setSettingsOpen(false);
          setPanel(null);
        }}
        onDone={() => setSettingsOpen(false)}
      />
    );
  else if (paused) body = <p className="clickup-muted">{busyText(Math.ceil((snapshot.retryAt - now) / 1000))}</p>;
  else if (failed && failed.state === "error")
    body = (
      <p role="alert">
        {clickupErrorText(failed.error)}{" "}
        <button type="button" onClick={() => scope.forEach((l) => void store.refresh(l.id, { force: true, includeClosed: showDone }))}>
          Try again
        </button>
      </p>
    );
  else if (rows.length === 0 && loading)
    body = (
      <div className="clickup-list" aria-busy="true">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="clickup-row clickup-placeholder" />
        ))}
      </div>
    );
  else if (rows.length === 0) body = <p className="clickup-muted">{emptyText}</p>;
  else body = settings.view === "table" ? <TableBody {...bodyProps} /> : settings.view === "board" ? <BoardBody {...bodyProps} /> : <ListBody {...bodyProps} />;

  const toolbar = usable && !showSettings && config.lists.length > 0;
  const meta = selected ? snapshot.lists[selected.listId] : null;
  return (
    <div className="clickup-view" data-view="clickup">
      <header className="clickup-header">
        <h2>ClickUp</h2>
        {toolbar ? (
          <>
            <label className="clickup-switch">
              <input type="checkbox" checked={showDone} onChange={(e) => setShowDone(e.target.checked)} />
              Show done
            </label>
            <button type="button" disabled={loading || paused} onClick={() => scope.forEach((l) => void store.refresh(l.id, { force: true, includeClosed: showDone }))}>
              Refresh
            </button>
            <button type="button" className="clickup-primary" onClick={() => setPanel((p) => (p?.kind === "new" ? p : { kind: "new" }))}>
              New task
            </button>
          </>
        ) : null}
        {check !== "checking" ? (
          <button type="button" aria-label="ClickUp settings" onClick={() => setSettingsOpen((o) => !o)}>
            ⚙
          </button>
        ) : null}
        {onClose ? (
          <button type="button" aria-label="Close ClickUp" onClick={onClose}>
            ×
          </button>
        ) : null}
      </header>
      {toolbar ? (
        <div className="clickup-toolbar">
          <span role="radiogroup" aria-label="Lists" className="clickup-segments">
            {[{ id: "all", name: "All" }, ...config.lists].map((l) => (
              <button type="button" role="radio" aria-checked={filter === l.id} key={l.id} onClick={() => setFilter(l.id)}>
                {`${l.name} ${countOf(l.id === "all" ? null : l.id)}`}
              </button>
            ))}
          </span>
          <select aria-label="Group" value={grouping} onChange={(e) => change({ groupBy: e.target.value as GroupBy })}>
            {groupChoices.map((g) => (
              <option key={g} value={g}>
                {GROUP_LABELS[g]}
              </option>
            ))}
          </select>
          <select aria-label="Sort" value={settings.sort.field} onChange={(e) => change({ sort: { ...settings.sort, field: e.target.value as SortField } })}>
            {(Object.keys(SORT_LABELS) as SortField[])
              .filter((f) => f !== "dateClosed" || showDone)
              .map((f) => (
                <option key={f} value={f}>{`Sort: ${SORT_LABELS[f]}`}</option>
              ))}
          </select>
          <button type="button" onClick={() => change({ sort: { ...settings.sort, dir: settings.sort.dir === "asc" ? "desc" : "asc" } })}>
            {settings.sort.dir === "asc" ? "Ascending, switch to descending" : "Descending, switch to ascending"}
          </button>
          <details className="clickup-status-filter">
            <summary>{statusSummary}</summary>
            <div role="group" aria-label="Statuses">
              <button type="button" onClick={() => change({ hiddenStatuses: [] })}>
                All statuses
              </button>
              {filterStatuses.map((st) => {
                const key = st.status.trim().toLowerCase();
                return (
                  <label key={key}>
                    <input
                      type="checkbox"
                      checked={!settings.hiddenStatuses.includes(key)}
                      onChange={(e) => change({ hiddenStatuses: e.target.checked ? settings.hiddenStatuses.filter((h) => h !== key) : [...settings.hiddenStatuses, key] })}
                    />
                    {`${st.status} ${visible.filter((t) => mine(t) && t.status.status.trim().toLowerCase() === key).length}`}
                  </label>
                );
              })}
            </div>
          </details>
          {me ? (
            <button type="button" aria-pressed={settings.mine} title={settings.mine ? "Show everyone's tasks" : "Show only tasks assigned to you"} onClick={() => change({ mine: !settings.mine })}>
              {`Assignee: ${me.username.split(/\s+/)[0]} ${visible.filter((t) => t.assignees.some((a) => a.id === me.id)).length}/${visible.length}`}
            </button>
          ) : null}
          <span role="radiogroup" aria-label="Tasks view" className="clickup-segments">
            {(["list", "table", "board"] as ClickupViewKind[]).map((v) => (
              <button type="button" role="radio" key={v} aria-checked={settings.view === v} onClick={() => change({ view: v })}>
                {v === "list" ? "List" : v === "table" ? "Table" : "Board"}
              </button>
            ))}
          </span>
        </div>
      ) : null}
      <div className="clickup-main">
        <div className="clickup-body">{body}</div>
        {toolbar && panel ? (
          <div className="clickup-side" style={{ width: liveWidth ?? panelWidth } as CSSProperties}>
            <div
              className="clickup-resize"
              role="separator"
              aria-orientation="vertical"
              aria-label={panel.kind === "new" ? "Resize new task panel" : "Resize task panel"}
              onPointerDown={(e) => {
                const startX = e.clientX;
                const startWidth = panelWidth;
                const clamp = (w: number) => Math.min(Math.max(320, Math.round(window.innerWidth * 0.7)), 1000, Math.max(320, Math.round(w)));
                const move = (m: PointerEvent) => setLiveWidth(clamp(startWidth + startX - m.clientX));
                const up = (m: PointerEvent) => {
                  window.removeEventListener("pointermove", move);
                  window.removeEventListener("pointerup", up);
                  setLiveWidth(null);
                  change({ panelWidth: clamp(startWidth + startX - m.clientX) });
                };
                window.addEventListener("pointermove", move);
                window.addEventListener("pointerup", up);
              }}
            />
            {panel.kind === "new" ? (
              <NewTaskPanel store={store} lists={config.lists} firstList={filter === "all" ? config.lists[0].id : filter} onClose={() => setPanel(null)} />
            ) : selected ? (
              <TaskPanel
                key={selected.id}
                store={store}
                task={selected}
                listName={listNames.get(selected.listId) ?? ""}
                meta={meta?.meta ?? null}
                members={meta?.members ?? []}
                readOnly={snapshot.readOnlyLists.includes(selected.listId)}
                saving={snapshot.savingTaskIds.includes(selected.id)}
                agents={agents}
                chatChoices={chatChoices}
                onHandOver={handOver}
                onClose={() => setPanel(null)}
              />
            ) : null}
          </div>
        ) : null}
      </div>
    </div>
  );
}
