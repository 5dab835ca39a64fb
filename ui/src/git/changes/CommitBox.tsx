// The changes panel's commit box (message field with the generate button, the
// commit button and its options menu), the remote actions bar under it, and
// the branch actions menu of the header.

import { useRef, useState } from "react";
import { ChevronDown, CloudUpload, ExternalLink, GitPullRequest, LoaderCircle, MoreHorizontal, RefreshCw } from "../../lib/icons";
import { CommitMessageField } from "../commitField";
import { primaryModText } from "../../lib/platform";
import { ContextMenu, type MenuEntry } from "../../files";
import type { GitPrStatus } from "../types";
import { remoteActionTexts, type ChangesPanelState, type ChangesPanelStore, type CommitFlags } from "./panel";

/** The point under a button where a menu of `width` opens, its right edge on the button's. */
function below(button: HTMLElement | null, width: number): { x: number; y: number } {
  const rect = button?.getBoundingClientRect();
  return rect ? { x: Math.max(4, rect.right - width), y: rect.bottom + 4 } : { x: 0, y: 0 };
}

interface BoxProps {
  store: ChangesPanelStore;
  state: ChangesPanelState;
  flags: CommitFlags;
}

/** What a commit box drives: the message, its generation and the commit itself. */
export interface CommitBoxStore {
  setMessage(message: string): void;
  commit(): unknown;
  generate(): unknown;
  cancelGenerate(): void;
}

export interface CommitBoxViewProps {
  store: CommitBoxStore;
  flags: CommitFlags;
  message: string;
  busy: string | null;
  placeholder: string;
  /** The commit button's text and whether it spins. */
  label: string;
  committing: boolean;
  /** The options menu opens only on a branch. */
  hasBranch: boolean;
  options: MenuEntry[];
  onOption(id: string): void;
}

/** A message field with its generate button, the commit button and its options menu. */
export function CommitBoxView({ store, flags, message, busy, placeholder, label, committing, hasBranch, options: items, onOption }: CommitBoxViewProps) {
  const [menu, setMenu] = useState(false);
  const options = useRef<HTMLButtonElement>(null);
  const generating = busy === "generate";
  return (
    <div className="changes-commit-box">
      <CommitMessageField
        message={message}
        placeholder={placeholder}
        disabled={!!busy && !generating}
        generating={generating}
        canGenerate={flags.canGenerate}
        onChange={(m) => store.setMessage(m)}
        onSubmit={() => flags.canCommit && void store.commit()}
        onGenerate={() => void store.generate()}
        onCancel={() => store.cancelGenerate()}
      />
      <div className="changes-commit-actions">
        <button type="button" className="changes-commit-button" disabled={!flags.canCommit} onClick={() => void store.commit()} data-commit-button>
          {committing && <LoaderCircle size={12} className="animate-spin" />}
          {label}
        </button>
        <button
          ref={options}
          type="button"
          className="changes-commit-options"
          title="Commit options"
          aria-label="Commit options"
          aria-haspopup="menu"
          aria-expanded={menu}
          disabled={!hasBranch || !!busy}
          onClick={() => setMenu((open) => !open)}
        >
          <ChevronDown size={12} />
        </button>
      </div>
      {menu && (
        <ContextMenu
          {...below(options.current, 240)}
          ariaLabel="Commit options"
          width={240}
          items={items}
          onPick={(id) => {
            setMenu(false);
            onOption(id);
          }}
          onClose={() => setMenu(false)}
        />
      )}
    </div>
  );
}

