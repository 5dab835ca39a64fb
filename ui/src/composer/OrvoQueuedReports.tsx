// The message queue card of an orvo's chat: the completion reports of the
// sessions it started, while they wait (the queue cannot send now) or after
// their delivery failed. The chat's own queued messages show in its
// transcript instead.

import { visibleOrvoCompletions, windowTurnDriver } from "../turns";
import type { Session } from "../workspace";
import { QueuePanel } from "./QueuePanel";

export function OrvoQueuedReports({ session }: { session: Session }) {
  const driver = windowTurnDriver();
  const reports = visibleOrvoCompletions(session);
  if (!reports.length) return null;
  return (
    <QueuePanel
      variant="messages"
      messages={reports}
      status={session.queueStatus ?? "active"}
      holdReason={session.queueHoldReason}
      sendingId={session.sendingQueuedMessageId}
      steerLabel="steer"
      onSteer={() => undefined}
      onResume={() => driver?.resumeQueue(session.id)}
      onRemove={(id) => driver?.removeQueuedMessage(session.id, id)}
      onEdit={() => undefined}
      onEditingChange={() => undefined}
    />
  );
}
