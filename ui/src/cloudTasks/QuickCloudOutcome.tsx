// The quick composer's side of a cloud launch: the started task is held and
// sent to every window, where the main window lists it and opens its dialog;
// the quick composer keeps a line with its id and the task dialog for a
// record that could not be stored or whose details could not be sent.
import { useCallback, useState, type ReactNode } from "react";
import { call } from "../lib/bridgeCall";
import { errorMessage } from "../harness/errors";
import { CloudTaskDialog } from "./CloudTaskDialog";
import { sendLaunchOutcome, type CloudSession, type LaunchOutcome } from "./cloudTasks";

export interface QuickCloudOutcomeOptions {
  /** Sends an outcome to every window (default: the window event). */
  send?: (outcome: LaunchOutcome) => Promise<void>;
  /** Closes the quick composer once a retried record reached the main window. */
  dismiss?: () => Promise<unknown>;
}

export interface QuickCloudOutcome {
  held: LaunchOutcome | null;
  /** The composer cloud hook's outcome handler: rejects when the outcome could not reach the other windows. */
  take(outcome: LaunchOutcome): Promise<void>;
  view: ReactNode;
}

const dismissQuickComposer = () => call("quick_composer_dismiss");

export function useQuickCloudOutcome({ send = sendLaunchOutcome, dismiss = dismissQuickComposer }: QuickCloudOutcomeOptions = {}): QuickCloudOutcome {
  const [held, setHeld] = useState<LaunchOutcome | null>(null);
  const [dialog, setDialog] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);

  const take = useCallback(
    async (outcome: LaunchOutcome) => {
      setHeld(outcome);
      setNotice(null);
      if (outcome.kind === "unsaved") setDialog(true);
      try {
        await send(outcome);
      } catch (error) {
        setDialog(true);
        throw new Error(
          `Cloud task ${outcome.record.id} started, but its details could not reach Orvex. Keep this ID and retry saving the record if needed. ${errorMessage(error)}`,
        );
      }
    },
    [send],
  );

  const saved = useCallback(
    async (record: CloudSession) => {
      const outcome: LaunchOutcome = { kind: "launched", record };
      setHeld(outcome);
      try {
        await send(outcome);
      } catch (error) {
        setNotice(`Task ${record.id} was saved, but its details could not reach Orvex. Refresh the provider list to reload it. ${errorMessage(error)}`);
        return;
      }
      setDialog(false);
      await dismiss().catch(() => undefined);
    },
    [send, dismiss],
  );

  const view = held ? (
    <div className="flex flex-col gap-1 text-xs" data-quick-cloud-outcome>
      <div className="flex items-center gap-2">
        <span>Cloud task already started. Keep ID {held.record.id}.</span>
        <button type="button" className="rounded border px-2 py-0.5" onClick={() => setDialog(true)}>
          Task details
        </button>
      </div>
      {notice && (
        <p role="alert" className="text-red-400">
          {notice}
        </p>
      )}
      {dialog && (
        <CloudTaskDialog
          key={held.record.id}
          record={held.record}
          unsaved={held.kind === "unsaved" ? held.message : undefined}
          onClose={() => setDialog(false)}
          onSaved={(record) => void saved(record)}
        />
      )}
    </div>
  ) : null;

  return { held, take, view };
}
