// The pieces of a commit message field shared by the changes panel and the
// branch picker's conflict dialog: growing with its text, and the button that
// has the AI helper write the message.

import { useLayoutEffect, useRef } from "react";
import { LoaderCircle, Sparkles, X } from "../lib/icons";

/** A message field that grows with its text up to 160 pixels. */
export function useGrowingField(value: string) {
  const field = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(160, el.scrollHeight + 2)}px`;
  }, [value]);
  return field;
}

/** The generate button inside a message field: a spinner while generating that turns into a cross on hover. */
export function GenerateButton({ generating, disabled, onGenerate, onCancel }: { generating: boolean; disabled: boolean; onGenerate(): void; onCancel(): void }) {
  const label = generating ? "Cancel commit message generation" : "Generate commit message";
  return (
    <button type="button" className="commit-generate-button" data-generating={generating || undefined} title={label} aria-label={label} disabled={!generating && disabled} onClick={generating ? onCancel : onGenerate}>
      {generating ? (
        <>
          <LoaderCircle size={13} className="commit-generate-spinner animate-spin" />
          <X size={13} className="commit-generate-cancel" />
        </>
      ) : (
        <Sparkles size={13} />
      )}
    </button>
  );
}


export interface CommitMessageFieldProps {
  message: string;
  placeholder: string;
  disabled: boolean;
  generating: boolean;
  canGenerate: boolean;
  onChange(message: string): void;
  /** Ctrl+Enter or Cmd+Enter in the field. */
  onSubmit(): void;
  onGenerate(): void;
  onCancel(): void;
}

/** The commit box's message field with its generate button. */
export function CommitMessageField({ message, placeholder, disabled, generating, canGenerate, onChange, onSubmit, onGenerate, onCancel }: CommitMessageFieldProps) {
  const field = useGrowingField(message);
  return (
    <div className="changes-commit-field">
      <textarea
        ref={field}
        className="changes-commit-message"
        rows={1}
        value={message}
        disabled={disabled}
        placeholder={placeholder}
        aria-label="Commit message"
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            onSubmit();
          }
        }}
      />
      <GenerateButton generating={generating} disabled={!canGenerate} onGenerate={onGenerate} onCancel={onCancel} />
    </div>
  );
}
