// The Inbox: the source tabs, the search and filter menu, read marks and
// refresh over the merged list of every source, 32 rows at a time, beside
// the detail of the selected item.

import { useCallback, useEffect, useMemo, useRef, useState, type UIEvent } from "react";
import { getGithubWorkItem, githubCliStatus, markInboxItemSeen, markInboxItemsSeen, isInboxItemUnseen, registerInboxItems, useInboxSeenVersion } from "../../github";
import {
  AZURE_DEVOPS_CHANGE_EVENT,
  getAzureDevOpsStatus,
  GITLAB_CHANGE_EVENT,
  gitlabStatus,
  JIRA_CHANGE_EVENT,
  jiraHiddenProjectIds,
  jiraListProjects,
  jiraSetHiddenProjectIds,
  jiraStatus,
  LINEAR_CHANGE_EVENT,
  linearHiddenTeamIds,
  linearListTeams,
  linearSetHiddenTeamIds,
  linearStatus,
} from "../../trackers";
import { cachedInbox, INBOX_PROVIDERS, toInboxItem, inboxItemKey, inboxProjects, isInboxFresh, loadInbox, type InboxItem, type InboxProvider, type InboxResult } from "../aggregate";
import {
  applyInboxFilters,
  defaultInboxFilters,
  inboxCoerceSource,
  inboxDisabledSources,
  inboxEnabledSources,
  inboxFiltersActive,
  inboxIssueOnlySource,
  inboxLinearProjects,
  inboxProjectLabels,
  inboxPruneHiddenProjects,
  inboxQueryState,
  readInboxConnections,
  readInboxFilters,
  readInboxSource,
  writeInboxConnections,
  writeInboxFilters,
  writeInboxSource,
  type InboxConnections,
  type InboxFilters,
} from "../state";
import { attentionReasonLabel, inboxItemIdentifier, inboxStatusLabel, relativeTimeText } from "../text";
import { InboxDetail } from "./InboxDetail";
import "../inbox.css";
import { InboxActions } from "./InboxActions";
import { AskPanel, type AskMount } from "./AskPanel";
import type { CodeRabbitDigest } from "../../turns";
import { ArrowLeft, Inbox as InboxIcon, PanelLeft } from "../../lib/icons";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { useProjectLists, type DecorMaps } from "../../projects";
import { relatedSessionsByItem, relatedSessionsOf, type RelatedSession } from "../linkedCards";
import { LabelChip, ProjectMark, SOURCE_NAMES, SourceLogo, StatusMarkIcon } from "./marks";
import { detailKindName as kindName, inboxSourceText } from "./DetailHeader";
import { PaneResizeHandle, usePaneWidth } from "./PaneResizeHandle";

export { LinkedWorkItemPanel } from "./LinkedWorkItemPanel";
export { inboxShowsFullFileDiff } from "./PullRequestTabs";
export { InboxDetail } from "./InboxDetail";
export { GithubPrActions } from "./GithubPrActions";
export { inboxStatusMark } from "./marks";

export { SOURCE_NAMES };
const PAGE = 32;
const FILTER_MENU_WIDTH = 248;
const NEAR_END_PX = 240;

export interface InboxTarget {
  kind: string;
  repo: string;
  number: number;
  url: string;
}

export interface InboxViewProps {
  tabbed?: boolean;
  active?: boolean;
  cwd: string;
  recents: readonly string[];
  onClose?: () => void;
  onOpenIntegrations?: (source: InboxProvider) => void;
  /** Settings → Inbox at the project notifications, when the host offers it. */
  onOpenNotificationSettings?: () => void;
  target?: InboxTarget | null;
  /** In the sidebar: the list above the detail, the description cut to four lines. */
  panel?: boolean;
  /** "Send to agent": a project chat about the item. */
  onStart?: (item: InboxItem, description?: string) => Promise<void>;
  /** Opens or reuses the item's Ask chat and answers its id. */
  onAsk?: (item: InboxItem) => Promise<string>;
  /** Replaces the item's Ask chat with a fresh one and answers its id. */
  onAskRestart?: (item: InboxItem) => Promise<string>;
  /** Draws the Ask chat into the panel's body, or takes it back (null). */
  onAskMount?: (mount: AskMount | null) => void;
  onPullReview?: (item: InboxItem, review: CodeRabbitDigest) => void;
  /** Toggles the side bar from the view's own header. */
  onToggleSidebar?: () => void;
  /** The chats linked to a work item: each GitHub item's related threads. */
  sessions?: readonly RelatedSession[];
  /** Opens a chat. */
  onOpenSession?: (id: string) => void;
}