export function ChangesCommitBox({ store, state, flags }: BoxProps) {
  const amend = state.amendTarget !== null;
  return (
    <CommitBoxView
      store={store}
      flags={flags}
      message={state.message}
      busy={state.busy}
      placeholder={amend ? `Amend message (${primaryModText}↩ to amend)` : `Message (${primaryModText}↩ to commit)`}
      label={amend ? "Amend Commit" : "Commit"}
      committing={state.busy === "commit"}
      hasBranch={!!state.index?.branch}
      options={[
        { kind: "item", id: "push", label: "Commit & Push", disabled: !flags.canCommitPush },
        { kind: "item", id: "pr", label: "Commit, Push & Create PR", disabled: !flags.canCommitPushPr },
        { kind: "sep" },
        { kind: "item", id: "amend", label: "Amend Last Commit", checked: amend },
      ]}
      onOption={(id) => {
        if (id === "amend") void store.toggleAmend();
        else void store.commit(id === "pr" ? { push: true, createPr: true } : { push: true });
      }}
    />
  );
}

/** Publish or sync, create or view the pull request; drawn only with a remote and at least one button. */
export interface RemoteActionsProps {
  store: { sync(): unknown; createPr(): unknown; viewPr(): unknown };
  state: Pick<ChangesPanelState, "index" | "busy">;
  flags: CommitFlags;
  pr: GitPrStatus | null;
}

export function RemoteActionsBar({ store, state, flags, pr }: RemoteActionsProps) {
  const index = state.index;
  if (!flags.hasRemote || !index) return null;
  const texts = remoteActionTexts(index, pr);
  const showCreate = !flags.hasOpenPr && !flags.onDefault;
  if (!flags.canPublish && !flags.canSync && !showCreate && !flags.hasOpenPr) return null;
  const syncing = state.busy === "sync";
  return (
    <div className="changes-remote-actions" role="toolbar" aria-label="Remote actions">
      {flags.canPublish ? (
        <button type="button" title={texts.publishHint} disabled={!!state.busy} onClick={() => void store.sync()}>
          {syncing ? <LoaderCircle size={12} className="animate-spin" /> : <CloudUpload size={12} />}
          Publish Branch
        </button>
      ) : (
        flags.canSync && (
          <button type="button" title={syncing ? "Synchronizing Changes..." : texts.syncHint} disabled={!!state.busy} onClick={() => void store.sync()}>
            <RefreshCw size={12} className={syncing ? "animate-spin" : undefined} />
            Sync Changes
            {index.behind > 0 && <span className="changes-remote-count">↓{index.behind}</span>}
            {index.ahead > 0 && <span className="changes-remote-count">↑{index.ahead}</span>}
          </button>
        )
      )}
      {showCreate && (
        <button type="button" title={texts.createPrHint} disabled={!flags.canCreatePr || !!state.busy} onClick={() => void store.createPr()}>
          {state.busy === "pr" ? <LoaderCircle size={12} className="animate-spin" /> : <GitPullRequest size={12} />}
          Create PR
        </button>
      )}
      {flags.hasOpenPr && (
        <button type="button" title={texts.viewPrHint} disabled={!flags.canViewPr || !!state.busy} onClick={() => void store.viewPr()}>
          <ExternalLink size={12} />
          {texts.viewPrLabel}
        </button>
      )}
    </div>
  );
}

/** The header's "Branch actions" button and its menu (Pull). */
export function BranchActionsMenu({ store, state, flags }: BoxProps) {
  const [menu, setMenu] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const pulling = state.busy === "pull";
  return (
    <>
      <button ref={button} type="button" className="changes-branch-actions" title="Branch actions" aria-label="Branch actions" aria-haspopup="menu" disabled={!!state.busy} onClick={() => setMenu((open) => !open)}>
        {pulling ? <LoaderCircle size={12} className="animate-spin" /> : <MoreHorizontal size={12} />}
      </button>
      {menu && (
        <ContextMenu
          {...below(button.current, 240)}
          ariaLabel="Branch actions"
          width={240}
          items={[
            {
              kind: "item",
              id: "pull",
              label: pulling ? "Pulling…" : "Pull",
              disabled: !!state.busy || !flags.canPull,
              description: flags.canPull ? undefined : "This branch needs a remote and upstream before it can pull",
            },
          ]}
          onPick={() => {
            setMenu(false);
            void store.pull();
          }}
          onClose={() => setMenu(false)}
        />
      )}
    </>
  );
}
