// "Pull request details": the title and description of a pull request the
// helper could not finish, edited before it is created; "Try again" asks the
// helper once more and never overwrites what the user typed meanwhile.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { createPortal } from "react-dom";
import { ModalFrame } from "../../lib/modalFrame";
import { preparePullRequestContent, type PullRequestDetailsProps } from "../../git";

export const TITLE_LIMIT = 256;
export const EDITED_NOT_APPLIED = "A new description was generated, but you edited the fields, so it wasn't applied.";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function PullRequestDetailsDialog({ cwd, textHarness, draft, error: initialError, pushed, onCreate, onClose }: PullRequestDetailsProps) {
  const [title, setTitle] = useState(draft.title.slice(0, TITLE_LIMIT));
  const [body, setBody] = useState(draft.body);
  const [error, setError] = useState(initialError);
  const [regenerating, setRegenerating] = useState(false);
  const [creating, setCreating] = useState(false);
  const creatingNow = useRef(false);
  const controller = useRef<AbortController | null>(null);
  const fields = useRef({ title, body });
  fields.current = { title, body };
  const titleField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => titleField.current?.focus());
    return () => {
      cancelAnimationFrame(frame);
      controller.current?.abort();
    };
  }, []);

  const trimmed = title.trim();
  const canCreate = trimmed.length >= 1 && trimmed.length <= TITLE_LIMIT && !creating && !regenerating;

  async function tryAgain() {
    if (regenerating || creatingNow.current) return;
    const before = { ...fields.current };
    const mine = new AbortController();
    controller.current = mine;
    setRegenerating(true);
    try {
      const prepared = await preparePullRequestContent(cwd, textHarness, mine.signal);
      if (mine.signal.aborted) return;
      if (prepared.status === "ready") {
        if (fields.current.title === before.title && fields.current.body === before.body) {
          setTitle(prepared.content.title.slice(0, TITLE_LIMIT));
          setBody(prepared.content.body);
          setError("");
        } else setError(EDITED_NOT_APPLIED);
      } else if (prepared.status === "needs-review") setError(prepared.failure.message);
    } catch (e) {
      if (!mine.signal.aborted) setError(messageOf(e));
    } finally {
      if (controller.current === mine) controller.current = null;
      if (!mine.signal.aborted) setRegenerating(false);
    }
  }

  async function create(e: FormEvent) {
    e.preventDefault();
    if (!canCreate || creatingNow.current) return;
    creatingNow.current = true;
    setCreating(true);
    setError("");
    try {
      await onCreate({ title: trimmed, body, base: draft.base, head: draft.head });
      onClose();
    } catch (err) {
      setError(messageOf(err));
    } finally {
      creatingNow.current = false;
      setCreating(false);
    }
  }

  const close = () => {
    if (!creatingNow.current) onClose();
  };
  // Drawn over the whole window, outside the changes panel's clipped column.
  return createPortal(
    <ModalFrame labelledBy="pr-details-title" describedBy="pr-details-hint" className="pr-details-dialog" onClose={close} dataName="pr-details" closeButton={false}>
      <form onSubmit={(e) => void create(e)}>
        <h2 id="pr-details-title">Pull request details</h2>
        <div role="alert" className="pr-details-alert">
          {error && <p className="pr-details-error">{error}</p>}
          {pushed && <p className="pr-details-pushed">Your branch was pushed to origin/{draft.head}. No pull request was created.</p>}
        </div>
        <label>
          Title
          <input ref={titleField} aria-label="Title" value={title} maxLength={TITLE_LIMIT} disabled={creating} onChange={(e) => setTitle(e.target.value.slice(0, TITLE_LIMIT))} />
        </label>
        <label>
          Description
          <textarea aria-label="Description" rows={8} value={body} disabled={creating} onChange={(e) => setBody(e.target.value)} />
        </label>
        <p id="pr-details-hint" className="pr-details-hint">Draft from your commit messages. Edit it before creating the pull request.</p>
        <div className="pr-details-buttons">
          <button type="button" disabled={creating || regenerating} onClick={() => void tryAgain()}>
            {regenerating ? "Trying again…" : "Try again"}
          </button>
          <span className="pr-details-spacer" />
          <button type="button" disabled={creating} onClick={close}>
            Cancel
          </button>
          <button type="submit" disabled={!canCreate} aria-busy={creating || undefined}>
            Create pull request
          </button>
        </div>
      </form>
    </ModalFrame>,
    document.body,
  );
}
