// The Accounts section of the Providers page: one block per provider with its
// accounts (usage status, identity, compact limits), adding an account after
// its browser sign-in, renaming, and removing one with its credentials.

import { useState } from "react";
import { Dialog } from "../../files";
import { errorMessage } from "../../harness/errors";
import { harnessLabel } from "../../harness/types";
import { prefs } from "../../lib/preferences";
import { SecondaryButton, SectionCard } from "../../settings";
import {
  ACCOUNT_LABEL_MAX,
  ACCOUNT_PROVIDERS,
  addProviderAccount,
  CompactLimits,
  deleteProviderAccount,
  hasProfiles,
  IdentityLine,
  organizationBadge,
  providerAccounts,
  RefreshAllButton,
  renameProviderAccount,
  StatusDot,
  useAccountIdentities,
  useAccountsUsage,
  useProviderAccountsVersion,
  usageKey,
  usageStatus,
  usePreferenceValue,
  idleUsage,
  type ProviderAccount,
} from "../../usage";

type Editor = { provider: string; kind: "add" } | { provider: string; kind: "rename"; account: ProviderAccount };

export function AccountsSection() {
  useProviderAccountsVersion();
  const lists = ACCOUNT_PROVIDERS.map((p) => ({ provider: p, accounts: providerAccounts(p) }));
  const all = lists.flatMap((l) => l.accounts);
  const { usage, now, refreshing, refresh } = useAccountsUsage(all);
  const identities = useAccountIdentities(all);
  const remaining = usePreferenceValue(prefs.showRemainingUsage);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [removing, setRemoving] = useState<ProviderAccount | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const run = async (work: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError("");
    try {
      await work();
    } catch (e) {
      setError(errorMessage(e) || fallback);
    } finally {
      setBusy(false);
    }
  };

  return (
    <SectionCard
      id="provider-accounts"
      title="Accounts"
      description="Create isolated sign-ins for providers that support account profiles. Account switching stays available from the usage control in the footer."
      action={<RefreshAllButton busy={refreshing > 0} onClick={() => void refresh()} />}
    >
      <div className="providers-accounts" data-provider-accounts>
        {lists.map(({ provider, accounts }) => (
          <div key={provider} className="providers-account-block" data-accounts-provider={provider}>
            <div className="providers-account-head">
              <strong>{harnessLabel(provider)}</strong>
              <span className="providers-muted">
                {accounts.length} {accounts.length === 1 ? "account" : "accounts"}
              </span>
              <span className="providers-spacer" />
              {hasProfiles(provider) && (
                <SecondaryButton disabled={busy} onClick={() => setEditor({ provider, kind: "add" })}>
                  Add account
                </SecondaryButton>
              )}
            </div>
            {accounts.map((a) => {
              const reading = usage[usageKey(a.provider, a.id)] ?? idleUsage(a.provider);
              const identity = identities[`${a.provider}:${a.id}`];
              const badge = organizationBadge(identity);
              return (
                <div key={a.id} className="providers-account-row" data-account={a.id}>
                  <div className="providers-account-main">
                    <span className="providers-account-title">
                      <span data-account-label>{a.label}</span>
                      {badge && <span className="providers-tag">{badge}</span>}
                      {a.isDefault && <span className="providers-tag">Default</span>}
                      <StatusDot status={usageStatus(reading, now)} />
                    </span>
                    <IdentityLine identity={identity} fallback={a.isDefault ? "Provider CLI profile" : "Isolated profile"} />
                    <CompactLimits reading={reading} now={now} remaining={remaining} />
                  </div>
                  <div className="providers-account-actions">
                    <SecondaryButton disabled={busy} onClick={() => setEditor({ provider, kind: "rename", account: a })}>
                      Rename account
                    </SecondaryButton>
                    {!a.isDefault && (
                      <SecondaryButton disabled={busy} onClick={() => setRemoving(a)}>
                        Remove account
                      </SecondaryButton>
                    )}
                  </div>
                </div>
              );
            })}
            {editor?.provider === provider && (
              <AccountEditor
                key={editor.kind === "rename" ? editor.account.id : "add"}
                editor={editor}
                busy={busy}
                onCancel={() => setEditor(null)}
                onSubmit={(label) =>
                  void run(async () => {
                    if (editor.kind === "add") await addProviderAccount(provider, label);
                    else if (!renameProviderAccount(provider, editor.account.id, label)) throw new Error("Could not save this account");
                    setEditor(null);
                  }, "Could not save this account")
                }
              />
            )}
          </div>
        ))}
        {error && (
          <p className="providers-popover-error" role="alert" data-accounts-error>
            {error}
          </p>
        )}
      </div>
      {removing && (
        <Dialog title={`Remove ${harnessLabel(removing.provider)} account`} size="sm" onClose={() => setRemoving(null)}>
          <div className="providers-remove" data-remove-account-dialog>
            <p>
              Remove “{removing.label}”? Its stored credentials will be deleted and any running turns for this account will stop. Existing conversations stay in history, but
              cannot continue until you switch accounts.
            </p>
            <div className="providers-popover-actions">
              <SecondaryButton onClick={() => setRemoving(null)}>Cancel</SecondaryButton>
              <button
                type="button"
                className="settings-button"
                data-danger
                data-confirm-remove-account
                disabled={busy}
                onClick={() => {
                  const account = removing;
                  setRemoving(null);
                  if (editor?.kind === "rename" && editor.account.id === account.id) setEditor(null);
                  void run(() => deleteProviderAccount(account.provider, account.id), "Could not remove this account");
                }}
              >
                Remove account
              </button>
            </div>
          </div>
        </Dialog>
      )}
    </SectionCard>
  );
}

function AccountEditor({ editor, busy, onCancel, onSubmit }: { editor: Editor; busy: boolean; onCancel(): void; onSubmit(label: string): void }) {
  const [label, setLabel] = useState(editor.kind === "rename" ? editor.account.label : "");
  return (
    <form
      className="providers-account-editor"
      data-account-editor={editor.kind}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit(label);
      }}
    >
      <input className="providers-path-input" aria-label="Account name" placeholder="Work or Personal" maxLength={ACCOUNT_LABEL_MAX} value={label} autoFocus onChange={(e) => setLabel(e.target.value)} />
      <SecondaryButton disabled={busy} onClick={onCancel}>
        Cancel
      </SecondaryButton>
      <button type="submit" className="settings-button" data-primary disabled={busy}>
        {editor.kind === "rename" ? "Save" : busy ? "Waiting for browser…" : "Sign in and add"}
      </button>
    </form>
  );
}
