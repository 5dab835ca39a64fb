// A searchable, keyboard-driven list of chats or projects with a project
// filter, and the row of one chat.

import { useEffect, useId, useMemo, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { harnessLabel } from "../harness/types";
import { Check, ChevronDown, Loader } from "../lib/icons";
import { booleanPreference } from "../lib/preferences";
import { Popover } from "../lib/popover";
import { relativeTime } from "../sidebar";
import { ProjectIcon } from "./marks";
import { dividerBefore, olderChatsNote, pickerProjects, projectFilterLabels, shownRows, type PickerItem } from "./pickerState";

export const focusPickerShowModel = booleanPreference("orvex.focusPickerShowModel.v1", false, "orvex:focus-picker-show-model-change");

export interface ChatPickerProps {
  items: readonly PickerItem[];
  label: string;
  placeholder?: string;
  emptyLabel?: string;
  autoFocus?: boolean;
  onPick(id: string): void;
  className?: string;
  limit?: number;
  idleItems?: readonly PickerItem[];
  groupDividers?: boolean;
  actions?: ReactNode;
  onChatPointerDown?(item: PickerItem, e: PointerEvent): void;
  /** Icons drawn before row labels, by item id. */
  iconOf?(item: PickerItem): ReactNode;
}

export function ChatRow({ item, now }: { item: PickerItem; now: number }) {
  const c = item.chat!;
  const second = [item.detail, c.modelLabel ? c.modelLabel + (c.providerAccountId ? ` · ${c.providerAccountId}` : "") : null].filter(Boolean).join(" · ");
  return (
    <span className="chat-row" data-current={c.current || undefined}>
      <span className="chat-row-line">
        <span className="chat-row-harness">{harnessLabel(c.harness).slice(0, 1)}</span>
        <span className={c.aiLabel ? "chat-row-label session-label-style" : "chat-row-label"}>{c.aiLabel || item.label}</span>
        {c.current && <span className="chat-row-pill">Current</span>}
        {c.status === "working" && <Loader size={11} className="session-spinner" aria-label="Working" />}
        {c.status === "waiting" && <span className="chat-row-dot" aria-label="Waiting for you" />}
        <span className="chat-row-time">{relativeTime(c.updatedAt, now)}</span>
      </span>
      {second && <span className="chat-row-detail">{second}</span>}
    </span>
  );
}

export function ChatPicker(p: ChatPickerProps) {
  const [query, setQuery] = useState("");
  const [projectKey, setProjectKey] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [filterOpen, setFilterOpen] = useState<Element | null>(null);
  const [showModel, setShowModel] = useState(() => focusPickerShowModel.load());
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const listId = useId();
  const now = Date.now();
  const projects = useMemo(() => pickerProjects(p.items), [p.items]);
  const labels = useMemo(() => projectFilterLabels(projects), [projects]);
  const activeKey = projectKey && projects.some((x) => x.key === projectKey) ? projectKey : null;
  const { rows, omitted } = useMemo(
    () => shownRows(p.items, { query, projectKey: activeKey, limit: p.limit, idleItems: p.idleItems }),
    [p.items, query, activeKey, p.limit, p.idleItems],
  );
  const index = Math.min(selected, Math.max(0, rows.length - 1));
  useEffect(() => {
    if (p.autoFocus !== false) field.current?.focus();
  }, [p.autoFocus]);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-picker-index="${index}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [index]);
  const modelToggle = p.items.some((it) => it.model && !it.chat);
  const chosen = activeKey ? projects.find((x) => x.key === activeKey) : null;

  return (
    <div className={"chat-picker " + (p.className ?? "")}>
      <div className="chat-picker-head">
        <input
          ref={field}
          className="chat-picker-search"
          role="combobox"
          aria-expanded
          aria-controls={listId}
          aria-activedescendant={rows.length ? `${listId}-${index}` : undefined}
          placeholder={p.placeholder}
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setSelected(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") setSelected(Math.min(rows.length - 1, index + 1));
            else if (e.key === "ArrowUp") setSelected(Math.max(0, index - 1));
            else if (e.key === "Home") setSelected(0);
            else if (e.key === "End") setSelected(Math.max(0, rows.length - 1));
            else if (e.key === "Enter" && rows[index]) p.onPick(rows[index].id);
            else return;
            e.preventDefault();
          }}
        />
        {projects.length > 1 && (
          <button
            type="button"
            className="chat-picker-filter"
            data-focus-project-filter=""
            aria-label="Filter by project"
            title={chosen?.cwd ?? "Filter by project"}
            onClick={(e) => setFilterOpen(filterOpen ? null : e.currentTarget)}
          >
            {chosen && <ProjectIcon cwd={chosen.cwd} />}
            <span>{chosen ? labels.get(chosen.key) : "All projects"}</span>
            <ChevronDown size={12} aria-hidden />
          </button>
        )}
        {modelToggle && (
          <button
            type="button"
            className="chat-picker-filter"
            aria-pressed={showModel}
            title="Show each chat's model"
            onClick={() => {
              focusPickerShowModel.save(!showModel);
              setShowModel(!showModel);
            }}
          >
            Model
          </button>
        )}
        {p.actions}
      </div>
      <div ref={list} id={listId} className="chat-picker-list" role="listbox" aria-label={p.label}>
        {rows.length === 0 && <div className="chat-picker-empty">{p.emptyLabel}</div>}
        {rows.map((it, i) => (
          <div key={it.id} role="presentation">
            {dividerBefore(rows, i, p.groupDividers) && <div className="menu-separator" role="separator" />}
            {it.group && it.group !== rows[i - 1]?.group && <div className="menu-heading">{it.group}</div>}
            <button
              type="button"
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === index}
              data-picker-index={i}
              className={it.chat ? "chat-picker-row chat-picker-chat" : "chat-picker-row"}
              onPointerEnter={() => setSelected(i)}
              onPointerDown={(e) => {
                e.preventDefault();
                if (it.chat) p.onChatPointerDown?.(it, e);
              }}
              onClick={() => p.onPick(it.id)}
            >
              {it.chat ? (
                <ChatRow item={it} now={now} />
              ) : (
                <>
                  {p.iconOf?.(it) ?? (it.project ? <ProjectIcon cwd={it.project.cwd} /> : null)}
                  <span className="chat-picker-label">{it.label}</span>
                  {showModel && it.model && <span className="chat-row-pill">{it.model}</span>}
                  {it.group && it.detail && !activeKey && <span className="chat-picker-detail">{it.detail}</span>}
                </>
              )}
            </button>
          </div>
        ))}
      </div>
      {!query.trim() && omitted > 0 && <div className="chat-picker-older">{olderChatsNote(omitted)}</div>}
      {filterOpen && (
        <Popover anchor={filterOpen} side="bottom" align="start" width={240} onDismiss={() => { setFilterOpen(null); field.current?.focus(); }} aria-label="Show chats from…" role="menu">
          <div className="menu-heading">Show chats from…</div>
          <div className="menu-list">
            {[null, ...projects].map((proj, i) => (
              <div key={proj?.key ?? "all"}>
                {i === 1 && <div className="menu-separator" role="separator" />}
                <button
                  type="button"
                  role="menuitemcheckbox"
                  aria-checked={(proj?.key ?? null) === activeKey}
                  className="menu-item"
                  onClick={() => {
                    setProjectKey(proj?.key ?? null);
                    setSelected(0);
                    setFilterOpen(null);
                    field.current?.focus();
                  }}
                >
                  <span className="menu-item-label">
                    <span className="menu-check">{(proj?.key ?? null) === activeKey && <Check size={12} />}</span>
                    {proj ? labels.get(proj.key) : "All projects"}
                  </span>
                </button>
              </div>
            ))}
          </div>
        </Popover>
      )}
    </div>
  );
}
