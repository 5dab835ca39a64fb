// "Continue this chat on {label}?": keep the chat and its history on the
// other account, or start a new chat there, empty or from a card about this one.
import { useState } from "react";
import { PRESETS, type CardPreset } from "../../turns";
import { ModalFrame } from "../../lib/modalFrame";
import { cacheNote, REWIND_NOTE } from "../otherAccount";

const CARD_PRESETS: CardPreset[] = ["quick", "balanced"];

export interface ContinueOnAccountDialogProps {
  label: string;
  /** The chat's history can move with it ("Continue here" is offered). */
  canContinue: boolean;
  /** Why "Continue here" cannot run now, or null. */
  blocked: string | null;
  /** A new chat can start from a card about this one. */
  cardPossible: boolean;
  /** The error that opened the card (a failed copy). */
  error?: string;
  onContinueHere(): Promise<void>;
  onEmptyChat(): void;
  onCardChat(preset: CardPreset): void;
  onClose(): void;
}

export function ContinueOnAccountDialog(p: ContinueOnAccountDialogProps) {
  const [preset, setPreset] = useState<CardPreset>("quick");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState(p.error ?? null);
  const close = () => {
    if (!running) p.onClose();
  };
  const continueHere = async () => {
    setRunning(true);
    setError(null);
    try {
      await p.onContinueHere();
      p.onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setRunning(false);
    }
  };
  const alert = error ?? (p.canContinue ? p.blocked : null);
  return (
    <ModalFrame labelledBy="account-switch-title" describedBy="account-switch-description" className="resume-dialog account-switch-dialog" onClose={close} dataName="account-switch">
      <h1 id="account-switch-title">Continue this chat on {p.label}?</h1>
      {p.canContinue ? (
        <div id="account-switch-description">
          <p className="account-switch-text">
            <strong>Continue here</strong>
            {" keeps this chat and its history. "}
            {cacheNote(p.label)}
          </p>
          <details className="account-switch-details">
            <summary>Details</summary>
            <p>
              {"The original chat stays on the old account. "}
              {REWIND_NOTE}
            </p>
          </details>
        </div>
      ) : (
        <p id="account-switch-description" className="account-switch-text">
          This chat's history belongs to its current account, so it can't move. Start a new chat on {p.label}, with a short card about this one or empty.
        </p>
      )}
      {p.cardPossible && (
        <fieldset className="account-switch-presets" disabled={running}>
          <legend>Context card</legend>
          <div className="resume-dialog-switch" role="radiogroup" aria-label="Context card">
            {CARD_PRESETS.map((id) => (
              <button key={id} type="button" role="radio" aria-checked={id === preset} aria-pressed={id === preset} onClick={() => setPreset(id)}>
                {PRESETS[id].label}
              </button>
            ))}
          </div>
          <p className="resume-dialog-note">{PRESETS[preset].hint}</p>
        </fieldset>
      )}
      {alert && (
        <p className="resume-dialog-error" role="alert">
          {alert}
        </p>
      )}
      <div className="account-switch-buttons">
        <button type="button" className="resume-dialog-button" disabled={running} onClick={p.onEmptyChat}>
          Empty new chat
        </button>
        {p.cardPossible && (
          <button type="button" className="resume-dialog-button" disabled={running} onClick={() => p.onCardChat(preset)}>
            Continue with card
          </button>
        )}
        {p.canContinue && (
          <button type="button" className="resume-dialog-button account-switch-primary" disabled={running || !!p.blocked} onClick={() => void continueHere()}>
            {running ? "Copying…" : "Continue here"}
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
