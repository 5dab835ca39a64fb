// The improver's two settings sections on Settings → Chat: "Improve prompt"
// and "How I write".
import { useEffect, useState } from "react";
import {
  DEFAULT_IMPROVE_INSTRUCTIONS,
  IMPROVE_SETTINGS_KEY,
  readImproveMemory,
  readImproveSettings,
  saveImproveMemory,
  type ImproveMemory,
  type ImproveSettings,
} from "../aiHelper";
import { showDialog } from "../lib/dialog";
import { writeJson } from "../lib/preferences/localJson";
import {
  announce,
  onStorageChange,
  onWindowEvent,
} from "../lib/preferences/store";
import { shortcutLabel } from "../keys";
import { AI_HELPER_PROVIDERS, type ProviderTarget } from "../lib/preferences";
import {
  ModelTargetRow,
  Row,
  SecondaryButton,
  SectionCard,
  Segmented,
  Toggle,
} from "../settings";
import { hasProfiles, providerAccounts } from "../usage";
import { IMPROVE_COMMAND } from "./ImproverViews";

const SETTINGS_EVENT = "orvex:prompt-improve-change";
const MEMORY_EVENT = "orvex:prompt-memory-change";

function useStored<T>(read: () => T, key: string, event: string): T {
  const [value, setValue] = useState(read);
  useEffect(() => {
    const reread = () => setValue(read());
    const offA = onStorageChange([key], reread);
    const offB = onWindowEvent(event, reread);
    return () => (offA(), offB());
  }, [key, event]);
  return value;
}

function save(next: ImproveSettings) {
  writeJson(IMPROVE_SETTINGS_KEY, next);
  announce(SETTINGS_EVENT);
}

const accountsOf = (provider: string) =>
  hasProfiles(provider)
    ? providerAccounts(provider).map((a) => ({ id: a.id, label: a.label }))
    : null;

const plural = (n: number, one: string, many: string) =>
  `${n} ${n === 1 ? one : many}`;

/** The learned glossary of every project, by name: its counts, a way to forget it, and its terms to edit. */
function ProjectGlossaries({ memory }: { memory: ImproveMemory }) {
  const entries = Object.entries(memory.projects).sort(
    ([ka, a], [kb, b]) => a.name.localeCompare(b.name) || ka.localeCompare(kb),
  );
  const update = (
    key: string,
    change: (
      p: ImproveMemory["projects"][string],
    ) => ImproveMemory["projects"][string] | null,
  ) => {
    const current = readImproveMemory();
    const project = current.projects[key];
    if (!project) return;
    const next = change(project);
    const { [key]: _drop, ...rest } = current.projects;
    saveImproveMemory({
      ...current,
      projects: next ? { ...current.projects, [key]: next } : rest,
    });
  };
  return (
    <div data-project-glossaries className="flex flex-col gap-2 px-1">
      <div className="text-[12px] font-medium">Project glossaries</div>
      {entries.length === 0 ? (
        <p className="text-[12px] opacity-70">
          No projects yet. A project appears here after its first rewrite.
        </p>
      ) : (
        entries.map(([key, project]) => {
          const added = project.rules.filter((r) => r.state === "added").length;
          return (
            <div
              key={key}
              data-project-glossary={key}
              className="flex flex-col gap-1 rounded-md border border-[var(--color-border)] p-2"
            >
              <div className="flex items-center gap-2 text-[12px]">
                <span className="font-medium" title={key}>
                  {project.name}
                </span>
                <span className="flex-1 opacity-70">
                  {plural(
                    project.rules.length,
                    "repeated request",
                    "repeated requests",
                  )}
                  {added ? ` · ${added} in AGENTS.md` : ""}
                </span>
                <SecondaryButton
                  onClick={() => update(key, () => null)}
                >{`Forget ${project.name}`}</SecondaryButton>
              </div>
              <textarea
                aria-label={`${project.name} glossary`}
                placeholder="term = what it means, one per line"
                className="h-16 w-full rounded-md border border-[var(--color-border)] bg-transparent p-2 text-[12px]"
                value={project.glossary}
                onChange={(e) => {
                  const glossary = e.target.value.trim() ? e.target.value : "";
                  update(key, (p) => ({ ...p, glossary }));
                }}
              />
            </div>
          );
        })
      )}
    </div>
  );
}

