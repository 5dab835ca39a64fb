// One provider's usage control: a compact button with its windows in short
// form, and the popover with a card per limit, account switching and adding,
// the sign-in card when signed out and, for Codex, the banked resets.

import { useRef, useState } from "react";
import { errorMessage } from "../../harness/errors";
import { harnessLabel } from "../../harness/types";
import { ArrowLeft, Check, ChevronRight, LoaderCircle, Plus, RefreshCw } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import type { ProviderAccount } from "../accounts";
import { controlName, controlSummary, meterBars, needsSignIn, updatedLabel, type InlineMode, type MeterBar } from "../meters";
import { durationLabel, resetLabel, windowLabel, type ResetCredit, type UsageSnapshot } from "../snapshot";
import { bestAlternativeAccount, organizationBadge, useAccountIdentities, useAccountsUsage, usageStatus, usageKey, useUsageCache, type AccountIdentity } from "../store";
import type { CodexResetOutcome } from "../fetchers";
import { IdentityLine, ProviderMark, StatusDot } from "./meterParts";
import { SignInCard } from "./SignInCard";

export interface UsagePresentation {
  label: string;
  harness: string;
  sourceLabel?: string;
}

export interface UsageControlProps {
  reading: UsageSnapshot;
  now: number;
  project?: string;
  accounts?: ProviderAccount[];
  selectedAccountId?: string;
  onSelect?: (accountId: string) => void;
  onAdd?: (label: string) => Promise<unknown>;
  onManageAccounts?: () => void;
  onConsumeReset?: (creditId: string | undefined) => Promise<CodexResetOutcome>;
  onReconnect?: () => Promise<void>;
  onRefresh?: () => void;
  /** Bars fill with what is left. */
  remaining: boolean;
  /** Inline texts give what is left. */
  inlineLeft?: boolean;
  presentation: UsagePresentation;
  accountLabel?: string;
  inlineMode?: InlineMode;
  inUse?: boolean;
  variant?: "footer" | "inset" | "composer";
}

type Panel = "usage" | "accounts" | "add";

export function UsageControl(props: UsageControlProps) {
  const { reading, now, presentation } = props;
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [panel, setPanel] = useState<Panel>("usage");
  const summary = controlSummary(reading, now, !!props.inlineLeft, props.inlineMode);
  const accounts = props.accounts ?? [];
  const selected = accounts.find((a) => a.id === props.selectedAccountId);
  const showAccountLabel = accounts.length > 1 ? (props.accountLabel ?? selected?.label) : props.accountLabel;
  const close = () => {
    setOpen(false);
    setPanel("usage");
  };
  const tooltip = props.inUse ? `${summary.tooltip} · In use by this chat` : summary.tooltip;
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="usage-control"
        data-variant={props.variant ?? "footer"}
        data-in-use={props.inUse || undefined}
        data-usage-control={presentation.harness}
        data-usage-account={props.selectedAccountId}
        aria-label={controlName(presentation.label, props.accountLabel)}
        title={tooltip}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <ProviderMark harness={presentation.harness} />
        {showAccountLabel && <span className="usage-control-account">{showAccountLabel}</span>}
        {summary.fullest !== null && (
          <span className="usage-track mini">
            <span className="usage-fill" data-tone={summary.fullest >= 90 ? "red" : summary.fullest >= 80 ? "amber" : "neutral"} style={{ width: `${summary.fullest}%` }} />
          </span>
        )}
        {summary.parts.map((p, i) => (
          <span key={i} className="usage-control-part">
            {p.title && <span className="usage-control-title">{p.title}</span>} {p.text}
            {p.reset && <span className="usage-control-reset"> {p.reset}</span>}
          </span>
        ))}
      </button>
      {open && (
        <Popover
          anchor={anchor}
          side="top"
          align="start"
          width={panel === "usage" ? 300 : 340}
          maxHeight={460}
          onDismiss={(reason) => {
            close();
            if (reason === "escape") anchor.current?.focus();
          }}
          className="usage-popover"
          aria-label={`${presentation.label} usage`}
        >
          <div className="usage-popover-body" data-usage-popover={presentation.harness}>
            {panel === "accounts" ? (
              <AccountsPanel {...props} onBack={() => setPanel("usage")} onAddPanel={() => setPanel("add")} onClose={close} />
            ) : panel === "add" ? (
              <AddPanel label={presentation.label} onBack={() => setPanel("accounts")} onAdd={props.onAdd!} onClose={close} />
            ) : (
              <UsagePanel {...props} selected={selected} onAccounts={() => setPanel("accounts")} onClose={close} />
            )}
          </div>
        </Popover>
      )}
    </>
  );
}

