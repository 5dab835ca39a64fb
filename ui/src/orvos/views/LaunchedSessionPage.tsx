// One launched session shown inside the overview: its title with a back
// control, "Open in workspace", "Hide overview", an error line and the
// session itself.

import { useState, type ReactNode } from "react";
import { ChevronLeft, ExternalLink, PanelRight } from "../../lib/icons";
import { openFailureText } from "../launchedSessions";

export interface LaunchedSessionPageProps {
  title: string;
  onBack(): void;
  onOpenInWorkspace(): Promise<void> | void;
  onClose(): void;
  children: ReactNode;
}

export function LaunchedSessionPage({ title, onBack, onOpenInWorkspace, onClose, children }: LaunchedSessionPageProps) {
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="launched-session-page">
      <header className="orvo-details-head">
        <button type="button" className="title-bar-button" aria-label="Back" onClick={onBack}>
          <ChevronLeft size={14} />
        </button>
        <span className="orvo-details-title">{title}</span>
        <button
          type="button"
          className="title-bar-button"
          aria-label="Open in workspace"
          title="Open in workspace"
          onClick={async () => {
            setError(null);
            try {
              await onOpenInWorkspace();
            } catch (e) {
              setError(openFailureText(e));
            }
          }}
        >
          <ExternalLink size={14} />
        </button>
        <button type="button" className="title-bar-button" aria-label="Hide overview" title="Hide overview" aria-pressed="true" data-active onClick={onClose}>
          <PanelRight size={14} />
        </button>
      </header>
      {error && (
        <p role="alert" className="launched-session-error">
          {error}
        </p>
      )}
      <div className="launched-session-body" data-orvo-launched-session>
        {children}
      </div>
    </div>
  );
}
