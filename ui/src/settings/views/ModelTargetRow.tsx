// One AI helper target as a row: the provider and the model it runs, with a
// note under the label when the chosen tool is not a trusted helper.

import { useSyncExternalStore } from "react";
import { helperTrustReason } from "../../aiHelper";
import { harnessLabel } from "../../harness/types";
import { AI_HELPER_PROVIDERS, type AiHelperProvider, type ProviderTarget } from "../../lib/preferences";
import {
  harnessAvailable,
  modelCatalogVersion,
  modelsFor,
  subscribeHarnessAvailability,
  subscribeModelCatalogs,
} from "../../harness/modelRegistry";
import { Row } from "./controls";
import { Select } from "./Select";

const subscribe = (listener: () => void) => {
  const a = subscribeModelCatalogs(listener);
  const b = subscribeHarnessAvailability(listener);
  return () => {
    a();
    b();
  };
};

export function ModelTargetRow({ id, label, target, onChange, action }: { id: string; label: string; target: ProviderTarget; onChange(target: ProviderTarget): void; action?: React.ReactNode }) {
  useSyncExternalStore(subscribe, modelCatalogVersion);
  const models = modelsFor(target.provider);
  const providerOptions = AI_HELPER_PROVIDERS.map((p) => ({
    value: p,
    label: harnessLabel(p),
    description: harnessAvailable(p) ? undefined : "Not installed",
    title: helperTrustReason(p) ?? undefined,
  }));
  const trustReason = helperTrustReason(target.provider);
  const modelOptions = [{ value: "", label: "Default model" }, ...models.map((m) => ({ value: m.id, label: m.name }))];
  if (target.model && !models.some((m) => m.id === target.model)) modelOptions.push({ value: target.model, label: target.model });
  return (
    <Row id={id} label={label} description={trustReason && <span data-helper-trust={target.provider}>{trustReason}</span>}>
      <Select label={`${label} provider`} value={target.provider} options={providerOptions} onChange={(p: AiHelperProvider) => onChange({ provider: p })} width="9rem" />
      <Select
        label={`${label} model`}
        value={target.model ?? ""}
        options={modelOptions}
        onChange={(m) => onChange(m ? { ...target, model: m } : { provider: target.provider, ...(target.accountId ? { accountId: target.accountId } : {}) })}
        width="10rem"
      />
      {action}
    </Row>
  );
}
