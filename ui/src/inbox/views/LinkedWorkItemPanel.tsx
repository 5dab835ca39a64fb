// A chat's linked GitHub issue or pull request beside the workspace: the
// item's detail in its narrow form, shown at once from the cache and read
// again; a failed read offers the item on GitHub. Escape closes it. In a
// wide window it takes its room beside the content (the views drawn over
// the workspace end where it starts); in a narrow one it covers the right side.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { getGithubWorkItem, peekGithubWorkItem } from "../../github";
import { X } from "../../lib/icons";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { openUrl } from "../../lib/drag";
import { toInboxItem, type InboxItem } from "../aggregate";
import { InboxDetail } from "./InboxDetail";
import { PaneResizeHandle, usePaneWidth } from "./PaneResizeHandle";
import "../inbox.css";
import "../linkedActivity.css";

export interface LinkedWorkItemPanelProps {
  /** The chat's linked item. */
  target: { kind: string; repo: string; number: number; url: string };
  /** The chat's folder: where the item is read and whose project it belongs to. */
  cwd: string;
  visible?: boolean;
  /** Opens a chat (a repair's conversation). */
  onOpenSession?: (id: string) => void;
  onClose(): void;
}

/** The custom property naming the docked panel's width on its container. */
const PANEL_ROOM = "--linked-panel-room";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function LinkedWorkItemPanel({ target, cwd, visible = true, onOpenSession, onClose }: LinkedWorkItemPanelProps) {
  const cachedItem = () => {
    const row = peekGithubWorkItem(target.repo, target.kind, target.number);
    return row ? toInboxItem("github", row, cwd, target.repo) : null;
  };
  const [item, setItem] = useState<InboxItem | null>(cachedItem);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setItem(cachedItem());
    setError(null);
    getGithubWorkItem(cwd, target.repo, target.kind, target.number).then(
      (row) => live && setItem(toInboxItem("github", row, cwd, target.repo)),
      (e) => live && setError(messageOf(e)),
    );
    return () => {
      live = false;
    };
  }, [target.repo, target.kind, target.number, cwd]); // eslint-disable-line react-hooks/exhaustive-deps

  const kindName = (target.kind === "pr" ? "Pull request" : "Issue").toLowerCase();
  const width = usePaneWidth("linked");
  const box = useRef<HTMLElement>(null);
  useEscapeLayer(box, () => onClose(), { enabled: visible });
  // The room it takes, told to the container so that what is drawn over the workspace leaves it free.
  useLayoutEffect(() => {
    const host = box.current?.parentElement;
    if (!host) return;
    host.style.setProperty(PANEL_ROOM, `${width.width}px`);
    return () => void host.style.removeProperty(PANEL_ROOM);
  }, [visible, width.width]);
  if (!visible) return null;
  return (
    <aside ref={box} className="linked-work-item-panel" aria-label={`Linked ${kindName} #${target.number}`} style={{ ["--linked-panel-width" as string]: `${width.width}px` }}>
      <PaneResizeHandle pane="linked" label={`Resize linked ${kindName} panel`} width={width.width} grow={-1} paint={width.paint} className="inbox-resize-handle-start" />
      <button type="button" className="linked-work-item-close" aria-label={`Close ${kindName} panel`} title={`Close ${kindName} panel`} onClick={onClose}>
        <X size={12} />
      </button>
      <div className="linked-work-item-body">
      {item ? (
        <InboxDetail key={`${target.repo}:${target.kind}:${target.number}`} item={item} cwd={cwd} mode="panel" visible={visible} onOpenSession={onOpenSession} />
      ) : error ? (
        <div className="linked-work-item-error" role="alert">
          <p>{error}</p>
          <button type="button" onClick={() => void openUrl(target.url).catch(() => undefined)}>
            Open on GitHub
          </button>
        </div>
      ) : (
        <span className="inbox-spinner" role="status" aria-label="Loading" />
      )}
      </div>
    </aside>
  );
}