function SignInPanel(props: UsageControlProps & { selected?: ProviderAccount; onAccounts(): void; signIn: SignInState; setSignIn(s: SignInState): void }) {
  const { signIn, setSignIn } = props;
  const switchable = !!props.onSelect && (props.accounts?.length ?? 0) > 1;
  return (
    <div className="usage-panel">
      {switchable && (
        <button type="button" className="usage-row-button" onClick={props.onAccounts}>
          Switch account from {props.selected?.label ?? "Removed account"} <ChevronRight size={12} />
        </button>
      )}
      <SignInCard
        provider={props.presentation.harness}
        running={signIn.running}
        complete={signIn.complete}
        error={signIn.error}
        onSignIn={() => {
          setSignIn({ running: true, complete: false });
          props.onReconnect!().then(
            () => setSignIn({ running: false, complete: true }),
            (e) => setSignIn({ running: false, complete: false, error: errorMessage(e) || "Could not complete sign-in" }),
          );
        }}
      />
    </div>
  );
}

interface SignInState {
  running: boolean;
  complete: boolean;
  error?: string;
}

function UsagePanel(props: UsageControlProps & { selected?: ProviderAccount; onAccounts(): void; onClose(): void }) {
  const { reading, now, presentation } = props;
  const [signIn, setSignIn] = useState<SignInState>({ running: false, complete: false });
  const identities = useAccountIdentities(props.selected ? [props.selected] : []);
  const cache = useUsageCache();
  if (props.onReconnect && (needsSignIn(reading) || signIn.running || signIn.complete)) return <SignInPanel {...props} signIn={signIn} setSignIn={setSignIn} />;
  const bars = meterBars(reading, props.remaining);
  const groups = reading.modelGroups ?? [];
  const fetching = reading.status === "fetching";
  const selectable = !!props.onSelect && !!props.onAdd;
  const status = usageStatus(reading, now);
  const alternative =
    props.onSelect && (status.tone === "exhausted" || status.tone === "low")
      ? bestAlternativeAccount((props.accounts ?? []).filter((a) => a.id !== props.selectedAccountId), (a) => cache[usageKey(a.provider, a.id)], now)
      : undefined;
  return (
    <div className="usage-panel">
      <div className="usage-head">
        <ProviderMark harness={presentation.harness} size={18} />
        <div className="usage-head-text">
          <strong>{presentation.label} usage</strong>
          <span className="usage-muted">{updatedLabel(reading.updatedAt, now)}</span>
          {!selectable && props.accountLabel && <span className="usage-muted">{props.accountLabel}</span>}
          {presentation.sourceLabel && <span className="usage-muted">{presentation.sourceLabel}</span>}
        </div>
        {fetching ? (
          <span className="usage-muted usage-updating">
            <LoaderCircle size={11} className="animate-spin" /> Updating
          </span>
        ) : (
          props.onRefresh && (
            <button type="button" className="usage-icon-button" aria-label="Refresh this usage" title="Refresh this usage" onClick={props.onRefresh}>
              <RefreshCw size={12} />
            </button>
          )
        )}
      </div>
      {selectable && (
        <button type="button" className="usage-row-button" aria-label={`Switch ${presentation.label} account`} data-switch-account onClick={props.onAccounts}>
          <span className="usage-row-main">
            <span>{props.selected?.label ?? "Removed account"}</span>
            <IdentityLine identity={props.selected ? identities[`${props.selected.provider}:${props.selected.id}`] : null} />
          </span>
          <ChevronRight size={12} />
        </button>
      )}
      {reading.status === "error" && (bars.length > 0 || groups.length > 0) && (
        <p className="usage-warning">
          Couldn’t refresh. Showing the last available snapshot.{presentation.harness === "antigravity-cli" && reading.error ? ` ${reading.error}` : ""}
        </p>
      )}
      {groups.length > 0 && !bars.length ? (
        groups.map((g) => (
          <section key={g.name} className="usage-group">
            <h4>{g.name} models</h4>
            {meterBars({ ...reading, session: g.session, weekly: g.weekly, monthly: null }, props.remaining).map((b) => (
              <WindowCard key={b.slot} bar={b} now={now} remaining={props.remaining} />
            ))}
          </section>
        ))
      ) : bars.length ? (
        bars.map((b) => <WindowCard key={b.slot} bar={b} now={now} remaining={props.remaining} />)
      ) : (
        <div className="usage-empty">
          <span>{reading.status === "idle" || fetching ? "Loading usage…" : reading.status === "unavailable" ? "Not connected" : "Usage unavailable"}</span>
          {reading.error && <span className="usage-muted">{reading.error}</span>}
        </div>
      )}
      {typeof reading.creditBalance === "number" && <p className="usage-line">Remaining credits: {reading.creditBalance.toLocaleString()}</p>}
      {reading.creditError && <p className="usage-line usage-muted">{reading.creditError}</p>}
      {typeof reading.extraUsageBalance === "number" && <p className="usage-line">Extra usage balance ${reading.extraUsageBalance.toFixed(2)}</p>}
      {alternative && <SwitchSuggestion tone={status.tone} account={alternative} onSwitch={() => (props.onSelect!(alternative.id), props.onClose())} />}
      {presentation.harness === "codex" && reading.resetCredits && props.onConsumeReset && <BankedResets reading={reading} now={now} onConsume={props.onConsumeReset} />}
    </div>
  );
}

