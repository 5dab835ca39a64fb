// The reader of one artifact: its body with Copy and Delete. As a page over
// the overview it has "Back" and "Hide overview"; as a panel of its own, a
// close button named for the kind. Escape that no other view took closes it.

import { useEffect, useRef, useState } from "react";
import { ChevronLeft, Copy, PanelRight, Trash2, X } from "../../lib/icons";
import { confirmDialog } from "../../lib/dialog";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { artifactKindLabel, deleteArtifact } from "../client";
import { useArtifact } from "../useArtifact";
import { ArtifactBody } from "./ArtifactBody";

export interface ArtifactReaderProps {
  id: string;
  onBack?: () => void;
  onClose: () => void;
  onOpenFile?: (path: string, line?: number, column?: number) => void;
}

export const NO_LONGER_AVAILABLE = "This document is no longer available.";

export function ArtifactReader({ id, onBack, onClose, onOpenFile }: ArtifactReaderProps) {
  const { artifact, loaded, error, setError } = useArtifact(id);
  const [busy, setBusy] = useState<string | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const close = onBack ?? onClose;
  // The artifact shown now ("" once the reader is gone), for a delete that ends later.
  const shownId = useRef(id);
  shownId.current = id;
  useEffect(() => () => void (shownId.current = ""), []);
  const label = artifact ? artifactKindLabel(artifact.kind) : "Document";
  const lower = label.toLowerCase();

  // Escape closes the reader only while it is the layer on top and shown.
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(root, () => close());

  const remove = async () => {
    if (!artifact || !(await confirmDialog(`Delete “${artifact.title}”?`, "Delete"))) return;
    setError(null);
    setBusy(id);
    try {
      await deleteArtifact(id);
      setBusy(null);
      if (shownId.current === id) close();
    } catch {
      setBusy(null);
      setError(`Could not delete this ${lower}.`);
    }
  };
  const copy = async () => {
    if (!artifact) return;
    try {
      await navigator.clipboard.writeText(artifact.body);
      setCopied(id);
    } catch {
      setError(`Could not copy this ${lower}.`);
    }
  };

  const actions = artifact && (
    <>
      <button type="button" className="orvo-button" onClick={() => void copy()} data-artifact-copy>
        <Copy size={12} aria-hidden /> {copied === id ? "Copied" : `Copy ${lower}`}
      </button>
      <button type="button" className="orvo-button" disabled={busy === id} onClick={() => void remove()} data-artifact-delete>
        <Trash2 size={12} aria-hidden /> {`Delete ${lower}`}
      </button>
    </>
  );
  return (
    <div ref={root} className="artifact-reader" data-artifact-reader-panel={id}>
      <header className="orvo-details-head">
        {onBack ? (
          <>
            <button type="button" className="title-bar-button" aria-label="Back" onClick={onBack}>
              <ChevronLeft size={14} />
            </button>
            <span className="orvo-details-title">{artifact ? artifact.title : label}</span>
            <button type="button" className="title-bar-button" aria-label="Hide overview" title="Hide overview" aria-pressed="true" data-active onClick={onClose}>
              <PanelRight size={14} />
            </button>
          </>
        ) : (
          <>
            <span className="orvo-details-title">{label}</span>
            <button type="button" className="title-bar-button" aria-label={`Hide ${lower}`} title={`Hide ${lower}`} aria-pressed="true" data-active onClick={onClose}>
              <X size={14} />
            </button>
          </>
        )}
      </header>
      {actions && <div className="artifact-reader-actions">{actions}</div>}
      <div className="artifact-reader-body">
        {!loaded ? (
          <p className="artifact-reader-note">Loading document…</p>
        ) : !artifact && error ? (
          <p role="alert" className="artifact-reader-error">
            {error}
          </p>
        ) : !artifact ? (
          <p className="artifact-reader-note">{NO_LONGER_AVAILABLE}</p>
        ) : (
          <article data-artifact-reader={id}>
            <ArtifactBody artifact={artifact} onOpenFile={onOpenFile} />
            {error && (
              <p role="alert" className="artifact-reader-error">
                {error}
              </p>
            )}
            <span role="status" className="sr-only">
              {copied === id ? `${label} copied` : ""}
            </span>
          </article>
        )}
      </div>
    </div>
  );
}
