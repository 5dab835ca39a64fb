// The card shown when a provider needs its sign-in, and the small dialog
// around it for the default account.

import { useState } from "react";
import { Dialog } from "../../files";
import { errorMessage } from "../../harness/errors";
import { harnessLabel } from "../../harness/types";
import { Check, LoaderCircle } from "../../lib/icons";
import { providerSignIn } from "../signIn";
import { ProviderMark } from "./meterParts";

export interface SignInCardProps {
  provider: string;
  running: boolean;
  complete: boolean;
  error?: string;
  onSignIn(): void;
  completionLabel?: string;
  onComplete?: () => void;
}

export function SignInCard({ provider, running, complete, error, onSignIn, completionLabel = "Signed in", onComplete }: SignInCardProps) {
  const name = harnessLabel(provider);
  return (
    <div className="usage-sign-in" data-sign-in-card={provider}>
      <ProviderMark harness={provider} size={22} />
      <strong>{complete ? `Signed in to ${name}` : "Authentication required"}</strong>
      <p>{complete ? "You can retry your last message now." : `Sign in to continue using ${name}.`}</p>
      {complete ? (
        <button type="button" className="usage-primary" disabled={!onComplete} onClick={onComplete}>
          <Check size={12} /> {completionLabel}
        </button>
      ) : (
        <button type="button" className="usage-primary" disabled={running} onClick={onSignIn}>
          {running ? (
            <>
              <LoaderCircle size={12} className="animate-spin" /> Waiting for browser…
            </>
          ) : (
            `Sign in to ${name}`
          )}
        </button>
      )}
      {error && (
        <p className="usage-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

/** "Authentication required": signs the provider's default account in, "Continue" closes it. */
export function AuthenticationDialog({ provider, onClose }: { provider: string; onClose(): void }) {
  const name = harnessLabel(provider);
  const [state, setState] = useState<{ running: boolean; complete: boolean; error?: string }>({ running: false, complete: false });
  return (
    <Dialog title="Authentication required" description={`Sign in to continue using ${name}.`} size="sm" onClose={onClose}>
      <SignInCard
        provider={provider}
        {...state}
        completionLabel="Continue"
        onComplete={onClose}
        onSignIn={() => {
          setState({ running: true, complete: false });
          providerSignIn(provider).then(
            () => setState({ running: false, complete: true }),
            (e) => setState({ running: false, complete: false, error: errorMessage(e) || `Could not sign in to ${name}.` }),
          );
        }}
      />
    </Dialog>
  );
}
