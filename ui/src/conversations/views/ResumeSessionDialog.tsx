// The "Resume session" dialog: find a Claude Code or Codex conversation of
// this computer by provider, account, words and project, or paste its id or
// resume command, and continue it in a chat.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { ModalFrame } from "../../lib/modalFrame";
import { projectName } from "../../lib/paths";
import type { NativeProvider, ProviderConversation } from "../../providerSessions";
import { createConversationListStore, pageReader, type PageReader } from "../listStore";
import { RESUME_INPUT_MAX } from "../resumeInput";
import { CHOOSE_CLAUDE_ACCOUNT, CHOOSE_PROVIDER, OTHER_ACCOUNT_ROW, type ConversationActions } from "../resume";
import { otherAccounts, type AccountEntry } from "../otherAccount";
import { ConversationList } from "./ConversationList";
import "../conversations.css";

export interface ResumeSessionDialogProps {
  /** The providers offered, in order. */
  providers: readonly NativeProvider[];
  accountsOf(provider: NativeProvider): readonly AccountEntry[];
  recentProjects: readonly string[];
  actions: ConversationActions;
  /** The reader of a search; the listing commands by default. */
  readerFor?(search: { query: string; projectCwd: string }): PageReader;
  /** The session open in the workspace: its row shows as active. */
  activeSessionId?: string;
  /** The Remote Control badge of a Claude row's chat. */
  badgeOf?(row: ProviderConversation): string | undefined;
  onClose(): void;
}

