// The sheet's chat beside or below the drawing: the chat pane the workspace
// gives for the sheet, its opening state, and the earlier helper's messages
// (read only) from the sheet's chat file.

import { useEffect, useState, type ReactNode } from "react";
import { Lock } from "../../lib/icons";
import { DOCK_DEFAULTS, chatFile, clampDock, parseChatFile, type DockPlace, type EarlierMessage } from "../model";
import { chatDock, chatSize } from "../preferences";
import type { WhiteboardFiles } from "../store";

/** What the workspace gives the view for sheet chats. */
export interface SheetChatProps {
  /** The chat pane of the sheet, or null when it has none yet. */
  sheetChat?(sheetId: string): ReactNode | null;
  sheetChatStatus?: "idle" | "opening" | "error";
  onOpenSheetChat?(sheetId: string, fresh: boolean): void;
  onSheetDeleted?(sheetId: string): void;
  dockPlace?: DockPlace;
}

interface DockProps extends SheetChatProps {
  sheetId: string;
  locked: boolean;
  folder: string | null;
  files: WhiteboardFiles;
  onHide(): void;
}

export function SheetChatDock(props: DockProps) {
  const [place, setPlace] = useState<DockPlace>(chatDock.load());
  const [sizes, setSizes] = useState(chatSize.load());
  const [earlier, setEarlier] = useState<EarlierMessage[]>([]);
  const [showEarlier, setShowEarlier] = useState(false);
  const chat = props.sheetChat?.(props.sheetId) ?? null;
  const status = props.sheetChatStatus ?? "idle";

  useEffect(() => {
    setShowEarlier(false);
    if (!props.folder) return setEarlier([]);
    const path = `${props.folder}/${chatFile(props.sheetId)}`;
    let live = true;
    void props.files
      .exists(path)
      .then((there) => (there ? props.files.readText(path) : null))
      .catch(() => null)
      .then((text) => live && setEarlier(parseChatFile(text)));
    return () => {
      live = false;
    };
  }, [props.sheetId, props.folder, props.files]);

  useEffect(() => {
    if (!chat && status === "idle") props.onOpenSheetChat?.(props.sheetId, false);
    // Asks once per sheet while it has no chat.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.sheetId, !!chat, status]);

  const resize = (size: number) => {
    const next = { ...sizes, [place]: clampDock(place, size) };
    setSizes(next);
    chatSize.save(next);
  };
  const onDrag = (start: React.PointerEvent) => {
    const origin = place === "side" ? start.clientX : start.clientY;
    const from = sizes[place];
    const move = (e: PointerEvent) => setSizes((s) => ({ ...s, [place]: clampDock(place, from + origin - (place === "side" ? e.clientX : e.clientY)) }));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setSizes((s) => (chatSize.save(s), s));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const body = showEarlier ? (
    <div className="whiteboard-earlier">
      <p className="whiteboard-earlier-note">From the earlier Whiteboard helper. Read only.</p>
      {earlier.map((m, i) => (
        <div key={i} className={`whiteboard-earlier-${m.role}`} data-error={m.error || undefined}>
          {m.images?.map((img) => <span key={img.name} className="whiteboard-earlier-image">{img.name}</span>)}
          {m.attachments?.map((a) => <span key={a} className="whiteboard-earlier-attachment">{a}</span>)}
          <div>{m.text}</div>
          {m.note && <span className="whiteboard-earlier-chip">{m.note}</span>}
        </div>
      ))}
    </div>
  ) : chat ? (
    chat
  ) : status === "error" ? (
    <div className="whiteboard-dock-status">
      Couldn't start this sheet's chat.
      <button type="button" onClick={() => props.onOpenSheetChat?.(props.sheetId, false)}>
        Retry
      </button>
    </div>
  ) : (
    <div className="whiteboard-dock-status">Starting the chat…</div>
  );

  return (
    <aside className="whiteboard-dock" data-place={place} style={place === "side" ? { width: sizes.side } : { height: sizes.bottom }} data-sheet-chat-dock>
      <div
        role="separator"
        aria-label="Resize agent panel"
        title="Drag to resize; double-click to reset"
        tabIndex={0}
        className="whiteboard-dock-resizer"
        onPointerDown={onDrag}
        onDoubleClick={() => resize(DOCK_DEFAULTS[place])}
        onKeyDown={(e) => {
          const grow = e.key === "ArrowLeft" || e.key === "ArrowUp";
          const shrink = e.key === "ArrowRight" || e.key === "ArrowDown";
          if (grow || shrink) resize(sizes[place] + (grow ? 16 : -16));
        }}
      />
      <header className="whiteboard-dock-header">
        <span>{showEarlier ? "Earlier chat" : "Agent"}</span>
        {props.locked && <Lock size={12} aria-label="Sheet is locked: the agent can answer but not draw" />}
        {earlier.length > 0 && (
          <button type="button" onClick={() => setShowEarlier(!showEarlier)}>
            {showEarlier ? "Back to the chat" : "Earlier chat (read only)"}
          </button>
        )}
        <button type="button" aria-label="New chat for this sheet" disabled={status === "opening"} onClick={() => props.onOpenSheetChat?.(props.sheetId, true)}>
          New chat
        </button>
        <button
          type="button"
          onClick={() => {
            const next = place === "side" ? "bottom" : "side";
            setPlace(next);
            chatDock.save(next);
          }}
        >
          {place === "side" ? "Move below" : "Move beside"}
        </button>
        <button type="button" onClick={props.onHide}>
          Hide agent
        </button>
      </header>
      <div className="whiteboard-dock-body">{body}</div>
    </aside>
  );
}
