// The rail's "Cloud sessions" entries, and the sidebar panel of the chosen
// provider's cloud tasks.

import { Cloud } from "../../lib/icons";
import { cloudTaskFeed, useCloudTasks } from "../../cloudTasks";
import { IDLE } from "../listStore";
import { selectCloudProvider, useCloudRail, useSelectedCloudProvider, type CloudAccounts } from "../cloudRail";
import { ConversationList } from "./ConversationList";
import "../conversations.css";

export function CloudSessionsRail({ onChosen, accountsOf }: { onChosen?(): void; accountsOf?: CloudAccounts }) {
  const { entries } = useCloudRail(accountsOf);
  const selected = useSelectedCloudProvider();
  if (!entries.length) return null;
  return (
    <section className="cloud-rail project-rail-section" aria-label="Cloud sessions" data-cloud-rail>
      <h3>Cloud sessions</h3>
      <ul aria-label="Orvex cloud sessions">
        {entries.map((e) => (
          <li key={e.provider}>
            <button
              type="button"
              className="cloud-rail-entry"
              title={`${e.label} cloud sessions`}
              aria-label={`${e.label} cloud sessions, ${e.count} loaded${e.failed ? ", could not be read" : ""}`}
              aria-pressed={selected === e.provider}
              aria-busy={e.refreshing || undefined}
              data-cloud-rail-entry={e.provider}
              onClick={() => {
                selectCloudProvider(e.provider);
                onChosen?.();
              }}
            >
              <Cloud size={13} />
              <span>{`${e.label} cloud`}</span>
              <span className="cloud-rail-count">{e.count}</span>
              {e.failed && <span className="cloud-rail-dot" aria-hidden />}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The chosen provider's cloud-only list, or nothing while none is chosen. */
export function useCloudProviderPanel(accountsOf?: CloudAccounts) {
  const selected = useSelectedCloudProvider();
  const feed = cloudTaskFeed(accountsOf);
  const state = useCloudTasks(feed);
  if (!selected) return null;
  return (
    <div className="cloud-provider-panel" data-cloud-provider-panel={selected}>
      <ConversationList
        provider={selected}
        snapshot={IDLE}
        includeArchived={false}
        onIncludeArchived={() => undefined}
        onRefresh={() => void feed.refresh()}
        onLoadMore={() => undefined}
        onOpen={() => undefined}
        onArchive={() => undefined}
        cloudOnly
        cloud={{
          records: state.records.filter((r) => r.provider === selected),
          error: state.errors[selected],
          refreshing: state.refreshing,
          onRetry: () => void feed.refresh(),
          onOpen: (record) => feed.openTask({ record }),
        }}
      />
    </div>
  );
}
