// The Zen view: one to four chats in at most two rows, a few tools and the
// header buttons. The chat panes and tool views belong to their features and
// come in as render functions; the grid and the chats come in as props and
// every change goes back out through the callbacks.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { projectName } from "../lib/paths";
import { Popover } from "../lib/popover";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { groupChatsByProject, setZenChatsByProject, useZenChatsByProject, zenPickerProjects } from "./chatGrouping";
import { readRaw, writeRaw } from "../lib/preferences/store";
import { canPlace, clampSplit, mergeZenChats, placeBeside, removeFromZen, zenAddButton, zenShownIds, ZEN_RECENT_CHATS, type ZenChatRow, type ZenGrid, type ZenPlacement, type ZenTargetPlacement } from "./grid";
import { startZenDrag, useZenDrag, ZEN_DROP_PANE_ATTRIBUTE } from "./drag";
import { ZEN_LEAVE_LABEL } from "./windowController";

export type ZenTool = "chat" | "tasks" | "notes" | "automations" | "orvos";
const TOOLS: ReadonlyArray<{ tool: ZenTool; label: string }> = [
  { tool: "chat", label: "Chat" },
  { tool: "tasks", label: "Tasks" },
  { tool: "notes", label: "Notes" },
  { tool: "automations", label: "Automations" },
];

export interface ZenViewProps {
  grid: ZenGrid;
  /** Every chat the pickers may offer (history, open sessions, board cards). */
  chats: readonly ZenChatRow[];
  focusedId: string | null;
  tool: ZenTool;
  pinned: boolean;
  /** The chat pane of a session; null while it has not loaded. */
  renderPane(id: string): ReactNode | null;
  /** A tool's slim view; its top bar is a `ZenItemBar`. */
  renderTool?(tool: Exclude<ZenTool, "chat">, close: () => void): ReactNode;
  onGridChange(grid: ZenGrid): void;
  onFocus(id: string): void;
  /** Shows `id` at a slot or placement. */
  onShow(placement: ZenPlacement, id: string): void;
  /** Starts a new chat, at the placement when given, in the folder when given. */
  onNewChat(placement: ZenPlacement | null, folder?: string): void;
  onToolChange(tool: ZenTool): void;
  onTogglePin(): void;
  onSettings(): void;
  onExit(): void;
  /** Whether a row shows two entries (the window asks for more width then). */
  onColumnsChange?(twoSideBySide: boolean): void;
  /** The orvos shown in the header (none while orvos are hidden), and the one whose chat is open. */
  orvos?: readonly ZenOrvo[];
  openOrvoId?: string | null;
  onOpenOrvo?(id: string): void;
  /** The known projects for "New chat in…" and "Continue a chat in…", recent first. */
  projects?: readonly string[];
  /** One project's chats to continue one here ("Chats in {project}"), leaving out `exclude`. */
  renderProjectChats?(cwd: string, exclude: string | null, onPick: (id: string) => void): ReactNode;
}

export interface ZenOrvo {
  id: string;
  name: string;
  /** The orvo's mascot. */
  icon: ReactNode;
}

export const ZEN_HEADER_ORVOS = 3;

export function chatTitle(chat: ZenChatRow | undefined): string {
  return chat?.title?.trim() || (chat ? "New session" : "Chat");
}

function readSplit(name: string): number {
  const raw = readRaw(`orvex.zenSplit.v1:${name}`);
  return raw === null ? 0.5 : clampSplit(raw);
}

export function readZenSplit(name: "chats" | "chats-top" | "chats-bottom"): number {
  return readSplit(name);
}

export function ZenItemBar({ label, actions, onClose }: { label: string; actions?: ReactNode; onClose: () => void }) {
  return (
    <div className="flex h-8 items-center gap-2 border-b border-[var(--border)] px-2 text-sm">
      <span className="min-w-0 flex-1 truncate font-medium">{label}</span>
      {actions}
      <button type="button" className="rounded px-2 hover:bg-[var(--hover)]" onClick={onClose}>
        Close
      </button>
    </div>
  );
}

