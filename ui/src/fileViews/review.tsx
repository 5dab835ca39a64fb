// Review mode of the file editor: the file against its git base in the change
// gutter, a header with the counts and the change position, and staging from
// the gutter in the file's own line ending.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { EditorView } from "@codemirror/view";
import { type GitGutterComment, gitChangeGutter, gitDiffFiles, gitFileDiff, gitGutterCounts, gitHunkPositions, gitStageContents, nearestGitHunk, notifyGitChanged, scrollToGitHunk, setGitBaseline, subscribeGitChanged } from "../git";
import { isPathWithin, relativePath } from "../lib/paths";
import { toLf, withEnding, type FileLineEnding } from "./text";

export const CANT_STAGE = "Can't stage this file";
export const ONLY_UNSTAGED = "Only unstaged changes can be staged";

export interface ReviewBase {
  relative: string | null;
  side: "staged" | "unstaged" | null;
  lineEndingOnly: boolean;
  additions: number;
  deletions: number;
  position: number;
  total: number;
  error: string | null;
  stage(contents: string): Promise<void>;
  step(by: 1 | -1): void;
}

/** The relative path of a file inside a project folder, or null when it has no git base. */
export function reviewRelative(path: string, cwd: string | null): string | null {
  if (!cwd || cwd === "~" || !isPathWithin(path, cwd)) return null;
  const rel = relativePath(path, cwd);
  return rel && rel !== path ? rel : null;
}

export function useReviewBase(path: string | null, cwd: string | null, view: RefObject<EditorView | null>, endingOf: () => FileLineEnding): ReviewBase {
  const relative = path ? reviewRelative(path, cwd) : null;
  const [state, setState] = useState({ side: null as ReviewBase["side"], lineEndingOnly: false, error: null as string | null, additions: 0, deletions: 0, position: 0, total: 0 });
  const side = useRef<ReviewBase["side"]>(null);

  const measure = useCallback(() => {
    const v = view.current;
    if (!v) return;
    const counts = gitGutterCounts(v.state);
    const hunks = gitHunkPositions(v.state);
    const near = hunks.length ? nearestGitHunk(v) : -1;
    setState((s) => ({ ...s, additions: counts.additions, deletions: counts.deletions, total: hunks.length, position: hunks.length ? near + 1 : 0 }));
  }, [view]);

  const refresh = useCallback(async () => {
    if (!path || !cwd || !relative) return;
    try {
      const list = await gitDiffFiles(cwd);
      const entries = list.files.filter((f) => f.relative === relative || f.path === relative);
      const staged = entries.some((f) => f.staged) && !entries.some((f) => f.unstaged);
      const which = staged ? "staged" : "unstaged";
      const answer = await gitFileDiff(cwd, relative, which);
      side.current = which;
      const base = answer.binary || answer.tooLarge ? null : toLf(answer.original);
      const lineEndingOnly = !!base && base === toLf(answer.current) && answer.original !== answer.current;
      view.current?.dispatch({ effects: setGitBaseline.of(base) });
      setState((s) => ({ ...s, side: which, lineEndingOnly, error: null }));
      measure();
    } catch (error) {
      setState((s) => ({ ...s, error: error instanceof Error ? error.message : String(error) }));
    }
  }, [path, cwd, relative, view, measure]);

  useEffect(() => {
    if (!path) return;
    void refresh();
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    const stop = subscribeGitChanged(onFocus);
    const timer = setInterval(measure, 500);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
      stop();
      clearInterval(timer);
    };
  }, [path, refresh, measure]);

  // A refusal or a failed stage shows in the header (the gutter's bar only closes) and keeps the base.
  const stage = useCallback(
    async (contents: string) => {
      try {
        if (!cwd || !relative) throw new Error(CANT_STAGE);
        if (side.current === "staged") throw new Error(ONLY_UNSTAGED);
        await gitStageContents(cwd, relative, withEnding(toLf(contents), endingOf()));
      } catch (error) {
        setState((s) => ({ ...s, error: error instanceof Error ? error.message : String(error) }));
        throw error;
      }
      setState((s) => ({ ...s, error: null }));
      notifyGitChanged();
    },
    [cwd, relative, endingOf],
  );

  const step = useCallback(
    (by: 1 | -1) => {
      const v = view.current;
      if (!v) return;
      const hunks = gitHunkPositions(v.state);
      if (!hunks.length) return;
      const next = (nearestGitHunk(v) + by + hunks.length) % hunks.length;
      scrollToGitHunk(v, next);
      measure();
    },
    [view, measure],
  );

  return { relative, ...state, stage, step };
}

export const reviewExtensions = (stage: (contents: string) => Promise<void>, comment: (target: GitGutterComment) => void) => gitChangeGutter({ onStage: stage, onComment: comment });

export function ReviewHeader({ review }: { review: ReviewBase }) {
  return (
    <div className="file-review-header" data-file-review>
      <span className="file-review-add">+{review.additions}</span>
      <span className="file-review-del">-{review.deletions}</span>
      {review.lineEndingOnly && review.side && (
        <span className="file-review-note">{review.side === "staged" ? "Staged" : "Unstaged"} line-ending changes. Line breaks are normalized in this view.</span>
      )}
      {review.error && <span className="file-review-note" role="alert">{review.error}</span>}
      <span className="file-review-spacer" />
      <button type="button" className="file-card-button" aria-label="Previous change" title="Previous change" onClick={() => review.step(-1)}>
        ↑
      </button>
      <span className="file-review-position">
        {review.position}/{review.total}
      </span>
      <button type="button" className="file-card-button" aria-label="Next change" title="Next change" onClick={() => review.step(1)}>
        ↓
      </button>
    </div>
  );
}
