// The improver's two settings sections on Settings → Chat: "Improve prompt"
// and "How I write".
import { useEffect, useState } from "react";
import { DEFAULT_IMPROVE_INSTRUCTIONS, IMPROVE_SETTINGS_KEY, readImproveMemory, readImproveSettings, saveImproveMemory, type ImproveSettings } from "../aiHelper";
import { showDialog } from "../lib/dialog";
import { writeJson } from "../lib/preferences/localJson";
import { announce, onStorageChange, onWindowEvent } from "../lib/preferences/store";
import { Row, SecondaryButton, SectionCard, Segmented, Toggle } from "../settings";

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

export function ImproverSettingsCards() {
  const s = useStored(() => readImproveSettings(), IMPROVE_SETTINGS_KEY, SETTINGS_EVENT);
  const memory = useStored(() => readImproveMemory(), "orvex.promptMemory", MEMORY_EVENT);
  const empty = !memory.profile && !Object.keys(memory.projects).length && !memory.samples.length && !memory.accepted && !memory.edited;
  const clear = async () => {
    const ok = await showDialog({
      title: "Clear Improve prompt memory",
      message: "Forget everything Improve prompt has learned: How I write, every project glossary and the repeated requests it was counting? Rules already added to AGENTS.md stay in those files.",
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
        <Row id="improve-prompt-button" label="Improve prompt button" description="Shows ✨ in chat composers and in Session Manager's draft composer. Remote chats don't show it.">
          <Toggle label="Improve prompt button" checked={s.enabled} onChange={(enabled) => save({ ...s, enabled })} />
        </Row>
        <Row id="improve-prompt-effort" label="Effort" description="Automatic lets the provider decide. Low is fastest; providers without an effort setting ignore it.">
          <Segmented
            label="Effort"
            value={s.effort ?? "auto"}
            options={[{ value: "auto", label: "Automatic" }, { value: "low", label: "Low" }, { value: "medium", label: "Medium" }, { value: "high", label: "High" }]}
            onChange={(v) => {
              const { effort: _drop, ...rest } = s;
              save(v === "auto" ? rest : { ...rest, effort: v as "low" | "medium" | "high" });
            }}
          />
        </Row>
        <Row id="improve-prompt-instructions" label="Rewrite instructions" description="How the rewrite should read. The fixed rules (only rewrite, never do the work; keep file paths, @mentions, URLs and IDs exactly as typed) always apply.">
          <textarea
            aria-label="Rewrite instructions"
            className="h-28 w-full rounded-md border border-[var(--color-border)] bg-transparent p-2 text-[12px]"
            value={s.instructions || DEFAULT_IMPROVE_INSTRUCTIONS}
            onChange={(e) => save({ ...s, instructions: e.target.value.trim() === DEFAULT_IMPROVE_INSTRUCTIONS.trim() ? "" : e.target.value })}
          />
          <SecondaryButton disabled={!s.instructions} onClick={() => save({ ...s, instructions: "" })}>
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
        <Row id="improve-prompt-learn" label="Learn how I write" description="Off keeps using what is already here but adds nothing new.">
          <Toggle label="Learn how I write" checked={s.learn} onChange={(learn) => save({ ...s, learn })} />
        </Row>
        <Row id="improve-prompt-rules" label="Suggest AGENTS.md rules" description="When you ask for the same thing in three prompts in a project, offer to add it to that project's AGENTS.md under Standing rules. Nothing is written until you click Add.">
          <Toggle label="Suggest AGENTS.md rules" checked={s.suggestRules} onChange={(suggestRules) => save({ ...s, suggestRules })} />
        </Row>
        <Row id="improve-prompt-profile" label="Writing profile" description="One habit per line, such as “I say ‘the panel’ for the Session overview”. Edit or delete anything that is wrong.">
          <textarea
            aria-label="Writing profile"
            placeholder="Nothing learned yet. Use ✨ a few times, or write your own lines here."
            className="h-20 w-full rounded-md border border-[var(--color-border)] bg-transparent p-2 text-[12px]"
            value={memory.profile}
            onChange={(e) => saveImproveMemory({ ...readImproveMemory(), profile: e.target.value })}
          />
        </Row>
        <p className="px-1 text-[12px] opacity-70">
          Rewrites sent as written: {memory.accepted} · Edited before sending: {memory.edited}
          {memory.samples.length ? ` · Edits waiting to be learned: ${memory.samples.length}` : ""}
        </p>
      </SectionCard>
    </>
  );
}
