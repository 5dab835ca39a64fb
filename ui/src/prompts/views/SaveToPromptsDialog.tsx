// "Save to Prompts": opened by a request of this window (a reply's selected
// text), saves the text as a new prompt.

import { useEffect, useState } from "react";
import { ModalFrame } from "../../lib/modalFrame";
import { promptTitleFromText, SAVE_PROMPT_EVENT, upsertPrompt } from "../savedPrompts";
import { SavedPromptForm, type PromptDraft } from "./SavedPromptForm";

export function SaveToPromptsDialog() {
  const [draft, setDraft] = useState<PromptDraft | null>(null);
  useEffect(() => {
    const onRequest = (e: Event) => {
      const text = (e as CustomEvent<{ text?: unknown }>).detail?.text;
      if (typeof text !== "string") return;
      setDraft({ title: promptTitleFromText(text), body: text.trim(), pinned: false });
    };
    window.addEventListener(SAVE_PROMPT_EVENT, onRequest);
    return () => window.removeEventListener(SAVE_PROMPT_EVENT, onRequest);
  }, []);
  if (!draft) return null;
  const close = () => setDraft(null);
  return (
    <ModalFrame
      labelledBy="save-prompt-title"
      describedBy="save-prompt-description"
      className="flex w-[min(32rem,92vw)] flex-col gap-3 rounded-lg border border-[var(--color-stroke)] bg-[color-mix(in_srgb,var(--color-background-base)_94%,var(--color-content))] p-4 shadow-xl"
      onClose={close}
      dataName="save-prompt-dialog"
    >
      <h2 id="save-prompt-title" className="text-base font-semibold">
        Save to Prompts
      </h2>
      <p id="save-prompt-description" className="text-xs opacity-70">
        Type ! in any composer to insert it.
      </p>
      <SavedPromptForm
        initial={draft}
        onCancel={close}
        onSave={async (d) => {
          await upsertPrompt({ id: crypto.randomUUID(), ...d });
          close();
        }}
      />
    </ModalFrame>
  );
}