export function ZenSplit({ name, vertical, label, first, second }: { name: string; vertical: boolean; label: string; first: ReactNode; second: ReactNode | null }) {
  const [share, setShare] = useState(() => readSplit(name));
  const box = useRef<HTMLDivElement>(null);
  const store = (value: number) => {
    const v = clampSplit(value);
    setShare(v);
    writeRaw(`orvex.zenSplit.v1:${name}`, String(v));
  };
  const onPointerDown = (e: React.PointerEvent) => {
    const el = box.current;
    if (!el || e.button !== 0) return;
    const before = share;
    const rect = el.getBoundingClientRect();
    const at = (ev: PointerEvent) => clampSplit(vertical ? (ev.clientY - rect.top) / rect.height : (ev.clientX - rect.left) / rect.width);
    const move = (ev: PointerEvent) => setShare(at(ev));
    const stop = (ev: PointerEvent | null) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("keydown", key, true);
      if (ev) store(at(ev));
      else setShare(before);
    };
    const up = (ev: PointerEvent) => stop(ev);
    const key = (ev: KeyboardEvent) => {
      if (ev.key === "Escape") {
        ev.stopPropagation();
        stop(null);
      }
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("keydown", key, true);
  };
  const onKeyDown = (e: React.KeyboardEvent) => {
    const step = { ArrowUp: -0.02, ArrowLeft: -0.02, ArrowDown: 0.02, ArrowRight: 0.02 }[e.key];
    if (step !== undefined) {
      e.preventDefault();
      store(share + step);
    }
  };
  if (second === null) return <div className="flex min-h-0 min-w-0 flex-1">{first}</div>;
  const pct = `${share * 100}%`;
  return (
    <div ref={box} className={`flex min-h-0 min-w-0 flex-1 ${vertical ? "flex-col" : "flex-row"}`} data-zen-split={name}>
      <div className="flex min-h-0 min-w-0" style={{ flexBasis: pct, flexGrow: 0, flexShrink: 0 }}>
        {first}
      </div>
      <div
        role="separator"
        tabIndex={0}
        aria-label={label}
        aria-orientation={vertical ? "horizontal" : "vertical"}
        aria-valuenow={Math.round(share * 100)}
        title="Drag to resize · double-click for equal sizes"
        className={`${vertical ? "h-2 cursor-row-resize" : "w-2 cursor-col-resize"} shrink-0 hover:bg-[var(--hover)]`}
        onPointerDown={onPointerDown}
        onDoubleClick={() => store(0.5)}
        onKeyDown={onKeyDown}
      />
      <div className="flex min-h-0 min-w-0 flex-1">{second}</div>
    </div>
  );
}

interface PickerProps {
  chats: readonly ZenChatRow[];
  grid: ZenGrid;
  currentId: string | null;
  onPick(id: string): void;
  onNewChat(): void;
  onDrop(id: string, placement: ZenTargetPlacement): void;
  onClose?(): void;
  projects?: readonly string[];
  /** Starts a new chat in the project here. */
  onNewChatIn?(cwd: string): void;
  renderProjectChats?: ZenViewProps["renderProjectChats"];
}

type PickerStage = { page: "chats" } | { page: "projects"; purpose: "new" | "continue" } | { page: "project-chats"; cwd: string };

