// The window's small provider readiness indicator: checking, a warning dot
// after a failed check, or "Providers ready" for a moment after a good one.

import { useEffect, useState, useSyncExternalStore } from "react";
import { readiness, subscribeReadiness } from "../readiness";
import { OPEN_PROVIDER_SETTINGS_EVENT } from "../../usage";
import "../providers.css";

const READY_SHOWN_MS = 2_000;
const FADE_MS = 300;

export function ReadinessIndicator() {
  const state = useSyncExternalStore(subscribeReadiness, readiness);
  const [ready, setReady] = useState<"shown" | "fading" | null>(null);
  useEffect(() => {
    if (state.phase !== "ready" || !state.completedAt) return setReady(null);
    setReady("shown");
    const fade = setTimeout(() => setReady("fading"), READY_SHOWN_MS);
    const gone = setTimeout(() => setReady(null), READY_SHOWN_MS + FADE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [state.phase, state.completedAt]);
  if (state.phase === "checking")
    return (
      <span className="providers-readiness" data-readiness="checking" data-no-drag>
        Checking providers…
      </span>
    );
  if (state.phase === "error")
    return (
      <button
        type="button"
        className="providers-readiness-dot"
        data-readiness="error"
        data-no-drag
        aria-label="Some providers could not be checked. Open Providers settings"
        title="Some providers could not be checked. Open Providers settings"
        onClick={() => window.dispatchEvent(new CustomEvent(OPEN_PROVIDER_SETTINGS_EVENT))}
      />
    );
  if (ready)
    return (
      <span className="providers-readiness" data-readiness="ready" data-fading={ready === "fading" || undefined} data-no-drag>
        Providers ready
      </span>
    );
  return null;
}
