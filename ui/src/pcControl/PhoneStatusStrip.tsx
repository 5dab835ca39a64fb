// The paired phones' status in the share panel's "Phone" section: one line
// per phone (battery, temperature, storage, network, dimmed with its age when
// old) and "Find my phone", which rings it until stopped or for two minutes.

import { isStale, phoneStatusText, ringPhone, usePhoneStatus } from "./phoneStatus";

export function PhoneStatusStrip({ onError }: { onError(text: string): void }) {
  const { phones, ringing, now } = usePhoneStatus();
  if (!phones.length) return null;
  return (
    <div className="pc-status" data-phone-status>
      <ul className="pc-status-lines">
        {phones.map((p) => (
          <li key={p.peer} className="pc-status-line" data-phone-status-line={p.peer} data-stale={isStale(p, now) || undefined}>
            <span className="pc-status-name">{p.name}</span> <span className="pc-status-text">{phoneStatusText(p, now)}</span>
          </li>
        ))}
      </ul>
      <button
        type="button"
        className="share-button pc-ring"
        data-ringing={ringing || undefined}
        title={ringing ? "Stop the ringing" : "Ring the phone at full volume, even on silent"}
        onClick={() => void ringPhone(onError)}
      >
        {ringing ? "Stop ringing" : "Find my phone"}
      </button>
    </div>
  );
}
