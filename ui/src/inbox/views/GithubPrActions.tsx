// The merge, draft, close and reopen control of a GitHub pull request: a
// split merge button with its method menu and the state buttons, each asking
// first in a confirmation anchored to it that runs the action, stays while it
// runs and keeps the refusal's message.

import { useRef, useState } from "react";
import { runGithubPrAction } from "../../github";
import { ChevronDown } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import type { InboxItem } from "../aggregate";
import { MERGE_QUEUED_TEXT } from "../detail";

export type PrAction = "merge" | "squash" | "rebase" | "draft" | "ready" | "close" | "reopen";
export type MergeMethod = "merge" | "squash" | "rebase";

export const MERGE_METHODS: readonly { id: MergeMethod; label: string; description: string }[] = [
  { id: "merge", label: "Create a merge commit", description: "Add every commit to the base branch." },
  { id: "squash", label: "Squash and merge", description: "Combine the commits into one." },
  { id: "rebase", label: "Rebase and merge", description: "Add the commits without a merge commit." },
];

export interface PrConfirmation {
  title: string;
  detail: string;
  confirm: string;
  progress: string;
}

const quoted = (name: string) => `\u201c${name}\u201d`;

/** What the confirmation of an action says; branch names in curly quotes, else "this branch" and "the base branch". */
export function prActionConfirmation(action: PrAction, baseRef: string, headRef: string): PrConfirmation {
  const head = headRef.trim() ? quoted(headRef.trim()) : "this branch";
  const base = baseRef.trim() ? quoted(baseRef.trim()) : "the base branch";
  switch (action) {
    case "merge":
      return { title: "Merge this pull request?", detail: `Every commit from ${head} will be added to ${base} with a merge commit.`, confirm: "Merge pull request", progress: "Merging…" };
    case "squash":
      return { title: "Squash and merge?", detail: `The commits from ${head} will be combined into one commit on ${base}.`, confirm: "Squash and merge", progress: "Merging…" };
    case "rebase":
      return { title: "Rebase and merge?", detail: `The commits from ${head} will be rebased individually onto ${base}.`, confirm: "Rebase and merge", progress: "Merging…" };
    case "draft":
      return { title: "Convert to draft?", detail: "Reviewers will see that this pull request is not ready to merge.", confirm: "Convert to draft", progress: "Converting…" };
    case "ready":
      return { title: "Mark as ready for review?", detail: "Reviewers will see that this pull request is ready for feedback.", confirm: "Ready for review", progress: "Updating…" };
    case "close":
      return { title: "Close this pull request?", detail: "The pull request will close without merging. You can reopen it later.", confirm: "Close pull request", progress: "Closing…" };
    case "reopen":
      return { title: "Reopen this pull request?", detail: "The pull request will return to the open state.", confirm: "Reopen pull request", progress: "Reopening…" };
  }
}

/** The buttons a pull request offers in its state: none once merged. */
export function prActionButtons(item: Pick<InboxItem, "state" | "draft">): ("merge" | "draft" | "ready" | "close" | "reopen")[] {
  const state = String(item.state ?? "").trim().toLowerCase();
  if (state === "merged") return [];
  if (state === "closed") return ["reopen"];
  return item.draft ? ["ready", "close"] : ["merge", "draft", "close"];
}

const BUTTON_LABELS = { draft: "Convert to draft", ready: "Ready for review", close: "Close pull request", reopen: "Reopen pull request" } as const;

export interface GithubPrActionsProps {
  item: InboxItem;
  baseRef: string;
  headRef: string;
  onChange(item: InboxItem): void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function GithubPrActions({ item, baseRef, headRef, onChange }: GithubPrActionsProps) {
  const [method, setMethod] = useState<MergeMethod>("merge");
  const [menu, setMenu] = useState(false);
  const [asking, setAsking] = useState<{ action: PrAction; anchor: HTMLElement } | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const split = useRef<HTMLSpanElement>(null);
  const buttons = prActionButtons(item);
  if (buttons.length === 0) return null;

  const ask = (action: PrAction, anchor: HTMLElement) => {
    setMenu(false);
    setError(null);
    setAsking({ action, anchor });
  };
  const dismiss = () => {
    if (running) return;
    setAsking(null);
    setError(null);
  };
  const run = async (action: PrAction) => {
    setRunning(true);
    setError(null);
    setNote(null);
    try {
      const updated = await runGithubPrAction(item.projectPath, item.repo, item.number, action);
      const next: InboxItem = { ...item, ...updated, provider: "github", projectPath: item.projectPath };
      setAsking(null);
      if ((action === "merge" || action === "squash" || action === "rebase") && String(updated.state ?? "").trim().toLowerCase() !== "merged") setNote(MERGE_QUEUED_TEXT);
      onChange(next);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setRunning(false);
    }
  };
  const methodLabel = method === "merge" ? "Merge pull request" : MERGE_METHODS.find((m) => m.id === method)!.label;
  const confirmation = asking ? prActionConfirmation(asking.action, baseRef, headRef) : null;
  return (
    <div className="inbox-pr-actions" role="group" aria-label="Pull request actions">
      {buttons.map((b) =>
        b === "merge" ? (
          <span key={b} className="inbox-split-button" ref={split}>
            <button type="button" className="inbox-split-main" disabled={running} onClick={(e) => ask(method, e.currentTarget)}>
              {methodLabel}
            </button>
            <button type="button" className="inbox-split-side" aria-label="Merge options" title="Merge options" aria-haspopup="menu" aria-expanded={menu} disabled={running} onClick={() => setMenu((o) => !o)}>
              <ChevronDown size={12} aria-hidden />
            </button>
          </span>
        ) : (
          <button key={b} type="button" disabled={running} onClick={(e) => ask(b, e.currentTarget)}>
            {BUTTON_LABELS[b]}
          </button>
        ),
      )}
      {note && (
        <span className="inbox-detail-note" role="status">
          {note}
        </span>
      )}
      {menu && (
        <Popover anchor={split} side="bottom" align="start" width={260} onDismiss={() => setMenu(false)} role="menu" aria-label="Merge method" className="inbox-popover inbox-merge-menu">
          <div className="inbox-menu-heading">Merge method</div>
          {MERGE_METHODS.map((m) => (
            <button
              key={m.id}
              type="button"
              role="menuitemradio"
              aria-checked={m.id === method}
              onClick={() => {
                setMethod(m.id);
                setMenu(false);
              }}
            >
              <span className="inbox-merge-method">{m.label}</span>
              <span className="inbox-merge-method-text">{m.description}</span>
            </button>
          ))}
        </Popover>
      )}
      {asking && confirmation && (
        <Popover anchor={asking.anchor} side="bottom" align="start" width={320} onDismiss={dismiss} dismissOnEscape={!running} role="dialog" aria-label={confirmation.title} className="inbox-popover inbox-confirm">
          <h3 className="inbox-confirm-title">{confirmation.title}</h3>
          <p className="inbox-confirm-detail">{confirmation.detail}</p>
          {error && (
            <p className="inbox-detail-error" role="alert">
              {error}
            </p>
          )}
          <div className="inbox-confirm-buttons">
            <button type="button" disabled={running} onClick={dismiss}>
              Cancel
            </button>
            <button type="button" className="inbox-confirm-go" disabled={running} onClick={() => void run(asking.action)}>
              {running ? confirmation.progress : confirmation.confirm}
            </button>
          </div>
        </Popover>
      )}
    </div>
  );
}