function SwitchSuggestion({ tone, account, onSwitch }: { tone: string; account: ProviderAccount; onSwitch(): void }) {
  return (
    <div className="usage-suggestion" data-switch-suggestion>
      <span>
        {tone === "exhausted" ? "Out of usage" : "Running low"} · switch to <strong>{account.label}</strong>
      </span>
      <button type="button" className="usage-primary" onClick={onSwitch}>
        Switch
      </button>
    </div>
  );
}

function WindowCard({ bar, now, remaining }: { bar: MeterBar; now: number; remaining: boolean }) {
  const used = 100 - (remaining ? bar.fill : 100 - bar.fill);
  const shown = remaining ? `${bar.fill}% remaining` : `${bar.fill}% used`;
  const other = remaining ? `${used}% used` : `${100 - used}% remaining`;
  const w = bar.window;
  return (
    <div className="usage-card" data-window-card={bar.slot}>
      <div className="usage-card-head">
        <span>{bar.cardTitle}</span>
        <span data-shown-share>{shown}</span>
      </div>
      <div className="usage-track">
        <div className="usage-fill" data-tone={bar.tone} style={{ width: `${bar.fill}%` }} />
      </div>
      <div className="usage-card-foot usage-muted">
        <span>{other}</span>
        <span title={w.resetsAt !== null ? new Date(w.resetsAt).toLocaleString() : undefined}>
          {w.resetsAt !== null ? resetLabel(w.resetsAt, now) : `${windowLabel(w.windowMinutes)} window`}
        </span>
      </div>
    </div>
  );
}

function AccountsPanel(props: UsageControlProps & { onBack(): void; onAddPanel(): void; onClose(): void }) {
  const accounts = props.accounts ?? [];
  const provider = props.presentation.harness;
  const { usage, now } = useAccountsUsage(accounts, { provider, enabled: accounts.length > 1 });
  const identities = useAccountIdentities(accounts);
  return (
    <div className="usage-panel" data-accounts-panel>
      <button type="button" className="usage-back" onClick={props.onBack}>
        <ArrowLeft size={12} /> Back to usage
      </button>
      <strong>{props.presentation.label} accounts</strong>
      <p className="usage-muted">Each conversation stays pinned to the account that started it.</p>
      {accounts.map((a) => {
        const reading = usage[usageKey(a.provider, a.id)] ?? (a.id === props.selectedAccountId ? props.reading : undefined);
        return (
          <AccountRow
            key={a.id}
            account={a}
            identity={identities[`${a.provider}:${a.id}`]}
            reading={reading}
            now={now}
            selected={a.id === props.selectedAccountId}
            onPick={() => {
              props.onSelect?.(a.id);
              props.onClose();
            }}
          />
        );
      })}
      {props.onAdd && (
        <button type="button" className="usage-row-button" onClick={props.onAddPanel}>
          <Plus size={12} /> Add account
        </button>
      )}
      {props.onManageAccounts && (
        <button
          type="button"
          className="usage-row-button"
          onClick={() => {
            props.onClose();
            props.onManageAccounts!();
          }}
        >
          Manage accounts…
        </button>
      )}
    </div>
  );
}