interface Search {
  provider: NativeProvider;
  account: string;
  query: string;
  project: string;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const PLACEHOLDER: Record<NativeProvider, string> = { claude: "claude --resume <session-id>", codex: "codex resume <session-id>" };
const SWITCH_LABEL: Record<NativeProvider, string> = { claude: "Claude Code", codex: "Codex" };

export function ResumeSessionDialog(p: ResumeSessionDialogProps) {
  const [provider, setProvider] = useState<NativeProvider>(p.providers[0] ?? "claude");
  const accounts = p.accountsOf(provider);
  const [account, setAccount] = useState("default");
  const [query, setQuery] = useState("");
  const [project, setProject] = useState("");
  const [pasted, setPasted] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [openingKey, setOpeningKey] = useState<string | null>(null);
  const [submitted, setSubmitted] = useState<Search>({ provider, account, query: "", project: "" });
  const [includeArchived, setIncludeArchived] = useState(false);

  // A chosen account that disappeared gives way to the first one.
  const accountIds = accounts.map((a) => a.id);
  useEffect(() => {
    if (!accountIds.includes(account)) setAccount(accountIds[0] ?? "default");
  }, [accountIds.join("\n"), account]);

  const submit = (next: Partial<Search> = {}) => {
    if (busy) return;
    const s: Search = { provider, account, query: query.trim(), project, ...next };
    if (!p.providers.includes(s.provider) || !p.accountsOf(s.provider).some((a) => a.id === s.account)) {
      setError(CHOOSE_PROVIDER);
      return;
    }
    setError(null);
    if (s.provider !== submitted.provider || s.account !== submitted.account || s.query !== submitted.query || s.project !== submitted.project) setSubmitted(s);
  };

  const store = useMemo(() => {
    const readPage = (p.readerFor ?? ((search) => pageReader(search)))({ query: submitted.query, projectCwd: submitted.project });
    const accountLabel = (id: string) => p.accountsOf(submitted.provider).find((a) => a.id === id)?.label;
    return createConversationListStore({ accountsOf: () => [submitted.account], readPage, labelOf: (_p, id) => accountLabel(id) });
    // A new search is a new store; the account list is read when it refreshes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [submitted]);
  useEffect(() => {
    store.setIncludeArchived(includeArchived);
    store.setProviders([submitted.provider]);
    return () => store.setProviders([]);
  }, [store]);
  const snapshot = useSyncExternalStore(store.subscribe, () => store.snapshot(submitted.provider));
  const listShown = submitted.provider === provider && submitted.account === account;

  const run = async (key: string | null, action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setOpeningKey(key);
    setError(null);
    try {
      await action();
      p.onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
      setOpeningKey(null);
    }
  };

  const rowAvailable = (row: ProviderConversation) =>
    row.provider === provider && (row.providerAccountId || "default") === account && p.providers.includes(row.provider) && accountIds.includes(row.providerAccountId || "default");

  const open = (row: ProviderConversation) => {
    if (busy) return;
    if (!rowAvailable(row)) {
      setError(OTHER_ACCOUNT_ROW);
      return;
    }
    void run(row.key, () => p.actions.open(row));
  };

  const resumeOn = (row: ProviderConversation, target: AccountEntry) => {
    if (busy) return;
    if (!p.providers.includes("claude") || !p.accountsOf("claude").some((a) => a.id === target.id)) {
      setError(CHOOSE_CLAUDE_ACCOUNT);
      return;
    }
    void run(row.key, () => p.actions.resumeOn(row, target));
  };

  const archive = async (row: ProviderConversation, archived: boolean) => {
    if (busy) return;
    const undo = store.setArchivedLocally(row.key, archived);
    try {
      await p.actions.setArchived(row, archived);
      void store.refresh(submitted.provider, true);
    } catch (e) {
      if (undo) store.restoreRow(undo.provider, undo.row);
      setError(errorText(e));
    }
  };

  const resumePasted = () => {
    if (busy || !pasted.trim() || !p.providers.length) return;
    void run(null, async () => {
      const row = await p.actions.resolvePasted(pasted, provider, account, p.providers, accountIds);
      await p.actions.open(row);
    });
  };

  const close = () => {
    if (!busy) p.onClose();
  };

  return (
    <ModalFrame labelledBy="resume-session-title" describedBy="resume-session-description" className="resume-dialog" onClose={close} dataName="resume-session">
      <h1 id="resume-session-title">Resume session</h1>
      <p id="resume-session-description" className="resume-dialog-description">
        Continue a Claude Code or Codex conversation from this computer.
      </p>
      <div className="resume-dialog-controls">
        {p.providers.length > 1 && (
          <div className="resume-dialog-switch" role="group" aria-label="Provider">
            {p.providers.map((id) => (
              <button
                key={id}
                type="button"
                aria-pressed={id === provider}
                disabled={busy}
                onClick={() => {
                  if (id === provider) return;
                  setProvider(id);
                  setAccount("default");
                  submit({ provider: id, account: "default" });
                }}
              >
                {SWITCH_LABEL[id]}
              </button>
            ))}
          </div>
        )}
        {accounts.length > 1 && (
          <label>
            Account
            <select
              aria-label="Account"
              value={account}
              disabled={busy}
              onChange={(e) => {
                setAccount(e.target.value);
                submit({ account: e.target.value });
              }}
            >
              {accounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.label}
                </option>
              ))}
            </select>
          </label>
        )}
        <input
          className="resume-dialog-search"
          type="search"
          aria-label="Search conversations"
          placeholder="Search by name, message, folder or ID"
          value={query}
          disabled={busy}
          onChange={(e) => {
            setQuery(e.target.value);
            if (!e.target.value.trim()) submit({ query: "" });
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") submit();
          }}
        />
        <select
          aria-label="Project"
          value={project}
          disabled={busy}
          onChange={(e) => {
            setProject(e.target.value);
            submit({ project: e.target.value });
          }}
        >
          <option value="">All projects</option>
          {p.recentProjects.map((path) => (
            <option key={path} value={path} title={path}>
              {projectName(path)}
            </option>
          ))}
        </select>
      </div>
      <div className="resume-dialog-list">
        {listShown && (
          <ConversationList
            provider={submitted.provider}
            snapshot={snapshot}
            includeArchived={includeArchived}
            onIncludeArchived={(flag) => {
              setIncludeArchived(flag);
              store.setIncludeArchived(flag);
            }}
            onRefresh={() => void store.refresh(submitted.provider)}
            onLoadMore={() => void store.loadMore(submitted.provider)}
            onOpen={open}
            onArchive={(row, flag) => void archive(row, flag)}
            resumeTargets={(row) => otherAccounts(p.accountsOf("claude"), row.providerAccountId || "default")}
            onResumeOn={resumeOn}
            openingKey={openingKey}
            activeSessionId={p.activeSessionId}
            badgeOf={p.badgeOf}
            inert={busy}
          />
        )}
      </div>
      <details className="resume-dialog-paste">
        <summary>Paste a session ID instead</summary>
        <div className="resume-dialog-paste-row">
          <input
            aria-label="Session ID or resume command"
            maxLength={RESUME_INPUT_MAX}
            placeholder={PLACEHOLDER[provider]}
            value={pasted}
            onChange={(e) => setPasted(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") resumePasted();
            }}
          />
          <button type="button" className="resume-dialog-button" disabled={busy || !pasted.trim() || !p.providers.length} onClick={resumePasted}>
            {busy ? "Resuming…" : "Resume"}
          </button>
        </div>
      </details>
      <p className="resume-dialog-note">Must be on this computer. Close it in the other app first.</p>
      {error && (
        <p className="resume-dialog-error" role="alert">
          {error}
        </p>
      )}
    </ModalFrame>
  );
}
