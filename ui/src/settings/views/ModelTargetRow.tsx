// One AI helper target as a row: the provider and the model it runs, with a
// note under the label when the chosen tool is not a trusted helper. Given
// the accounts of each provider, the row is the full target picker: a
// provider marked when not installed, its account, "Automatic model", and
// notes for a target Orvex would skip or cannot check.

import { useSyncExternalStore } from "react";
import { helperTrustReason } from "../../aiHelper";
import { harnessLabel } from "../../harness/types";
import {
  AI_HELPER_PROVIDERS,
  type AiHelperProvider,
  type ProviderTarget,
} from "../../lib/preferences";
import {
  harnessAvailable,
  harnessChecked,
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

export interface TargetAccount {
  id: string;
  label: string;
}

const DEFAULT_ACCOUNT = "default";

/** Known to be missing: a tool not checked yet counts as present. */
const missing = (provider: string) =>
  harnessChecked(provider) && !harnessAvailable(provider);

/** The notes the target picker shows under its label, in order. */
export function targetNotes(
  target: ProviderTarget,
  installed: boolean,
  accounts: readonly TargetAccount[] | null,
  modelIds: readonly string[],
): string[] {
  const notes: string[] = [];
  if (!installed) notes.push("Not installed. Orvex will skip it.");
  if (
    accounts &&
    target.accountId &&
    target.accountId !== DEFAULT_ACCOUNT &&
    !accounts.some((a) => a.id === target.accountId)
  )
    notes.push("This account was removed. Orvex will skip it.");
  if (target.model && modelIds.length && !modelIds.includes(target.model))
    notes.push(
      "Not in the current model list. The provider will decide if it works.",
    );
  const caveat = helperTrustReason(target.provider);
  if (caveat) notes.push(caveat);
  return notes;
}

export function ModelTargetRow({
  id,
  label,
  target,
  onChange,
  action,
  accountsOf,
}: {
  id: string;
  label: string;
  target: ProviderTarget;
  onChange(target: ProviderTarget): void;
  action?: React.ReactNode;
  /** Makes the row the full target picker: the known accounts of a provider that has accounts, else null. */
  accountsOf?: (provider: AiHelperProvider) => readonly TargetAccount[] | null;
}) {
  useSyncExternalStore(subscribe, modelCatalogVersion);
  const models = modelsFor(target.provider);
  const picker = !!accountsOf;
  const providerOptions = AI_HELPER_PROVIDERS.map((p) => ({
    value: p,
    label:
      picker && missing(p)
        ? `${harnessLabel(p)} (not installed)`
        : harnessLabel(p),
    description: picker || harnessAvailable(p) ? undefined : "Not installed",
    title: helperTrustReason(p) ?? undefined,
  }));
  const trustReason = helperTrustReason(target.provider);
  const modelOptions = [
    { value: "", label: picker ? "Automatic model" : "Default model" },
    ...models.map((m) => ({ value: m.id, label: m.name })),
  ];
  if (target.model && !models.some((m) => m.id === target.model))
    modelOptions.push({ value: target.model, label: target.model });
  const accounts = accountsOf?.(target.provider) ?? null;
  const accountOptions = accounts
    ? [...accounts.map((a) => ({ value: a.id, label: a.label }))]
    : [];
  if (accounts && !accounts.some((a) => a.id === DEFAULT_ACCOUNT))
    accountOptions.unshift({
      value: DEFAULT_ACCOUNT,
      label: "Default account",
    });
  if (
    target.accountId &&
    !accountOptions.some((a) => a.value === target.accountId)
  )
    accountOptions.push({ value: target.accountId, label: "Removed account" });
  const notes = picker
    ? targetNotes(
        target,
        !missing(target.provider),
        accounts,
        models.map((m) => m.id),
      )
    : [];
  const description = picker
    ? notes.length > 0 && (
        <span data-target-notes className="flex flex-col">
          {notes.map((n) => (
            <span key={n}>{n}</span>
          ))}
        </span>
      )
    : trustReason && (
        <span data-helper-trust={target.provider}>{trustReason}</span>
      );
  const { model: _model, ...withoutModel } = target;
  return (
    <Row id={id} label={label} description={description}>
      <Select
        label={`${label} provider`}
        value={target.provider}
        options={providerOptions}
        onChange={(p: AiHelperProvider) => onChange({ provider: p })}
        width={picker ? "13rem" : "9rem"}
      />
      {accounts && (
        <Select
          label={`${label} account`}
          value={target.accountId ?? DEFAULT_ACCOUNT}
          options={accountOptions}
          onChange={(a) => {
            const { accountId: _a, ...rest } = target;
            onChange(a === DEFAULT_ACCOUNT ? rest : { ...rest, accountId: a });
          }}
          width="9rem"
        />
      )}
      <Select
        label={`${label} model`}
        value={target.model ?? ""}
        options={modelOptions}
        onChange={(m) => onChange(m ? { ...target, model: m } : withoutModel)}
        width="10rem"
      />
      {action}
    </Row>
  );
}