const STATUS_CHECKS: Record<InboxProvider, () => Promise<{ connected: boolean }>> = {
  github: githubCliStatus,
  linear: linearStatus,
  jira: jiraStatus,
  gitlab: gitlabStatus,
  azuredevops: getAzureDevOpsStatus,
};

const targetKey = (target: InboxTarget) => `github:${target.repo.trim().toLowerCase()}:${target.kind}:${target.number}`;

function emptyText(source: InboxProvider, search: string, filtered: boolean, assignedToMe: boolean, hasProjects: boolean): string {
  const name = SOURCE_NAMES[source];
  const issueOnly = inboxIssueOnlySource(source);
  if (search.trim()) return issueOnly ? `No matching ${name} issues` : source === "gitlab" ? "No matching issues or merge requests" : "No matching issues or pull requests";
  if (filtered) {
    if (issueOnly) return `No ${name} issues match these filters`;
    if ((source === "gitlab" || source === "azuredevops") && assignedToMe) return "Nothing needs your attention";
    if (source === "gitlab") return "No GitLab items match these filters";
    if (source === "azuredevops") return "No ADO items match these filters";
    return "No issues or pull requests match these filters";
  }
  if (issueOnly) return `No ${name} issues`;
  if (!hasProjects) return "Open a project to fill the inbox";
  return source === "gitlab" ? "No matching issues or merge requests" : "No matching issues or pull requests";
}

const NO_SESSIONS: readonly RelatedSession[] = [];

