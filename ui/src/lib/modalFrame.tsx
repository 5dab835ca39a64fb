// A centred modal over a dimmed window: closed by Escape, by a click beside
// it and by its "Close" button at the foot (which a dialog may leave out).
import { useRef, type CSSProperties, type ReactNode } from "react";
import { EscapeLayerScope, useEscapeLayer } from "./popover/escapeLayer";

export interface ModalFrameProps {
  labelledBy: string;
  describedBy: string;
  /** Classes of the dialog box (its width and layout). */
  className: string;
  style?: CSSProperties;
  onClose(): void;
  children: ReactNode;
  /** Marks the backdrop for tests and styles. */
  dataName?: string;
  /** The "Close" button at the foot (shown unless false). */
  closeButton?: boolean;
}

export function ModalFrame({
  labelledBy,
  describedBy,
  className,
  style,
  onClose,
  children,
  dataName,
  closeButton = true,
}: ModalFrameProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  const layer = useEscapeLayer(backdrop, onClose);
  return (
    <EscapeLayerScope entry={layer}>
    <div
      ref={backdrop}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      onClick={onClose}
      {...(dataName ? { [`data-${dataName}`]: "" } : {})}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        className={className}
        style={style}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
        {closeButton && (
          <div className="flex justify-end">
            <button
              type="button"
              className="rounded px-3 py-1 hover:bg-[var(--hover)]"
              onClick={onClose}
            >
              Close
            </button>
          </div>
        )}
      </div>
    </div>
    </EscapeLayerScope>
  );
}
