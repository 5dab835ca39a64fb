// The modal dialog of the file views: a titled panel over a dark backdrop,
// closed by Escape (unless a dialog popover is open or the key was handled),
// by a press on the backdrop or by its close button.

import { useContext, useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "../../lib/icons";
import { EscapeLayerScope, useEscapeLayer } from "../../lib/popover/escapeLayer";
import { InsideDialogContext, PopoverHostContext } from "../../lib/popover";
import { StackLayer } from "../../lib/popover/layers";
import { useWheelContainment } from "./wheelContainment";

export type DialogSize = "sm" | "md" | "lg";

const WIDTH: Record<DialogSize, number> = { sm: 420, md: 560, lg: 880 };
const TOP: Record<DialogSize, string> = { sm: "22%", md: "10%", lg: "8%" };

export interface DialogProps {
  title: string;
  description?: string;
  size?: DialogSize;
  /** A width in pixels other than the size's own. */
  width?: number;
  onClose: () => void;
  closeOnEscape?: boolean;
  minimalHeader?: boolean;
  hideClose?: boolean;
  fitViewport?: boolean;
  glass?: "default" | "composer";
  children?: ReactNode;
}

export function Dialog({
  title,
  description,
  size = "md",
  width,
  onClose,
  closeOnEscape = true,
  minimalHeader = false,
  hideClose = false,
  fitViewport = false,
  glass = "default",
  children,
}: DialogProps) {
  const host = useContext(PopoverHostContext);
  const closeRef = useRef<HTMLButtonElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useWheelContainment(bodyRef);

  useEffect(() => {
    if (!minimalHeader) closeRef.current?.focus({ preventScroll: true });
  }, [minimalHeader]);

  // The dialog takes every Escape that reaches it, so nothing under it
  // closes; it closes only when it may and no popover of its own is open
  // (one that Escape does not close keeps the dialog too).
  const backdrop = useRef<HTMLDivElement>(null);
  const latestEscape = useRef(closeOnEscape);
  latestEscape.current = closeOnEscape;
  const layer = useEscapeLayer(backdrop, () => {
    if (latestEscape.current && !document.querySelector("[data-dialog-popover]")) latestClose.current();
  });

  const panelStyle = {
    width: `min(${width ?? WIDTH[size]}px, calc(100vw - 24px))`,
    maxHeight: fitViewport ? "calc(100vh - 32px)" : undefined,
    marginTop: fitViewport ? undefined : TOP[size],
  };
  const dialog = (
    <div
      ref={backdrop}
      className="file-dialog-backdrop"
      data-fit={fitViewport || undefined}
      style={{ zIndex: StackLayer.dialog }}
      onPointerDown={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="file-dialog"
        data-size={size}
        data-glass={glass}
        style={panelStyle}
      >
        <div className="file-dialog-header" data-minimal={minimalHeader || undefined}>
          <div className="file-dialog-heading">
            <h2>{title}</h2>
            {description && <p>{description}</p>}
          </div>
          {!hideClose && (
            <button ref={closeRef} type="button" aria-label="Close" className="file-dialog-close" onClick={onClose}>
              <X size={14} />
            </button>
          )}
        </div>
        <div ref={bodyRef} className="file-dialog-body">
          <InsideDialogContext.Provider value={true}>
            <EscapeLayerScope entry={layer}>{children}</EscapeLayerScope>
          </InsideDialogContext.Provider>
        </div>
      </div>
    </div>
  );
  return createPortal(dialog, host ?? document.body);
}
