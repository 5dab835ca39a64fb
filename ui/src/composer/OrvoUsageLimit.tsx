// The usage-limit notice of an orvo's chat: the boxed form above its composer,
// with a model picker to go on with another model (and the provider's
// accounts in it), Resume or Resume at reset.

import { harnessLabel } from "../harness/types";
import { accountMoves, dismissUsageLimit, resumeNow, setResumeAtReset, windowTurnDriver } from "../turns";
import { UsageLimitNotice } from "../usage";
import type { Session } from "../workspace";
import { pickerAccount, withHost } from "./limitAccounts";
import { SessionModelPicker } from "./SessionModelPicker";

export function OrvoUsageLimit({ session }: { session: Session }) {
  const driver = windowTurnDriver();
  if (!session.usageLimit || !driver) return null;
  return (
    <div className="orvo-usage-limit" data-orvo-usage-limit>
      <UsageLimitNotice
        variant="orvo"
        limit={session.usageLimit}
        providerName={harnessLabel(session.harness)}
        onResume={session.busy ? undefined : () => withHost((host) => resumeNow(host, driver, session.id))}
        onResumeAtReset={(on) => withHost((host) => setResumeAtReset(host, session.id, on))}
        onDismiss={() => withHost((host) => dismissUsageLimit(host, session.id))}
        modelPicker={
          <SessionModelPicker
            session={session}
            triggerLabel="Choose another model"
            allowedHarnesses={session.busy ? [session.harness] : undefined}
            account={pickerAccount(session.harness, session.providerAccountId, (id) => void accountMoves()?.switchAccount(session.id, id))}
          />
        }
      />
    </div>
  );
}
