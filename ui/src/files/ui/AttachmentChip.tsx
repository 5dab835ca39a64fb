// The attachment chip of the composer and the saved-files views: an image's
// thumbnail that opens full screen, a note that opens its text in a dialog,
// or any other file's icon and name; a remove button when removable; a drag
// of the path when it is neither removable nor a note.

import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { LoaderCircle, X } from "../../lib/icons";
import { StackLayer } from "../../lib/popover/layers";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { readBinaryFile } from "../fileApi";
import { Dialog } from "./Dialog";
import { FileIcon } from "./fileIcons";
import { useFileDrag } from "./useFileDrag";

export interface ChipAttachment {
  kind: string;
  name: string;
  path?: string;
  text?: string;
  mimeType?: string;
  previewUrl?: string;
  data?: string;
}

/** The image's address: its preview in memory, its inline bytes, or its file read from disk. */
function useThumbnail(attachment: ChipAttachment, wanted: boolean): string | null {
  const inMemory =
    attachment.previewUrl ?? (attachment.data ? `data:${attachment.mimeType ?? "image/png"};base64,${attachment.data}` : null);
  const [loaded, setLoaded] = useState<string | null>(null);
  const path = attachment.path;
  useEffect(() => {
    if (!wanted || inMemory || !path) return;
    let url: string | null = null;
    let live = true;
    readBinaryFile(path).then(
      (bytes) => {
        if (!live) return;
        url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: attachment.mimeType ?? "" }));
        setLoaded(url);
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [wanted, inMemory, path, attachment.mimeType]);
  return inMemory ?? loaded;
}

export function FullScreenImage({ src, name, onClose }: { src: string; name: string; onClose: () => void }) {
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => onClose());
  return createPortal(
    <div ref={backdrop} className="attachment-fullscreen" style={{ zIndex: StackLayer.dialog }} role="dialog" aria-label={name} onClick={onClose}>
      <img src={src} alt={name} />
    </div>,
    document.body,
  );
}

export interface AttachmentChipProps {
  attachment: ChipAttachment;
  onRemove?: () => void;
  photo?: boolean;
}

export function AttachmentChip({ attachment, onRemove, photo = false }: AttachmentChipProps) {
  const isImage = attachment.kind === "image";
  const isNote = typeof attachment.text === "string";
  const thumbnail = useThumbnail(attachment, isImage);
  const [open, setOpen] = useState(false);
  const draggable = !onRemove && !!attachment.path && !isNote;
  const drag = useFileDrag({ path: attachment.path ?? "", name: attachment.name, disabled: !draggable });
  const remove = onRemove && (
    <button type="button" className="attachment-chip-remove" aria-label={`Remove ${attachment.name}`} onClick={onRemove}>
      <X size={10} />
    </button>
  );

  if (isImage && thumbnail) {
    return (
      <span className="attachment-chip" data-kind="image" data-photo={photo || undefined} {...(draggable ? drag : {})}>
        <button type="button" className="attachment-chip-thumb" aria-label={`Open ${attachment.name} full screen`} onClick={() => setOpen(true)}>
          <img src={thumbnail} alt="" draggable={false} />
        </button>
        {remove}
        {open && <FullScreenImage src={thumbnail} name={attachment.name} onClose={() => setOpen(false)} />}
      </span>
    );
  }
  if (isNote) {
    return (
      <span className="attachment-chip" data-kind="note">
        <button type="button" className="attachment-chip-body" aria-label={`Preview ${attachment.name}`} onClick={() => setOpen(true)}>
          <FileIcon name="note.md" size={14} />
          <span className="attachment-chip-name">{attachment.name}</span>
        </button>
        {remove}
        {open && (
          <Dialog title={attachment.name} size="lg" onClose={() => setOpen(false)}>
            <pre className="attachment-note-text">{attachment.text}</pre>
          </Dialog>
        )}
      </span>
    );
  }
  return (
    <span className="attachment-chip" data-kind="file" {...(draggable ? drag : {})}>
      <span className="attachment-chip-body">
        <FileIcon name={attachment.name} isDir={attachment.mimeType === "inode/directory"} size={14} />
        <span className="attachment-chip-name">{attachment.name}</span>
      </span>
      {remove}
    </span>
  );
}

export function PendingAttachmentChip({ name, previewUrl }: { name: string; previewUrl?: string }) {
  return (
    <span className="attachment-chip" data-kind="pending" role="status" aria-label={`Attaching ${name}`}>
      {previewUrl && <img className="attachment-chip-pending-preview" src={previewUrl} alt="" draggable={false} />}
      <LoaderCircle size={14} className="attachment-chip-spinner animate-spin" />
    </span>
  );
}
