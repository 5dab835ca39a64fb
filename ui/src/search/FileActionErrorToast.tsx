// The small alert that shows a failed file action at the bottom right of the window.

import { X } from "../lib/icons";
import { StackLayer } from "../lib/popover/layers";

export function FileActionErrorToast({ message, onDismiss }: { message: string; onDismiss(): void }) {
  return (
    <div role="alert" className="file-action-error" style={{ zIndex: StackLayer.toast }}>
      <span className="file-action-error-text">{message}</span>
      <button type="button" aria-label="Dismiss file action error" className="file-action-error-dismiss" onClick={onDismiss}>
        <X size={12} />
        <span>Dismiss</span>
      </button>
    </div>
  );
}
