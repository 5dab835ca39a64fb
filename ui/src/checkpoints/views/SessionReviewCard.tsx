// The card under a chat's latest turn: the files the turn changed, with
// Undo, Keep, Commit and Review.

import { useEffect, useRef, useState } from "react";
import { notifyGitChanged, type CheckpointFile, keepCheckpoint, undoCheckpoint } from "../../git";
import { FileIcon } from "../../files";
import { FileDiff } from "../../lib/icons";
import { useSessionReview } from "../useSessionReview";

export interface ReviewTarget {
  sessionId: string;
  cwd: string;
}

export interface SessionReviewCardProps {
  sessionId: string;
  cwd: string;
  enabled?: boolean;
  busy?: boolean;
  undoLocked?: boolean;
  editedPaths?: readonly string[];
  onOpenDiff(path: string | undefined, target: ReviewTarget): void;
  onCommit?(target: ReviewTarget): void;
}

export const SHOWN_ROWS = 3;
export const UNDO_TITLE = "Undo the recorded changes";
export const UNDO_LOCKED_TITLE = "Undo is unavailable while another session is running in this project";
export const UNDO_UNSAFE_TITLE = "Undo is unavailable because the workspace was shared, the branch moved, or a recorded file changed afterward";

/** Counts as the front end writes them: thousands separated, no fractions. */
export const formatCount = (n: number): string => Math.round(n).toLocaleString("en-US", { maximumFractionDigits: 0 });

const plural = (n: number, word: string) => `${word}${n === 1 ? "" : "s"}`;
const baseName = (p: string) => p.slice(p.lastIndexOf("/") + 1);

export function SessionReviewCard(props: SessionReviewCardProps) {
  const { sessionId, cwd, enabled = true, busy = false, undoLocked = false } = props;
  const review = useSessionReview(sessionId, cwd, enabled, busy, props.editedPaths);
  const [action, setAction] = useState<"undo" | "keep" | null>(null);
  const acting = useRef(false);
  const [expanded, setExpanded] = useState(false);
  const files = review.files;
  useEffect(() => {
    if (files.length <= SHOWN_ROWS) setExpanded(false);
  }, [files.length]);

  if (busy || !enabled) return null;
  if (review.error !== null)
    return (
      <div className="session-review-card session-review-error" role="alert" data-session-review="error">
        <div className="font-medium">Couldn’t record changes</div>
        <div className="opacity-70">{review.error}</div>
      </div>
    );
  if (!files.length) return null;

  const target = { sessionId, cwd };
  const run = async (kind: "undo" | "keep") => {
    if (acting.current) return;
    acting.current = true;
    setAction(kind);
    try {
      const answer = kind === "undo" ? await undoCheckpoint(sessionId, cwd) : await keepCheckpoint(sessionId, cwd);
      notifyGitChanged();
      review.setFiles(Array.isArray(answer?.files) ? answer.files : []);
    } catch {
      void review.load();
    } finally {
      acting.current = false;
      setAction(null);
    }
  };
  const additions = files.reduce((n, f) => n + (f.additions || 0), 0);
  const deletions = files.reduce((n, f) => n + (f.deletions || 0), 0);
  const undoable = !undoLocked && files.every((f) => f.undoable);
  const undoTitle = undoLocked ? UNDO_LOCKED_TITLE : undoable ? UNDO_TITLE : UNDO_UNSAFE_TITLE;
  const hidden = files.length - SHOWN_ROWS;
  const rows = expanded ? files : files.slice(0, SHOWN_ROWS);
  return (
    <div className="session-review-card" data-session-review={sessionId}>
      <div className="session-review-header">
        <FileDiff size={14} className="opacity-70" />
        <span title="Workspace changes recorded during the latest turn" data-review-count>
          Changed {files.length} {plural(files.length, "file")}
        </span>
        <span className="diff-add">+{formatCount(additions)}</span>
        <span className="diff-del">-{formatCount(deletions)}</span>
        <span className="flex-1" />
        <button type="button" className="session-review-button" disabled={!undoable || action !== null} title={undoTitle} onClick={() => void run("undo")}>
          Undo
        </button>
        <button type="button" className="session-review-button" disabled={action !== null} title="Keep the recorded changes and dismiss this card" onClick={() => void run("keep")}>
          Keep
        </button>
        {props.onCommit && (
          <button type="button" className="session-review-button" title="Commit these changes" onClick={() => props.onCommit!(target)}>
            Commit
          </button>
        )}
        <button type="button" className="session-review-button session-review-primary" title="Review changes" onClick={() => props.onOpenDiff(undefined, target)}>
          Review
        </button>
      </div>
      <ul className={expanded ? "session-review-list session-review-list-open" : "session-review-list"}>
        {rows.map((f) => (
          <ReviewRow key={f.path} file={f} onOpen={() => props.onOpenDiff(f.path, target)} />
        ))}
      </ul>
      {hidden > 0 && (
        <button type="button" className="session-review-toggle" onClick={() => setExpanded((x) => !x)}>
          {expanded ? "Show fewer files" : `Show ${hidden} more ${plural(hidden, "file")}`}
        </button>
      )}
    </div>
  );
}

function ReviewRow({ file, onOpen }: { file: CheckpointFile; onOpen(): void }) {
  return (
    <li>
      <button type="button" className="session-review-row" title={file.relative} onClick={onOpen}>
        <FileIcon name={baseName(file.relative || file.path)} size={14} />
        <span className="session-review-path">{file.relative}</span>
        {file.exact ? (
          <>
            <span className="diff-add">+{formatCount(file.additions)}</span>
            <span className="diff-del">-{formatCount(file.deletions)}</span>
          </>
        ) : (
          <span className="opacity-60">Shared file</span>
        )}
      </button>
    </li>
  );
}
