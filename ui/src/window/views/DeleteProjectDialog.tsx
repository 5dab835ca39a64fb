// Deleting a project: the question names the project, says what goes and what
// stays, counts its saved conversations once they are known, and shows the
// folder the way the sidebar does.

import { useEffect, useRef, useState } from "react";
import { askInPage } from "../../lib/askInPage";
import { tildePath } from "../../lib/paths";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";

export const DELETE_PROJECT_TEXT =
  "All conversations for this project will be deleted. It also leaves the sidebar. The folder on disk stays put, and opening it again brings the project back empty.";

export const savedConversationsLine = (n: number): string | null =>
  n <= 0 ? null : n === 1 ? "1 saved conversation will be removed." : `${n} saved conversations will be removed.`;

export interface DeleteProjectDialogProps {
  name: string;
  path: string;
  /** The number of saved conversations; 0 shows no line. */
  count: Promise<number>;
  onAnswer(confirmed: boolean): void;
}

export function DeleteProjectDialog({ name, path, count, onAnswer }: DeleteProjectDialogProps) {
  const [saved, setSaved] = useState(0);
  const cancel = useRef<HTMLButtonElement>(null);
  const answer = useRef(onAnswer);
  answer.current = onAnswer;
  useEffect(() => {
    let live = true;
    count.then((n) => live && setSaved(n), () => undefined);
    return () => {
      live = false;
    };
  }, [count]);
  useEffect(() => {
    cancel.current?.focus();
  }, []);
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => answer.current(false));
  const line = savedConversationsLine(saved);
  return (
    <div ref={backdrop} className="delete-project-backdrop" data-delete-project onPointerDown={(e) => e.target === e.currentTarget && onAnswer(false)}>
      <div role="dialog" aria-modal="true" aria-label={`Delete ${name}`} className="delete-project-dialog">
        <h2>Delete “{name}”?</h2>
        <p>{DELETE_PROJECT_TEXT}</p>
        {line && <p data-delete-project-count>{line}</p>}
        <code className="delete-project-path">{tildePath(path)}</code>
        <div className="delete-project-actions">
          <button type="button" ref={cancel} onClick={() => onAnswer(false)}>
            Cancel
          </button>
          <button type="button" className="delete-project-confirm" data-confirm-delete-project onClick={() => onAnswer(true)}>
            Delete
          </button>
        </div>
      </div>
    </div>
  );
}

/** Shows the dialog over the window and resolves with the answer. */
export const askDeleteProject = (name: string, path: string, count: Promise<number>): Promise<boolean> =>
  askInPage<boolean>((answer) => <DeleteProjectDialog name={name} path={path} count={count} onAnswer={answer} />);