export function InboxView({ tabbed = false, active = true, cwd, recents, onClose, onOpenIntegrations, onOpenNotificationSettings, target = null, panel = false, onStart, onAsk, onAskRestart, onAskMount, onPullReview, onToggleSidebar, sessions = NO_SESSIONS, onOpenSession }: InboxViewProps) {
  const projects = useMemo(() => inboxProjects(recents, cwd), [recents, cwd]);
  const { decor } = useProjectLists(cwd || null);
  const related = useMemo(() => relatedSessionsByItem(sessions), [sessions]);
  const listWidth = usePaneWidth("list");
  const [flags, setFlags] = useState<InboxConnections>(readInboxConnections);
  const [source, setSource] = useState<InboxProvider>(() => inboxCoerceSource(readInboxSource(), readInboxConnections()));
  const [filters, setFiltersState] = useState<InboxFilters>(readInboxFilters);
  const [hiddenTeams, setHiddenTeams] = useState(linearHiddenTeamIds);
  const [hiddenJira, setHiddenJira] = useState(jiraHiddenProjectIds);
  const [search, setSearch] = useState("");
  const [revision, setRevision] = useState(0);
  const query = useMemo(
    () => ({ assignedToMe: filters.assignedToMe, state: inboxQueryState(filters), search: "", linearHiddenTeamIds: hiddenTeams, jiraHiddenProjectIds: hiddenJira }),
    [filters, hiddenTeams, hiddenJira],
  );
  const [result, setResult] = useState<InboxResult | null>(() => cachedInbox(projects, query));
  const [loading, setLoading] = useState(() => !cachedInbox(projects, query));
  const [refreshing, setRefreshing] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [shown, setShown] = useState(PAGE);
  const [filterMenu, setFilterMenu] = useState(false);
  const [connectMenu, setConnectMenu] = useState(false);
  const [readError, setReadError] = useState(false);
  const [askOpen, setAskOpen] = useState(false);
  const [menuFromLeft, setMenuFromLeft] = useState(false);
  const filterAnchor = useRef<HTMLSpanElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const lastRevision = useRef(revision);
  useInboxSeenVersion();

  const setFilters = useCallback((next: InboxFilters) => {
    setFiltersState(next);
    writeInboxFilters(next);
  }, []);
  const chooseSource = useCallback((next: InboxProvider) => {
    setSource(next);
    writeInboxSource(next);
  }, []);
  useEffect(() => writeInboxSource(source), []); // eslint-disable-line react-hooks/exhaustive-deps

  // The connection flags: every status at once, on mount and on each source's change event; an older batch's answers are dropped.
  useEffect(() => {
    let batch = 0;
    const check = () => {
      const mine = ++batch;
      for (const provider of INBOX_PROVIDERS) {
        STATUS_CHECKS[provider]().then(
          (status) => {
            if (mine !== batch) return;
            setFlags((old) => {
              if (old[provider] === (status?.connected === true)) return old;
              const next = { ...old, [provider]: status?.connected === true };
              writeInboxConnections(next);
              return next;
            });
          },
          () => undefined,
        );
      }
    };
    check();
    const onLinear = () => (setHiddenTeams(linearHiddenTeamIds()), setRevision((r) => r + 1), check());
    const onJira = () => (setHiddenJira(jiraHiddenProjectIds()), setRevision((r) => r + 1), check());
    const onOther = () => (setRevision((r) => r + 1), check());
    window.addEventListener(LINEAR_CHANGE_EVENT, onLinear);
    window.addEventListener(JIRA_CHANGE_EVENT, onJira);
    window.addEventListener(GITLAB_CHANGE_EVENT, onOther);
    window.addEventListener(AZURE_DEVOPS_CHANGE_EVENT, onOther);
    return () => {
      batch++;
      window.removeEventListener(LINEAR_CHANGE_EVENT, onLinear);
      window.removeEventListener(JIRA_CHANGE_EVENT, onJira);
      window.removeEventListener(GITLAB_CHANGE_EVENT, onOther);
      window.removeEventListener(AZURE_DEVOPS_CHANGE_EVENT, onOther);
    };
  }, []);

  useEffect(() => {
    if (source === "linear" && flags.linear === false) chooseSource("github");
    else if (flags[source] === false) chooseSource(inboxCoerceSource(source, flags));
  }, [flags, source, chooseSource]);

  // Loading: the cached answer at once; a new load unless fresh (a refresh forces one); a later change drops an earlier answer.
  useEffect(() => {
    let live = true;
    const forced = lastRevision.current !== revision;
    lastRevision.current = revision;
    const cached = cachedInbox(projects, query);
    if (cached) setResult(cached);
    if (!forced && cached && isInboxFresh(projects, query)) {
      setLoading(false);
      return;
    }
    if (cached) setRefreshing(true);
    else {
      setLoading(true);
      setResult(null);
    }
    loadInbox(projects, query, forced).then(
      (answer) => {
        if (!live) return;
        setResult(answer);
        setLoading(false);
        setRefreshing(false);
      },
      (e: unknown) => {
        if (!live) return;
        const message = e instanceof Error ? e.message : String(e);
        if (!cached) setResult({ items: [], errors: Object.fromEntries(INBOX_PROVIDERS.map((p) => [p, message])) });
        setLoading(false);
        setRefreshing(false);
      },
    );
    return () => {
      live = false;
    };
  }, [projects, query, revision]);

  const items = useMemo(() => result?.items ?? [], [result]);

  // The filter menu's Linear teams and Jira projects, read while their source is selected; a failure offers none.
  const [teams, setTeams] = useState<{ id: string; name: string }[]>([]);
  const [jiraProjects, setJiraProjects] = useState<{ id: string; name: string }[]>([]);
  useEffect(() => {
    let live = true;
    if (source === "linear") linearListTeams().then((t) => live && setTeams(t.map((x) => ({ id: x.id, name: x.name || x.key }))), () => live && setTeams([]));
    if (source === "jira") jiraListProjects().then((p) => live && setJiraProjects(p.map((x) => ({ id: x.id, name: x.name || x.key }))), () => live && setJiraProjects([]));
    return () => {
      live = false;
    };
  }, [source, hiddenTeams, hiddenJira]);
  useEffect(() => {
    registerInboxItems(items.map((i) => ({ key: inboxItemKey(i), updatedAt: i.updatedAt, projectPath: i.projectPath })));
  }, [items]);

  const effective = useMemo(() => inboxPruneHiddenProjects(filters, projects), [filters, projects]);
  // A target missing from the loaded rows is read on its own and shown first.
  const [targetItem, setTargetItem] = useState<InboxItem | null>(null);
  useEffect(() => {
    setTargetItem(null);
    if (!target) return;
    const key = targetKey(target);
    if (items.some((i) => inboxItemKey(i) === key)) return;
    let live = true;
    getGithubWorkItem(cwd, target.repo, target.kind, target.number).then(
      (item) => live && setTargetItem(toInboxItem("github", item, cwd, target.repo)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [target, cwd, items]);

  const rows = useMemo(() => {
    const list = applyInboxFilters(items, effective, search, Date.now(), source);
    if (target && source === "github") {
      const key = targetKey(target);
      if (!list.some((i) => inboxItemKey(i) === key)) {
        const known = items.find((i) => inboxItemKey(i) === key) ?? (targetItem && inboxItemKey(targetItem) === key ? targetItem : null);
        if (known) return [known, ...list];
      }
    }
    return list;
  }, [items, effective, search, source, target, targetItem]);

  // A new filter, search or source shows the first page from the top.
  useEffect(() => {
    setShown(PAGE);
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [effective, search, source, hiddenTeams, hiddenJira]);

  useEffect(() => {
    if (!target) return;
    setSearch("");
    setSelected(targetKey(target));
  }, [target]);

  const enabled = inboxEnabledSources(flags);
  const disabled = inboxDisabledSources(flags);
  const active_ = inboxFiltersActive(filters, source, hiddenTeams, hiddenJira);
  const sourceItems = items.filter((i) => i.provider === source);
  const anyUnread = sourceItems.some((i) => isInboxItemUnseen({ key: inboxItemKey(i), updatedAt: i.updatedAt }));
  // The selected row, else the first one; a target's key waits for its item.
  const waitingForTarget = !!target && selected === targetKey(target) && !rows.some((i) => inboxItemKey(i) === selected);
  const current = rows.find((i) => inboxItemKey(i) === selected) ?? (waitingForTarget ? null : rows[0] ?? null);
  const currentKey = current ? inboxItemKey(current) : null;
  useEffect(() => {
    if (currentKey && currentKey !== selected) setSelected(currentKey);
  }, [currentKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // Escape closes the filter menu, else the connect menu, else the Inbox; the
  // Ask chat's own keys stay its own.
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(
    root,
    () => {
      if (filterMenu) setFilterMenu(false);
      else if (connectMenu) setConnectMenu(false);
      else onClose?.();
    },
    { enabled: active, accepts: () => (filterMenu || connectMenu || !!onClose) && !document.activeElement?.closest(".inbox-ask-panel") },
  );

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (shown < rows.length && el.scrollHeight - el.scrollTop - el.clientHeight < NEAR_END_PX) setShown((n) => n + PAGE);
  };

  const markAll = () => setReadError(!markInboxItemsSeen(sourceItems.map((i) => ({ key: inboxItemKey(i), updatedAt: i.updatedAt }))));
  const choose = (item: InboxItem) => {
    setReadError(!markInboxItemSeen({ key: inboxItemKey(item), updatedAt: item.updatedAt }));
    setSelected(inboxItemKey(item));
  };
  const patchItem = (next: InboxItem) => setResult((r) => (r ? { ...r, items: r.items.map((i) => (inboxItemKey(i) === inboxItemKey(next) ? next : i)) } : r));

  const error = result?.errors[source];
  const listBody = () => {
    if (enabled.length === 0) return <p className="inbox-empty">Add a connection to start using the Inbox.</p>;
    if (rows.length === 0 && error) return <p className="inbox-empty inbox-error" role="alert">{error}</p>;
    if (loading && items.length === 0) return <p className="inbox-empty" role="status">Loading…</p>;
    if (rows.length === 0) return <p className="inbox-empty">{emptyText(source, search, active_, filters.assignedToMe, projects.length > 0)}</p>;
    return (
      <ul className="inbox-rows" role="listbox" aria-label="Inbox items">
        {rows.slice(0, shown).map((item) => (
          <InboxRow key={inboxItemKey(item)} item={item} decor={decor} related={relatedSessionsOf(related, item).length} selected={inboxItemKey(item) === selected} onChoose={() => choose(item)} />
        ))}
      </ul>
    );
  };

  return (
    <div ref={root} className={`inbox-view${tabbed ? " inbox-view-tabbed" : ""}${panel ? " inbox-view-panel" : ""}`} role="region" aria-label="Inbox">
      {!tabbed && (
        <header className="inbox-header">
          <button type="button" className="inbox-back" aria-label="Back" title="Back" onClick={() => onClose?.()}>
            <ArrowLeft size={14} aria-hidden />
          </button>
          {onToggleSidebar && (
            <button type="button" className="inbox-back" aria-label="Toggle sidebar" title="Toggle sidebar" onClick={onToggleSidebar}>
              <PanelLeft size={14} aria-hidden />
            </button>
          )}
          <InboxIcon size={15} aria-hidden className="inbox-header-icon" />
          <h1>Inbox</h1>
        </header>
      )}
      <div className="inbox-body">
        <div className="inbox-list-pane" style={panel ? undefined : { width: listWidth.width }}>
          <div className="inbox-sources" role="tablist" aria-label="Inbox sources">
            {enabled.map((p) => (
              <button key={p} type="button" role="tab" aria-selected={p === source} className="inbox-source-tab" onClick={() => chooseSource(p)}>
                <SourceLogo provider={p} />
                {SOURCE_NAMES[p]}
              </button>
            ))}
            {disabled.length > 0 && (
              <span className="inbox-connect">
                <button type="button" title="Connect an inbox source" aria-haspopup="menu" aria-expanded={connectMenu} onClick={() => setConnectMenu((o) => !o)}>
                  Add connection
                </button>
                {connectMenu && (
                  <div className="inbox-menu inbox-connect-menu" role="menu" aria-label="Connect an inbox source">
                    <div className="inbox-menu-heading">Not connected</div>
                    {disabled.map((p) => (
                      <button key={p} type="button" role="menuitem" onClick={() => (setConnectMenu(false), onOpenIntegrations?.(p))}>
                        Connect {SOURCE_NAMES[p]}
                      </button>
                    ))}
                  </div>
                )}
              </span>
            )}
          </div>
          {enabled.length > 0 && (
            <div className="inbox-search-row">
              <input type="search" placeholder="Filter inbox" aria-label="Filter inbox" value={search} onChange={(e) => setSearch(e.target.value)} />
              <span className="inbox-filter" ref={filterAnchor}>
                <button
                  type="button"
                  className={filterMenu || active_ ? "active" : undefined}
                  aria-label="Filter inbox"
                  title="Filter inbox"
                  aria-haspopup="menu"
                  aria-expanded={filterMenu}
                  onClick={() => {
                    // Under the button's right edge, unless that would open it past the window's left edge.
                    const box = filterAnchor.current?.getBoundingClientRect();
                    setMenuFromLeft(!!box && box.right < FILTER_MENU_WIDTH + 8);
                    setFilterMenu((o) => !o);
                  }}
                >
                  Filter
                </button>
                {filterMenu && (
                  <FilterMenu
                    fromLeft={menuFromLeft}
                    filters={filters}
                    source={source}
                    projects={projects}
                    decor={decor}
                    onChange={setFilters}
                    active={active_}
                    trackers={{ teams, hiddenTeams, linearProjects: inboxLinearProjects(items), jiraProjects, hiddenJira }}
                  />
                )}
              </span>
              <InboxActions paths={projects} anyUnread={anyUnread} onMarkAllRead={markAll} onOpenNotificationSettings={onOpenNotificationSettings} />
              <button type="button" aria-label="Refresh" title="Refresh" className={loading || refreshing ? "spinning" : undefined} onClick={() => setRevision((r) => r + 1)}>
                ↻
              </button>
            </div>
          )}
          {readError && <p className="inbox-error" role="alert">Could not save read status. Please try again.</p>}
          <div className="inbox-list" ref={listRef} onScroll={onScroll}>
            {listBody()}
          </div>
        </div>
        {!panel && <PaneResizeHandle pane="list" label="Resize inbox list" width={listWidth.width} grow={1} paint={listWidth.paint} />}
        <div className="inbox-detail-pane">
          {current ? (
            <InboxDetail
              key={inboxItemKey(current)}
              item={current}
              cwd={cwd}
              mode={panel ? "panel" : "inbox"}
              revision={revision}
              projects={projects}
              decor={decor}
              relatedSessions={relatedSessionsOf(related, current)}
              onOpenSession={onOpenSession}
              onItemChange={patchItem}
              onStart={onStart}
              onDiscuss={onAsk ? () => setAskOpen(true) : undefined}
              onPullReview={onPullReview}
            />
          ) : (
            <p className="inbox-empty">Select an inbox item</p>
          )}
        </div>
        {askOpen && current && onAsk && <AskPanel item={current} onAsk={onAsk} onAskRestart={onAskRestart} onAskMount={onAskMount} onClose={() => setAskOpen(false)} />}
      </div>
    </div>
  );
}

function InboxRow({ item, decor, related, selected, onChoose }: { item: InboxItem; decor: DecorMaps; related: number; selected: boolean; onChoose: () => void }) {
  const unread = isInboxItemUnseen({ key: inboxItemKey(item), updatedAt: item.updatedAt });
  const status = inboxStatusLabel(item);
  const identifier = inboxItemIdentifier(item);
  const reason = (item.provider === "gitlab" || item.provider === "azuredevops") && typeof item.attentionReason === "string" ? attentionReasonLabel(item.attentionReason) : "";
  const issueOnly = inboxIssueOnlySource(item.provider);
  const sourceText = inboxSourceText(item);
  const relatedText = related > 0 ? `, ${related} related ${related === 1 ? "thread" : "threads"}` : "";
  const label = `${status} ${kindName(item).toLowerCase()} ${identifier}: ${item.title}${reason ? `, ${reason}` : ""}${unread ? ", new" : ""}${relatedText}`;
  const project = !issueOnly && item.projectPath ? item.projectPath : "";
  return (
    <li role="option" aria-selected={selected} aria-label={label} className={`inbox-row${selected ? " selected" : ""}`} onClick={onChoose} tabIndex={0} onKeyDown={(e) => e.key === "Enter" && onChoose()}>
      <div className="inbox-row-top">
        <SourceLogo provider={item.provider} size={12} />
        <StatusMarkIcon item={item} size={12} />
        <span className="inbox-row-kind">
          {kindName(item)} · {identifier}
          {reason && ` · ${reason}`}
        </span>
        {related > 0 && (
          <span className="inbox-row-related" title={`${related} related ${related === 1 ? "thread" : "threads"}`} aria-hidden>
            {related}
          </span>
        )}
        <span className="inbox-row-time">{relativeTimeText(item.updatedAt)}</span>
        {unread && <span className="inbox-unread-dot" aria-hidden />}
      </div>
      <div className="inbox-row-title">{item.title}</div>
      <div className="inbox-row-foot">
        {project && <ProjectMark path={project} decor={decor} />}
        <span>{sourceText}</span>
        {item.labels.slice(0, 2).map((l) => (
          <LabelChip key={l.name} label={l} />
        ))}
      </div>
    </li>
  );
}

interface TrackerFilterChoices {
  teams: { id: string; name: string }[];
  hiddenTeams: readonly string[];
  linearProjects: { id: string; name: string }[];
  jiraProjects: { id: string; name: string }[];
  hiddenJira: readonly string[];
}

const toggled = (list: readonly string[], id: string) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]);

function FilterMenu({ fromLeft, filters, source, projects, decor, onChange, active, trackers }: { fromLeft: boolean; filters: InboxFilters; source: InboxProvider; projects: readonly string[]; decor: DecorMaps; onChange: (f: InboxFilters) => void; active: boolean; trackers: TrackerFilterChoices }) {
  const issueOnly = inboxIssueOnlySource(source);
  const tick = (key: keyof InboxFilters["status"]) => onChange({ ...filters, status: { ...filters.status, [key]: !filters.status[key] } });
  const toggleKind = (kind: "issue" | "pr") =>
    onChange({ ...filters, hiddenKinds: filters.hiddenKinds.includes(kind) ? filters.hiddenKinds.filter((k) => k !== kind) : [...filters.hiddenKinds, kind] });
  const toggleProject = (path: string) =>
    onChange({ ...filters, hiddenProjects: filters.hiddenProjects.includes(path) ? filters.hiddenProjects.filter((p) => p !== path) : [...filters.hiddenProjects, path] });
  const check = (label: string, on: boolean, toggle: () => void) => (
    <button key={label} type="button" role="menuitemcheckbox" aria-checked={on} onClick={toggle}>
      {label}
    </button>
  );
  const statuses: [keyof InboxFilters["status"], string][] = issueOnly ? [["open", "Open"], ["closed", "Closed"]] : [["open", "Open"], ["draft", "Draft"], ["closed", "Closed"], ["merged", "Merged"]];
  const times: [InboxFilters["time"], string][] = [["all", "All time"], ["today", "Today"], ["7d", "Last 7 days"], ["30d", "Last 30 days"]];
  return (
    <div className={`inbox-menu inbox-filter-menu${fromLeft ? " inbox-menu-from-left" : ""}`} role="menu" aria-label="Filter inbox" title="Filter inbox">
      {check(source === "gitlab" || source === "azuredevops" ? "Needs attention" : "Assigned to me", filters.assignedToMe, () => onChange({ ...filters, assignedToMe: !filters.assignedToMe }))}
      <div className="inbox-menu-heading">Status</div>
      {statuses.map(([key, label]) => check(label, filters.status[key], () => tick(key)))}
      <div className="inbox-menu-heading">Time</div>
      {times.map(([key, label]) => (
        <button key={key} type="button" role="menuitemradio" aria-checked={filters.time === key} onClick={() => onChange({ ...filters, time: key })}>
          {label}
        </button>
      ))}
      {!issueOnly && (
        <>
          <div className="inbox-menu-heading">Type</div>
          {check("Issues", !filters.hiddenKinds.includes("issue"), () => toggleKind("issue"))}
          {check(source === "gitlab" ? "Merge requests" : "Pull requests", !filters.hiddenKinds.includes("pr"), () => toggleKind("pr"))}
        </>
      )}
      {source === "linear" && trackers.teams.length > 0 && (
        <>
          <div className="inbox-menu-heading">Teams</div>
          {trackers.teams.map((t) => check(t.name, !trackers.hiddenTeams.includes(t.id), () => linearSetHiddenTeamIds(toggled(trackers.hiddenTeams, t.id))))}
        </>
      )}
      {source === "linear" && trackers.linearProjects.length > 0 && (
        <>
          <div className="inbox-menu-heading">Projects</div>
          {trackers.linearProjects.map((p) => check(p.name, !filters.hiddenLinearProjects.includes(p.id), () => onChange({ ...filters, hiddenLinearProjects: toggled(filters.hiddenLinearProjects, p.id) })))}
        </>
      )}
      {source === "jira" && trackers.jiraProjects.length > 0 && (
        <>
          <div className="inbox-menu-heading">Projects</div>
          {trackers.jiraProjects.map((p) => check(p.name, !trackers.hiddenJira.includes(p.id), () => jiraSetHiddenProjectIds(toggled(trackers.hiddenJira, p.id))))}
        </>
      )}
      {!issueOnly && projects.length > 0 && !((source === "gitlab" || source === "azuredevops") && filters.assignedToMe) && (
        <>
          <div className="inbox-menu-heading">Projects</div>
          {inboxProjectLabels(projects).map((p) => (
            <button key={p.path} type="button" role="menuitemcheckbox" className="inbox-menu-project" title={p.title} aria-checked={!filters.hiddenProjects.includes(p.path)} onClick={() => toggleProject(p.path)}>
              <ProjectMark path={p.path} decor={decor} />
              {p.label}
            </button>
          ))}
        </>
      )}
      {active && (
        <button
          type="button"
          role="menuitem"
          className="inbox-clear"
          onClick={() => {
            onChange(defaultInboxFilters());
            if (source === "linear") linearSetHiddenTeamIds([]);
            if (source === "jira") jiraSetHiddenProjectIds([]);
          }}
        >
          Clear filters
        </button>
      )}
    </div>
  );
}