export function ImproverSettingsCards() {
  const s = useStored(
    () => readImproveSettings(),
    IMPROVE_SETTINGS_KEY,
    SETTINGS_EVENT,
  );
  const memory = useStored(
    () => readImproveMemory(),
    "orvex.promptMemory",
    MEMORY_EVENT,
  );
  const shortcut = shortcutLabel(IMPROVE_COMMAND);
  const empty =
    !memory.profile &&
    !Object.keys(memory.projects).length &&
    !memory.samples.length &&
    !memory.accepted &&
    !memory.edited;
  const clear = async () => {
    const ok = await showDialog({
      title: "Clear Improve prompt memory",
      message:
        "Forget everything Improve prompt has learned: How I write, every project glossary and the repeated requests it was counting? Rules already added to AGENTS.md stay in those files.",
      kind: "warning",
      confirmLabel: "Clear memory",
      cancelLabel: "Cancel",
    });
    if (ok) saveImproveMemory(readImproveMemory(null));
  };
  return (
    <>
      <SectionCard
        title="Improve prompt"
        description="✨ beside Send rewrites your draft into a clearer prompt, in place. Hold Original to compare, or Restore original to put your words back. The helper sees the draft, the last few turns and the project name."
      >
        <Row
          id="improve-prompt-button"
          label="Improve prompt button"
          description={`Shows ✨ in chat composers and in Session Manager's draft composer. Remote chats don't show it.${shortcut ? ` Shortcut: ${shortcut}.` : ""}`}
        >
          <Toggle
            label="Improve prompt button"
            checked={s.enabled}
            onChange={(enabled) => save({ ...s, enabled })}
          />
        </Row>
        <Row
          id="improve-prompt-model"
          label="Model"
          description="Same as AI helper follows the AI helper settings above, including its backup."
        >
          <Segmented
            label="Model"
            value={s.helper ? "chosen" : "same"}
            options={[
              { value: "same", label: "Same as AI helper" },
              { value: "chosen", label: "Choose a model" },
            ]}
            onChange={(v) =>
              save({
                ...s,
                helper:
                  v === "same"
                    ? null
                    : (s.helper ?? { provider: AI_HELPER_PROVIDERS[0] }),
              })
            }
          />
        </Row>
        {s.helper && (
          <ModelTargetRow
            id="improve-prompt-rewrite-model"
            label="Rewrite model"
            target={s.helper as ProviderTarget}
            accountsOf={accountsOf}
            onChange={(helper) => save({ ...s, helper })}
          />
        )}
        <Row
          id="improve-prompt-effort"
          label="Effort"
          description="Automatic lets the provider decide. Low is fastest; providers without an effort setting ignore it."
        >
          <Segmented
            label="Effort"
            value={s.effort ?? "auto"}
            options={[
              { value: "auto", label: "Automatic" },
              { value: "low", label: "Low" },
              { value: "medium", label: "Medium" },
              { value: "high", label: "High" },
            ]}
            onChange={(v) => {
              const { effort: _drop, ...rest } = s;
              save(
                v === "auto"
                  ? rest
                  : { ...rest, effort: v as "low" | "medium" | "high" },
              );
            }}
          />
        </Row>
        <Row
          id="improve-prompt-instructions"
          label="Rewrite instructions"
          description="How the rewrite should read. The fixed rules (only rewrite, never do the work; keep file paths, @mentions, URLs and IDs exactly as typed) always apply."
        >
          <textarea
            aria-label="Rewrite instructions"
            className="h-28 w-full rounded-md border border-[var(--color-border)] bg-transparent p-2 text-[12px]"
            value={s.instructions || DEFAULT_IMPROVE_INSTRUCTIONS}
            onChange={(e) =>
              save({
                ...s,
                instructions:
                  e.target.value.trim() === DEFAULT_IMPROVE_INSTRUCTIONS.trim()
                    ? ""
                    : e.target.value,
              })
            }
          />
          <SecondaryButton
            disabled={!s.instructions}
            onClick={() => save({ ...s, instructions: "" })}
          >
            Reset to default
          </SecondaryButton>
        </Row>
      </SectionCard>
      <SectionCard
        title="How I write"
        description="What Improve prompt learns from the rewrites you keep and the edits you make before sending. It stays on this computer and is only sent inside an Improve prompt request."
        action={
          <SecondaryButton disabled={empty} onClick={() => void clear()}>
            Clear memory
          </SecondaryButton>
        }
      >
        <Row
          id="improve-prompt-learn"
          label="Learn how I write"
          description="Off keeps using what is already here but adds nothing new."
        >
          <Toggle
            label="Learn how I write"
            checked={s.learn}
            onChange={(learn) => save({ ...s, learn })}
          />
        </Row>
        <Row
          id="improve-prompt-rules"
          label="Suggest AGENTS.md rules"
          description="When you ask for the same thing in three prompts in a project, offer to add it to that project's AGENTS.md under Standing rules. Nothing is written until you click Add."
        >
          <Toggle
            label="Suggest AGENTS.md rules"
            checked={s.suggestRules}
            onChange={(suggestRules) => save({ ...s, suggestRules })}
          />
        </Row>
        <Row
          id="improve-prompt-profile"
          label="Writing profile"
          description="One habit per line, such as “I say ‘the panel’ for the Session overview”. Edit or delete anything that is wrong."
        >
          <textarea
            aria-label="Writing profile"
            placeholder="Nothing learned yet. Use ✨ a few times, or write your own lines here."
            className="h-20 w-full rounded-md border border-[var(--color-border)] bg-transparent p-2 text-[12px]"
            value={memory.profile}
            onChange={(e) =>
              saveImproveMemory({
                ...readImproveMemory(),
                profile: e.target.value,
              })
            }
          />
        </Row>
        <p className="px-1 text-[12px] opacity-70">
          Rewrites sent as written: {memory.accepted} · Edited before sending:{" "}
          {memory.edited}
          {memory.samples.length
            ? ` · Edits waiting to be learned: ${memory.samples.length}`
            : ""}
        </p>
        <ProjectGlossaries memory={memory} />
      </SectionCard>
    </>
  );
}