function ProjectList({ title, current, projects, onPick, onBack }: { title: string; current: string | null; projects: readonly string[]; onPick(cwd: string): void; onBack(): void }) {
  const [query, setQuery] = useState("");
  const list = zenPickerProjects(current, projects, query, projectName);
  return (
    <>
      <div className="flex items-center gap-2">
        <button type="button" className="rounded px-2 py-1 text-sm hover:bg-[var(--hover)]" onClick={onBack}>
          Back
        </button>
        <span className="text-sm font-medium">{title}</span>
      </div>
      <input autoFocus className="rounded border border-[var(--border)] bg-transparent px-2 py-1 text-sm" placeholder="Search projects" aria-label="Search projects" value={query} onChange={(e) => setQuery(e.target.value)} />
      <ul className="min-h-0 flex-1 overflow-auto" aria-label={title}>
        {list.length === 0 && <li className="px-2 py-1 text-sm opacity-60">No projects</li>}
        {list.map((cwd) => (
          <li key={cwd}>
            <button type="button" className="flex w-full flex-col items-start rounded px-2 py-1 text-left text-sm hover:bg-[var(--hover)]" data-zen-project={cwd} title={cwd} onClick={() => onPick(cwd)}>
              <span className="truncate">{projectName(cwd)}</span>
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

function ChatPicker({ chats, grid, currentId, onPick, onNewChat, onDrop, onClose, projects = [], onNewChatIn, renderProjectChats }: PickerProps) {
  const [query, setQuery] = useState("");
  const [stage, setStage] = useState<PickerStage>({ page: "chats" });
  const byProject = useZenChatsByProject();
  const box = useRef<HTMLDivElement>(null);
  useEscapeLayer(box, () => onClose?.(), { enabled: !!onClose });
  const shown = zenShownIds(grid);
  const merged = useMemo(() => mergeZenChats(chats), [chats]);
  const q = query.trim().toLowerCase();
  let list = q ? merged.filter((c) => chatTitle(c).toLowerCase().includes(q) || c.cwd.toLowerCase().includes(q)) : merged;
  if (currentId) {
    const current = list.find((c) => c.id === currentId);
    list = current ? [current, ...list.filter((c) => c.id !== currentId)] : list;
  }
  if (!q) list = list.slice(0, ZEN_RECENT_CHATS);
  const currentCwd = chats.find((c) => c.id === currentId)?.cwd ?? null;
  const row = (chat: ZenChatRow) => (
    <li key={chat.id}>
      <button
        type="button"
        className="flex w-full flex-col items-start rounded px-2 py-1 text-left text-sm hover:bg-[var(--hover)]"
        aria-current={chat.id === currentId ? "true" : undefined}
        data-zen-chat={chat.id}
        onPointerDown={(e) => startZenDrag(e.nativeEvent, chat.id, chatTitle(chat), (t, w) => canPlace(grid, t, w, chat.id), (p) => onDrop(chat.id, p))}
        onClick={() => onPick(chat.id)}
      >
        <span className="truncate">{chatTitle(chat)}</span>
        <span className="truncate text-xs opacity-60">{chat.id !== currentId && shown.includes(chat.id) ? "Other pane" : chat.cwd}</span>
      </button>
    </li>
  );
  const current = currentId ? list.filter((c) => c.id === currentId) : [];
  const others = currentId ? list.filter((c) => c.id !== currentId) : list;
  const action = (label: string, run: () => void) => (
    <button type="button" className="rounded px-2 py-1 text-left text-sm hover:bg-[var(--hover)]" onClick={run}>
      {label}
    </button>
  );
  const dialog = (label: string, children: ReactNode) => (
    <div ref={box} role="dialog" aria-label={label} className="flex max-h-[460px] w-[300px] flex-col gap-1 rounded-lg border border-[var(--border)] bg-[var(--surface)] p-2 shadow-lg">
      {children}
    </div>
  );
  if (stage.page === "projects") {
    const title = stage.purpose === "new" ? "New chat in…" : "Continue a chat in…";
    return dialog(
      title,
      <ProjectList
        title={title}
        current={currentCwd}
        projects={projects}
        onBack={() => setStage({ page: "chats" })}
        onPick={(cwd) => (stage.purpose === "new" ? onNewChatIn?.(cwd) : setStage({ page: "project-chats", cwd }))}
      />,
    );
  }
  if (stage.page === "project-chats") {
    return dialog(
      `Chats in ${projectName(stage.cwd)}`,
      <>
        <div className="flex items-center gap-2">
          <button type="button" className="rounded px-2 py-1 text-sm hover:bg-[var(--hover)]" onClick={() => setStage({ page: "projects", purpose: "continue" })}>
            Back
          </button>
          <span className="truncate text-sm font-medium">{`Chats in ${projectName(stage.cwd)}`}</span>
        </div>
        <div className="min-h-0 flex-1 overflow-auto">{renderProjectChats?.(stage.cwd, currentId, onPick)}</div>
      </>,
    );
  }
  return dialog(
    "Show a chat",
    <>
      <input autoFocus className="rounded border border-[var(--border)] bg-transparent px-2 py-1 text-sm" placeholder="Search all chats" value={query} onChange={(e) => setQuery(e.target.value)} />
      <ul className="min-h-0 flex-1 overflow-auto">
        {list.length === 0 && <li className="px-2 py-1 text-sm opacity-60">{q ? "No matching chats" : "No recent chats"}</li>}
        {current.map(row)}
        {byProject
          ? groupChatsByProject(others, projectName).map((g) => (
              <li key={g.project} data-zen-chat-group={g.project}>
                <div className="px-2 pt-1 text-[10.5px] font-semibold uppercase tracking-wide opacity-50">{g.label}</div>
                <ul>{g.chats.map(row)}</ul>
              </li>
            ))
          : others.map(row)}
      </ul>
      <div className="flex flex-col border-t border-[var(--border)] pt-1" role="group" aria-label="Chat actions">
        {action("New chat", onNewChat)}
        {action(byProject ? "List chats by time" : "Group chats by project", () => setZenChatsByProject(!byProject))}
        {onNewChatIn && action("New chat in a project", () => setStage({ page: "projects", purpose: "new" }))}
        {renderProjectChats && action("Continue a chat in a project", () => setStage({ page: "projects", purpose: "continue" }))}
      </div>
    </>,
  );
}

/** The header's orvos: the first three as mascot buttons, the rest behind "{n} more Orvos". */
function ZenOrvos({ orvos, openId, onOpen }: { orvos: readonly ZenOrvo[]; openId: string | null; onOpen(id: string): void }) {
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const first = orvos.slice(0, ZEN_HEADER_ORVOS);
  const rest = orvos.slice(ZEN_HEADER_ORVOS);
  return (
    <div className="flex min-w-0 shrink items-center gap-1 overflow-hidden" role="group" aria-label="Orvos" data-zen-orvos="">
      {first.map((o) => (
        <button key={o.id} type="button" className={`rounded p-1 ${openId === o.id ? "bg-[var(--hover)]" : ""}`} aria-label={`${o.name} chat`} title={o.name} aria-pressed={openId === o.id} data-zen-orvo={o.id} onClick={() => onOpen(o.id)}>
          {o.icon}
        </button>
      ))}
      {rest.length > 0 && (
        <button type="button" className="rounded px-1 text-xs" aria-label={`${rest.length} more Orvos`} title="More Orvos" aria-expanded={!!menu} onClick={(e) => setMenu(menu ? null : e.currentTarget)}>
          +{rest.length}
        </button>
      )}
      {menu && (
        <Popover anchor={menu} side="bottom" align="start" width={220} maxHeight={320} role="menu" aria-label="More Orvos" onDismiss={() => setMenu(null)}>
          <div className="menu-list">
            {rest.map((o) => (
              <button
                key={o.id}
                type="button"
                role="menuitemcheckbox"
                aria-checked={openId === o.id}
                className="menu-item"
                data-zen-orvo={o.id}
                onClick={() => {
                  setMenu(null);
                  onOpen(o.id);
                }}
              >
                <span className="menu-item-label">
                  {o.icon}
                  {o.name}
                </span>
              </button>
            ))}
          </div>
        </Popover>
      )}
    </div>
  );
}

function DragLabel() {
  const drag = useZenDrag();
  if (!drag) return null;
  return (
    <div className="pointer-events-none fixed z-50 rounded bg-[var(--surface)] px-2 py-1 text-xs shadow" style={{ left: drag.x + 12, top: drag.y + 10 }} data-zen-drag-label="">
      {drag.over ? (drag.over.where === "beside" ? "Open beside" : "Open below") : drag.label}
    </div>
  );
}

export function ZenView(props: ZenViewProps) {
  const { grid, chats, focusedId, tool, pinned } = props;
  const [pending, setPending] = useState<ZenTargetPlacement | null>(null);
  const [picker, setPicker] = useState<string | null>(null);
  const byId = useMemo(() => new Map(chats.map((c) => [c.id, c])), [chats]);
  const shown = zenShownIds(grid);
  const add = zenAddButton(grid, focusedId, pending !== null);
  const drag = useZenDrag();

  const rows: (string | null)[][] = grid.columns.map((row) => [...row]);
  if (pending) {
    const at = rows.findIndex((r) => r.includes(pending.target));
    if (at >= 0 && pending.where === "beside") rows[at].splice(rows[at].indexOf(pending.target) + 1, 0, null);
    else if (at >= 0) rows.splice(at + 1, 0, [null]);
  }
  const twoSideBySide = rows.some((r) => r.length === 2);
  const onColumnsChange = props.onColumnsChange;
  useEffect(() => {
    onColumnsChange?.(twoSideBySide);
  }, [twoSideBySide, onColumnsChange]);
  useEffect(() => {
    if (pending && !shown.includes(pending.target)) setPending(null);
  }, [pending, shown]);

  // Hidden orvos, or an open orvo that is gone, leave the orvos tool.
  const orvoGone = tool === "orvos" && !props.orvos?.some((o) => o.id === props.openOrvoId);
  const onToolChange = props.onToolChange;
  useEffect(() => {
    if (orvoGone) onToolChange("chat");
  }, [orvoGone, onToolChange]);

  const multi = shown.length + (pending ? 1 : 0) > 1;
  const remove = (id: string) => props.onGridChange(removeFromZen(grid, id));
  const dropped = (id: string, placement: ZenTargetPlacement) => props.onGridChange(placeBeside(grid, id, placement.target, placement.where));

  const pane = (id: string | null) => {
    if (id === null && pending) {
      return (
        <section key="spot" aria-label="New chat spot" className="flex min-h-0 min-w-0 flex-1 flex-col border border-[var(--border)]">
          <header className="flex h-8 items-center gap-2 px-2 text-sm">
            <span className="flex-1 font-medium">Another chat</span>
            <button type="button" onClick={() => setPending(null)}>
              Cancel split
            </button>
          </header>
          <ChatPicker
            chats={chats}
            grid={grid}
            currentId={null}
            onPick={(chat) => {
              if (shown.includes(chat)) props.onFocus(chat);
              else props.onShow(pending, chat);
              setPending(null);
            }}
            onNewChat={() => {
              props.onNewChat(pending);
              setPending(null);
            }}
            onDrop={dropped}
            projects={props.projects}
            onNewChatIn={(cwd) => {
              props.onNewChat(pending, cwd);
              setPending(null);
            }}
            renderProjectChats={props.renderProjectChats}
          />
        </section>
      );
    }
    if (id === null) return null;
    const chat = byId.get(id);
    const title = chatTitle(chat);
    const content = props.renderPane(id);
    const offered = drag?.over?.target === id ? drag.over.where : null;
    return (
      <section
        key={id}
        aria-label={title}
        {...{ [ZEN_DROP_PANE_ATTRIBUTE]: id }}
        className="relative flex min-h-0 min-w-0 flex-1 flex-col"
        onPointerDownCapture={() => id !== focusedId && props.onFocus(id)}
      >
        <header className={`flex h-8 shrink-0 items-center gap-1 px-2 text-sm ${multi && id === focusedId ? "bg-[var(--accent-soft,rgba(99,102,241,0.15))]" : ""}`}>
          {chat?.cwd && <span className="truncate text-xs opacity-60">{chat.cwd.split("/").filter(Boolean).pop()}</span>}
          <button type="button" className="min-w-0 flex-1 truncate text-left" title="Show another chat" onClick={() => setPicker(picker === id ? null : id)}>
            {title}
          </button>
          {multi && (
            <button type="button" aria-label={`Remove ${title} from Zen`} title="Remove from Zen" onClick={() => remove(id)}>
              ×
            </button>
          )}
        </header>
        {picker === id && (
          <div className="absolute left-2 top-8 z-40">
            <ChatPicker
              chats={chats}
              grid={grid}
              currentId={id}
              onClose={() => setPicker(null)}
              onPick={(other) => {
                setPicker(null);
                if (other === id) return;
                if (shown.includes(other)) props.onFocus(other);
                else props.onShow(shown.indexOf(id), other);
              }}
              onNewChat={() => {
                setPicker(null);
                props.onNewChat(shown.indexOf(id));
              }}
              onDrop={dropped}
              projects={props.projects}
              onNewChatIn={(cwd) => {
                setPicker(null);
                props.onNewChat(shown.indexOf(id), cwd);
              }}
              renderProjectChats={props.renderProjectChats}
            />
          </div>
        )}
        <div className="flex min-h-0 flex-1 flex-col overflow-hidden">{content ?? <div className="p-4 text-sm opacity-60">Loading chat</div>}</div>
        {offered && <div className="pointer-events-none absolute inset-0 border-2 border-[var(--accent,#6366f1)]" data-zen-offer={offered} />}
      </section>
    );
  };

  const row = (r: (string | null)[], name: string) => (
    <ZenSplit name={name} vertical={false} label="Resize chats side by side" first={pane(r[0])} second={r.length > 1 ? pane(r[1]) : null} />
  );

  return (
    <div className="flex h-full w-full flex-col" data-zen-view="">
      <header className="flex h-10 shrink-0 items-center gap-1 px-2" data-drag-region="">
        <button type="button" aria-label={ZEN_LEAVE_LABEL} title={ZEN_LEAVE_LABEL} onClick={props.onExit}>
          ←
        </button>
        <div role="tablist" aria-label="Zen tools" className="flex shrink-0 gap-1">
          {TOOLS.map(({ tool: t, label }) => (
            <button key={t} type="button" role="tab" aria-selected={tool === t} aria-label={label} title={label} className={`rounded px-2 text-sm ${tool === t ? "bg-[var(--hover)]" : ""}`} onClick={() => props.onToolChange(t)}>
              {label}
            </button>
          ))}
        </div>
        {props.orvos && props.orvos.length > 0 && props.onOpenOrvo && <ZenOrvos orvos={props.orvos} openId={tool === "orvos" ? (props.openOrvoId ?? null) : null} onOpen={props.onOpenOrvo} />}
        <span className="flex-1" />
        {tool === "chat" && (
          <button
            type="button"
            aria-label={add.label}
            title={add.label}
            disabled={shown.length === 0 || add.disabled}
            onClick={() => setPending(pending ? null : add.spot)}
          >
            +
          </button>
        )}
        <button type="button" aria-pressed={pinned} aria-label={pinned ? "Stop keeping on top" : "Keep on top"} title={pinned ? "Stop keeping on top" : "Keep on top"} onClick={props.onTogglePin}>
          ⊤
        </button>
        <button type="button" aria-label="Settings (leaves Zen mode)" title="Settings (leaves Zen mode)" onClick={props.onSettings}>
          ⚙
        </button>
      </header>
      <div className="flex min-h-0 flex-1" hidden={tool !== "chat"} inert={tool !== "chat" ? true : undefined}>
        {shown.length === 0 ? (
          <section aria-label="No chat open" className="flex flex-1 flex-col items-center justify-center gap-2">
            <h2 className="text-sm font-medium">No chat open</h2>
            <button type="button" onClick={() => props.onNewChat(null)}>
              New chat
            </button>
          </section>
        ) : (
          <ZenSplit name="chats" vertical label="Resize chats" first={row(rows[0], "chats-top")} second={rows.length > 1 ? row(rows[1], "chats-bottom") : null} />
        )}
      </div>
      {tool !== "chat" && props.renderTool?.(tool, () => props.onToolChange("chat"))}
      <DragLabel />
    </div>
  );
}
