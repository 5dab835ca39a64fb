// The General tab's rows for the orvo's chat session: "Model" (the model
// picker with the model's own settings) and "Permissions" (the session's
// permission mode). They change the live session as the composer does.

import { useEffect, useState, useSyncExternalStore } from "react";
import { AccessPicker, SessionModelPicker, setSessionAccess } from "../../composer";
import { currentSessionHost, isBlankSession, onSessionHostChange, type SessionHost } from "../../workspace";
import type { OrvoEntry } from "../roster";
import { openOrvoSession, orvoSessionHost } from "../session";

const noop = () => undefined;

function useWindowSession(id: string | undefined) {
  const [host, setHost] = useState<SessionHost | null>(currentSessionHost);
  useEffect(() => onSessionHostChange(setHost), []);
  return useSyncExternalStore(
    (l) => (host ? host.subscribe(l) : noop),
    () => (id && host ? host.session(id) : undefined),
  );
}

export function OrvoSessionRows({ entry }: { entry: OrvoEntry }) {
  // The rows need the orvo's chat session in the window; opening them brings it there.
  useEffect(() => {
    const h = orvoSessionHost();
    if (h) void openOrvoSession(entry.id, h);
  }, [entry.id]);
  const session = useWindowSession(entry.sessionId);
  if (!session) return null;
  return (
    <>
      <div className="orvo-settings-block" data-orvo-model-row>
        <div className="orvo-settings-label">Model</div>
        <div className="orvo-settings-row">
          <SessionModelPicker session={session} side="bottom" allowedHarnesses={isBlankSession(session) ? undefined : [session.harness]} />
        </div>
      </div>
      <div className="orvo-settings-block" data-orvo-permissions-row>
        <div className="orvo-settings-label">Permissions</div>
        <div className="orvo-settings-row">
          <AccessPicker value={session.runtimeMode} harness={session.harness} busy={!!session.busy} onChange={(m) => setSessionAccess(session.id, m)} onDone={noop} />
        </div>
      </div>
    </>
  );
}
