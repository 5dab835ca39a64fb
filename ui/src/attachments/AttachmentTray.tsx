// The composer's attachment chips, the pending chips of files still being
// read, the error line, and the drop and paste handlers of the composer box.

import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type RefObject } from "react";
import { AttachmentChip, PendingAttachmentChip, subscribeFileDrag } from "../files";
import { filesFromDataTransfer, handedAttachments } from "./model";
import { droppedNatively, subscribeNativeFileDrops } from "./nativeDrops";
import { fileUrlPaths, isFileUrl, readPastedAttachments } from "./pasted";
import { attachmentTrays, useAttachmentTray } from "./tray";

export function AttachmentTray({ sessionId }: { sessionId: string }) {
  const tray = useAttachmentTray(sessionId);
  if (!tray.items.length && !tray.pending.length && !tray.error) return null;
  return (
    <>
      {(tray.items.length > 0 || tray.pending.length > 0) && (
        <div className="composer-attachments" data-composer-attachments>
          {tray.items.map((a) => (
            <AttachmentChip key={a.id} attachment={a} onRemove={() => attachmentTrays().remove(sessionId, a.id)} />
          ))}
          {tray.pending.map((p) => (
            <PendingAttachmentChip key={p.id} name={p.name} previewUrl={p.previewUrl} />
          ))}
        </div>
      )}
      {tray.error && (
        <div className="composer-error" role="alert" data-composer-attach-error>
          {tray.error}
        </div>
      )}
    </>
  );
}

const dragTypes = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []);
const carriesFiles = (e: DragEvent) => dragTypes(e).includes("Files");
// A picture dragged out of a web page may bring only its address.
const droppable = (e: DragEvent) => carriesFiles(e) || dragTypes(e).includes("text/uri-list");

/**
 * Drop and paste handlers for a composer box: files dropped or pasted become
 * attachments; `dragging` is true while a droppable drag is over the box.
 * `insertText` puts pasted "file:" text into the field when it named nothing
 * that could be attached.
 */
export function useAttachmentDrop(sessionId: string, enabled: boolean, insertText?: (text: string) => void) {
  const [dragging, setDragging] = useState(false);
  const depth = useRef(0);
  const box = useRef<HTMLDivElement | null>(null);
  // A file dragged from the program's own file views, announced with pointer positions,
  // and files dropped from the desktop, which the window reports with their paths.
  useEffect(() => {
    if (!enabled) return;
    const inside = (x: number, y: number) => {
      const r = box.current?.getBoundingClientRect();
      return !!r && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    };
    const fromViews = subscribeFileDrag((d) => {
      if (d.type === "end") return setDragging(false);
      const over = inside(d.x, d.y);
      if (d.type === "move") return setDragging(over);
      setDragging(false);
      if (over) void attachmentTrays().addPaths(sessionId, [d.path]);
    });
    const fromDesktop = subscribeNativeFileDrops((d) => {
      const over = inside(d.x, d.y);
      if (d.type === "over") return setDragging(over);
      depth.current = 0;
      setDragging(false);
      if (d.type === "drop" && over) void attachmentTrays().addPaths(sessionId, d.paths);
    });
    return () => {
      fromViews();
      fromDesktop();
    };
  }, [enabled, sessionId]);
  const onDragEnter = (e: DragEvent) => {
    if (!enabled || !droppable(e)) return;
    e.preventDefault();
    depth.current += 1;
    setDragging(true);
  };
  const onDragOver = (e: DragEvent) => {
    if (!enabled || !droppable(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
  };
  const onDragLeave = () => {
    depth.current = Math.max(0, depth.current - 1);
    if (!depth.current) setDragging(false);
  };
  const onDrop = (e: DragEvent) => {
    depth.current = 0;
    setDragging(false);
    if (!enabled || !droppable(e)) return;
    e.preventDefault();
    // The window already handed over this drop's paths.
    if (droppedNatively()) return;
    const named = fileUrlPaths(e.dataTransfer?.getData("text/uri-list") ?? "");
    if (named.length) void attachmentTrays().addPaths(sessionId, named);
    else if (!carriesFiles(e)) attachmentTrays().refuseDrag(sessionId);
    else void attachmentTrays().addFiles(sessionId, filesFromDataTransfer(e.dataTransfer), "drop");
  };
  const onPaste = (e: ClipboardEvent) => {
    if (!enabled) return;
    // A message copied here with its files pastes back with the same files.
    const files = readPastedAttachments(e.clipboardData) ?? filesFromDataTransfer(e.clipboardData);
    if (files.length) {
      e.preventDefault();
      void attachmentTrays().addFiles(sessionId, files, "paste");
      return;
    }
    const text = e.clipboardData?.getData("text/plain") ?? "";
    if (text.trim() && !isFileUrl(text)) return;
    // Copied files reach the page as their "file:" addresses, or not at all: the system clipboard has them.
    e.preventDefault();
    void attachmentTrays()
      .addFromClipboard(sessionId, text)
      .then((records) => {
        if (!records.length && text) insertText?.(text);
      });
  };
  return { dragging, boxRef: box, handlers: { onDragEnter, onDragOver, onDragLeave, onDrop }, onPaste };
}

/** The window event by which other views hand attachments to the chat: detail {attachments, handled}. */
export const ATTACH_TO_CHAT_EVENT = "orvex:attach-to-chat";

/**
 * Takes attachments other views hand to the chat, when nobody took them yet
 * and this composer is the one: `willing` (focused and able to attach) and
 * its field shown, not inside a hidden or inert part of the page.
 */
export function useAttachToChat(sessionId: string, field: RefObject<HTMLElement | null>, willing: boolean): void {
  const latest = useRef(willing);
  latest.current = willing;
  useEffect(() => {
    const onAttach = (e: Event) => {
      const detail = (e as CustomEvent<{ attachments?: unknown; handled?: boolean } | null>).detail;
      const el = field.current;
      if (!detail || detail.handled || !latest.current || !el?.isConnected || !el.getClientRects().length || el.closest("[hidden], [inert]")) return;
      const records = handedAttachments(detail.attachments);
      if (!records.length) return;
      detail.handled = true;
      void attachmentTrays().addRecords(sessionId, records);
    };
    window.addEventListener(ATTACH_TO_CHAT_EVENT, onAttach);
    return () => window.removeEventListener(ATTACH_TO_CHAT_EVENT, onAttach);
  }, [sessionId, field]);
}
