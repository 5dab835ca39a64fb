// The composer's attachment chips, the pending chips of files still being
// read, the error line, and the drop and paste handlers of the composer box.

import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent } from "react";
import { AttachmentChip, PendingAttachmentChip, subscribeFileDrag } from "../files";
import { filesFromDataTransfer } from "./model";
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
 */
export function useAttachmentDrop(sessionId: string, enabled: boolean) {
  const [dragging, setDragging] = useState(false);
  const depth = useRef(0);
  const box = useRef<HTMLDivElement | null>(null);
  // A file dragged from the program's own file views, announced with pointer positions.
  useEffect(() => {
    if (!enabled) return;
    const inside = (x: number, y: number) => {
      const r = box.current?.getBoundingClientRect();
      return !!r && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    };
    return subscribeFileDrag((d) => {
      if (d.type === "end") return setDragging(false);
      const over = inside(d.x, d.y);
      if (d.type === "move") return setDragging(over);
      setDragging(false);
      if (over) void attachmentTrays().addPaths(sessionId, [d.path]);
    });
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
    if (!carriesFiles(e)) attachmentTrays().refuseDrag(sessionId);
    else void attachmentTrays().addFiles(sessionId, filesFromDataTransfer(e.dataTransfer), "drop");
  };
  const onPaste = (e: ClipboardEvent) => {
    if (!enabled) return;
    const files = filesFromDataTransfer(e.clipboardData);
    if (!files.length) return;
    e.preventDefault();
    void attachmentTrays().addFiles(sessionId, files, "paste");
  };
  return { dragging, boxRef: box, handlers: { onDragEnter, onDragOver, onDragLeave, onDrop }, onPaste };
}
