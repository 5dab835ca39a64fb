// The Zen view: one to four chats in at most two rows, a few tools and the
// header buttons. The chat panes and tool views belong to their features and
// come in as render functions; the grid and the chats come in as props and
// every change goes back out through the callbacks.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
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
  /** Starts a new chat, at the placement when given. */
  onNewChat(placement: ZenPlacement | null): void;
  onToolChange(tool: ZenTool): void;
  onTogglePin(): void;
  onSettings(): void;
  onExit(): void;
  /** Whether a row shows two entries (the window asks for more width then). */
  onColumnsChange?(twoSideBySide: boolean): void;
}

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
}

function ChatPicker({ chats, grid, currentId, onPick, onNewChat, onDrop, onClose }: PickerProps) {
  const [query, setQuery] = useState("");
  const shown = zenShownIds(grid);
  const merged = useMemo(() => mergeZenChats(chats), [chats]);
  const q = query.trim().toLowerCase();
  let list = q ? merged.filter((c) => chatTitle(c).toLowerCase().includes(q) || c.cwd.toLowerCase().includes(q)) : merged;
  if (currentId) {
    const current = list.find((c) => c.id === currentId);
    list = current ? [current, ...list.filter((c) => c.id !== currentId)] : list;
  }
  if (!q) list = list.slice(0, ZEN_RECENT_CHATS);
  return (
    <div role="dialog" aria-label="Show a chat" className="flex max-h-[460px] w-[300px] flex-col gap-1 rounded-lg border border-[var(--border)] bg-[var(--surface)] p-2 shadow-lg" onKeyDown={(e) => e.key === "Escape" && onClose?.()}>
      <input autoFocus className="rounded border border-[var(--border)] bg-transparent px-2 py-1 text-sm" placeholder="Search all chats" value={query} onChange={(e) => setQuery(e.target.value)} />
      <ul className="min-h-0 flex-1 overflow-auto">
        {list.length === 0 && <li className="px-2 py-1 text-sm opacity-60">{q ? "No matching chats" : "No recent chats"}</li>}
        {list.map((chat) => (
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
        ))}
      </ul>
      <button type="button" className="rounded px-2 py-1 text-left text-sm hover:bg-[var(--hover)]" onClick={onNewChat}>
        New chat
      </button>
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
        <div role="tablist" aria-label="Zen tools" className="flex gap-1">
          {TOOLS.map(({ tool: t, label }) => (
            <button key={t} type="button" role="tab" aria-selected={tool === t} aria-label={label} title={label} className={`rounded px-2 text-sm ${tool === t ? "bg-[var(--hover)]" : ""}`} onClick={() => props.onToolChange(t)}>
              {label}
            </button>
          ))}
        </div>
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