function AccountRow({ account, identity, reading, now, selected, onPick }: { account: ProviderAccount; identity?: AccountIdentity | null; reading?: UsageSnapshot; now: number; selected: boolean; onPick(): void }) {
  const badge = organizationBadge(identity);
  const bars = meterBars(reading, false);
  return (
    <button type="button" className="usage-account" data-account-row={account.id} data-selected={selected || undefined} onClick={onPick}>
      <span className="usage-account-head">
        <span className="usage-account-label">{account.label}</span>
        {badge && <span className="usage-badge">{badge}</span>}
        <StatusDot status={usageStatus(reading, now)} />
        {selected && <Check size={12} />}
      </span>
      <IdentityLine identity={identity} />
      {bars.map((b) => (
        <span key={b.slot} className="usage-compact-line">
          <span>{windowLabel(b.window.windowMinutes)}</span>
          <span className="usage-track thin grow">
            <span className="usage-fill" data-tone={b.tone} style={{ width: `${b.fill}%` }} />
          </span>
        </span>
      ))}
    </button>
  );
}

function AddPanel({ label, onBack, onAdd, onClose }: { label: string; onBack(): void; onAdd(label: string): Promise<unknown>; onClose(): void }) {
  const [name, setName] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  return (
    <form
      className="usage-panel"
      onSubmit={(e) => {
        e.preventDefault();
        setRunning(true);
        setError("");
        onAdd(name).then(onClose, (err) => {
          setRunning(false);
          setError(errorMessage(err) || "Could not add this account");
        });
      }}
    >
      <button type="button" className="usage-back" onClick={onBack}>
        <ArrowLeft size={12} /> Back to accounts
      </button>
      <strong>Add {label} account</strong>
      <p className="usage-muted">Give this account a local name, then finish sign-in in your browser.</p>
      <input className="usage-input" aria-label="Account name" placeholder="Work or Personal" maxLength={48} value={name} autoFocus onChange={(e) => setName(e.target.value)} />
      <button type="submit" className="usage-primary" disabled={running}>
        {running ? "Waiting for browser…" : "Sign in and add account"}
      </button>
      {error && (
        <p className="usage-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}

const RESET_OUTCOMES: Record<CodexResetOutcome, string> = {
  reset: "Codex usage was reset.",
  nothingToReset: "There’s no active usage to reset.",
  noCredit: "No banked resets are available.",
  alreadyRedeemed: "That reset was already used.",
};

function BankedResets({ reading, now, onConsume }: { reading: UsageSnapshot; now: number; onConsume(creditId: string | undefined): Promise<CodexResetOutcome> }) {
  const credits = reading.resetCredits!;
  const [asking, setAsking] = useState<string | null>(null);
  const [applying, setApplying] = useState<string | null>(null);
  const [outcome, setOutcome] = useState("");
  if (!credits.availableCount) return null;
  const listed = credits.credits.filter((c) => c.status === "available" || c.status === "unknown");
  const unlisted = Math.max(0, credits.availableCount - listed.length);
  const cards: { key: string; credit?: ResetCredit; title: string }[] = [
    ...listed.map((c) => ({ key: c.id, credit: c, title: c.title ?? "Banked reset" })),
    ...Array.from({ length: unlisted }, (_, i) => ({ key: `unlisted-${i}`, title: `Banked reset ${listed.length + i + 1}` })),
  ];
  const use = (key: string, creditId: string | undefined) => {
    setAsking(null);
    setApplying(key);
    onConsume(creditId).then(
      (o) => setOutcome(RESET_OUTCOMES[o]),
      (e) => setOutcome(errorMessage(e) || "Could not use this reset"),
    ).finally(() => setApplying(null));
  };
  return (
    <section className="usage-resets" data-banked-resets>
      <h4>
        Banked resets <span className="usage-badge">{credits.availableCount}</span>
      </h4>
      <p className="usage-muted">
        {credits.availableCount} {credits.availableCount === 1 ? "reset" : "resets"} available
      </p>
      {cards.map(({ key, credit, title }) => (
        <div key={key} className="usage-card">
          <div className="usage-card-head">
            <span>{title}</span>
            <span className="usage-muted">
              {credit?.expiresAt == null ? "Expiry not provided" : credit.expiresAt <= now ? "Expires now" : `Expires in ${durationLabel(credit.expiresAt - now)}`}
            </span>
          </div>
          {credit?.description && <p className="usage-muted">{credit.description}</p>}
          {asking === key ? (
            <div className="usage-confirm">
              <span>Spend this reset now?</span>
              <button type="button" className="usage-secondary" onClick={() => setAsking(null)}>
                Cancel
              </button>
              <button type="button" className="usage-primary" onClick={() => use(key, credit?.id)}>
                Confirm
              </button>
            </div>
          ) : (
            <button type="button" className="usage-secondary" disabled={applying !== null} onClick={() => setAsking(key)}>
              {applying === key ? "Applying…" : "Use reset"}
            </button>
          )}
        </div>
      ))}
      {outcome && <p className="usage-line">{outcome}</p>}
    </section>
  );
}
