// "models.list": the desktop's harnesses, models, access modes and accounts
// as the model picker shows them, and the current choice of a conversation
// or of a new session in the project.

import { harnessLabel } from "../../harness/types";
import { HARNESS_ORDER, harnessAvailable, modelsFor } from "../../harness/modelRegistry";
import { ACCESS_MODES, accessModeDescription, accessModeLabel, preferredModel } from "../../models";
import { providerAccounts, selectedProviderAccount } from "../../usage";
import type { Session } from "../../workspace";

export const CLAUDE_EXECUTION = {
  id: "claudeExecution",
  label: "Mode",
  kind: "select",
  value: "structured",
  options: [
    { value: "structured", label: "Structured" },
    { value: "interactive", label: "Interactive" },
  ],
  description: "Interactive runs Claude Code in the desktop's terminal.",
};

const isRemote = (folder: string) => folder.startsWith("remote://");

/** `mobile_model_choices`: for the conversation's session, else a new session in `folder`. */
export function mobileModelChoices(folder: string, session: Session | null) {
  const harnesses = HARNESS_ORDER.filter((h) => harnessAvailable(h)).map((id) => ({ id, label: harnessLabel(id) }));
  const models = harnesses.flatMap(({ id }) =>
    modelsFor(id).map((m) => {
      const settings: unknown[] = [...(m.settings ?? [])];
      if (id === "claude" && !isRemote(folder)) settings.push(CLAUDE_EXECUTION);
      return { id: m.id, harness: id, name: m.name, provider: m.provider?.name ?? harnessLabel(id), settings };
    }),
  );
  const accounts = Object.fromEntries((["claude", "codex"] as const).map((p) => [p, providerAccounts(p).map((a) => ({ id: a.id, label: a.label }))]));
  const selectedAccounts = Object.fromEntries((["claude", "codex"] as const).map((p) => [p, selectedProviderAccount(p, folder)]));
  const harness = session?.harness ?? harnesses[0]?.id ?? "claude";
  return {
    harnesses,
    models,
    runtimeModes: ACCESS_MODES.map((id) => ({ id, label: accessModeLabel(id, harness), hint: accessModeDescription(id, harness) })),
    accounts,
    selectedAccounts,
    current: {
      harness,
      model: session?.model ?? preferredModel(harness),
      modelSettings: session?.modelSettings ?? {},
      runtimeMode: session?.runtimeMode ?? "supervised",
      providerAccountId: session?.providerAccountId ?? selectedProviderAccount(harness, folder),
    },
  };
}
