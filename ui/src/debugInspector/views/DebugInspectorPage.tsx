// Settings → Debug Inspector: the window's diagnostic capture buffer and, on
// request only, the bounded local transcript evidence of one native session.
// Nothing here starts, resumes or probes a provider.

import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { clearTrace, exportTrace, setTraceEnabled, subscribeTrace, traceState, type TraceEvent } from "../../harness/trace";
import { providerAccounts, useProviderAccountsVersion } from "../../usage";
import { currentSessionHost } from "../../workspace";
import { isOrvoSession } from "../../orvos";
import { Row, SectionCard, Segmented, type SettingsPageProps, type SettingsSessionRow } from "../../settings";
import {
  CHRONOLOGY,
  compareQuota,
  eventDetails,
  latestTurnUsage,
  liveUsage,
  quotaAccounts,
  quotaInterval,
  LOCAL_READ_FAILED,
  readLocalEvidence,
  readSessionIdentity,
  RESET_UNKNOWN,
  timelineModel,
  USAGE_COLUMNS,
  USAGE_SCOPES,
  usageTableModel,
  type LocalEvidence,
  type Measurement,
} from "../state";
import "../debugInspector.css";

type View = "overview" | "timeline" | "local" | "quota";
const fmt = (n: number | null | undefined) => (typeof n === "number" ? n.toLocaleString() : "Unknown");
const when = (ms: number) => new Date(ms).toLocaleString();

export function UsageTable({ measurements, aggregate }: { measurements: readonly Measurement[]; aggregate: boolean }) {
  if (!measurements.length) return <p className="di-note">No reported usage in this scope. Missing fields remain unknown.</p>;
  const model = usageTableModel(measurements, aggregate);
  return (
    <div className="di-usage">
      <p className="di-note">
        {model.cacheWriters} records report cache writes. Cache reuse can be compared only where reads and writes are reported. Repeated writes do not prove a cache miss. Codex inclusive input already contains cache reads; Claude raw input is uncached. Reasoning and TTL counters are subsets.
      </p>
      <table className="di-table">
        <caption className="sr-only">Reported usage by measurement identity and scope</caption>
        <thead>
          <tr>
            <th>Identity / scope</th>
            {USAGE_COLUMNS.map(([key, label]) => <th key={key}>{label}</th>)}
          </tr>
        </thead>
        <tbody>
          {model.sums && (
            <tr className="di-sum">
              <td>Sum of this scope only</td>
              {USAGE_COLUMNS.map(([key]) => <td key={key}>{fmt(model.sums![key])}</td>)}
            </tr>
          )}
          {model.rows.map((m, i) => (
            <tr key={`${m.identity}-${i}`}>
              <td>
                <div>{m.identity}</div>
                <div className="di-sub">{[m.scope, m.model, m.timestamp ? when(Date.parse(m.timestamp)) : undefined].filter(Boolean).join(" · ")}</div>
              </td>
              {USAGE_COLUMNS.map(([key]) => <td key={key}>{fmt(m[key])}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
      {model.clipped && <p className="di-note">Latest 100 rows shown; selected-scope totals include all retained records.</p>}
    </div>
  );
}

export function LocalEvidencePanel({ chatId, sessions, onEvidence }: { chatId: string; sessions: readonly SettingsSessionRow[]; onEvidence(e: LocalEvidence | null): void }) {
  const [mode, setMode] = useState<"session" | "native">("session");
  const [provider, setProvider] = useState<"claude" | "codex">("claude");
  const [account, setAccount] = useState("default");
  useProviderAccountsVersion();
  const nativeAccounts = providerAccounts(provider);
  const [nativeId, setNativeId] = useState("");
  const [phase, setPhase] = useState<"idle" | "loading" | "ready" | "failed">("idle");
  const [evidence, setEvidence] = useState<LocalEvidence | null>(null);
  const [scope, setScope] = useState("message");
  const generation = useRef(0);
  useEffect(() => {
    generation.current += 1;
    setPhase("idle");
    setEvidence(null);
    onEvidence(null);
  }, [chatId, mode, provider, account, nativeId]); // eslint-disable-line react-hooks/exhaustive-deps

  const read = async () => {
    if (phase === "loading") return;
    const mine = ++generation.current;
    setPhase("loading");
    try {
      let target: { provider: "claude" | "codex"; nativeId: string; accountId: string };
      if (mode === "session") {
        target = await readSessionIdentity(chatId, isOrvoSession(chatId));
        const saved = sessions.find((s) => s.id === chatId);
        if (!saved || saved.harness !== target.provider) throw new Error("mismatch");
      } else {
        target = { provider, nativeId: nativeId.trim(), accountId: account };
      }
      const got = await readLocalEvidence(target.provider, target.nativeId, target.accountId);
      if (mine !== generation.current) return;
      setEvidence(got);
      setScope(got.provider === "claude" ? "message" : "session-cumulative");
      setPhase("ready");
      onEvidence(got);
    } catch {
      if (mine === generation.current) setPhase("failed");
    }
  };
  const disabled = phase === "loading" || (mode === "session" ? !chatId : !nativeId.trim());
  return (
    <div className="di-panel">
      <p className="di-note">
        Read Claude Code or Codex transcript metadata on this machine. Choose a saved Orvex chat, or provide an exact native ID from an accessible interactive/Desktop session in the same account store. Desktop sessions outside that store and other providers’ local formats are unsupported.
      </p>
      <div className="di-controls">
        <select aria-label="Evidence selection" value={mode} onChange={(e) => setMode(e.target.value as "session" | "native")}>
          <option value="session">Selected Orvex chat</option>
          <option value="native">Exact native session</option>
        </select>
        {mode === "native" && (
          <>
            <select aria-label="Native provider" value={provider} onChange={(e) => { setProvider(e.target.value as "claude" | "codex"); setAccount("default"); }}>
              <option value="claude">Claude Code</option>
              <option value="codex">Codex</option>
            </select>
            <select aria-label="Native account" value={account} onChange={(e) => setAccount(e.target.value)}>
              {nativeAccounts.map((a) => <option key={a.id} value={a.id}>{a.label}</option>)}
            </select>
            <input aria-label="Native session ID" className="di-mono" maxLength={128} value={nativeId} onChange={(e) => setNativeId(e.target.value)} />
          </>
        )}
        <button type="button" className="di-button" disabled={disabled} onClick={() => void read()}>
          {phase === "loading" ? "Reading metadata…" : "Read local metadata"}
        </button>
      </div>
      {phase === "idle" && <p className="di-note">No local files have been read. This action reads metadata only; it never resumes or probes a provider.</p>}
      {phase === "loading" && <p className="di-note" role="status">Reading a bounded snapshot of the selected transcript…</p>}
      {phase === "failed" && <p className="di-error" role="alert">{LOCAL_READ_FAILED}</p>}
      {phase === "ready" && evidence && (
        <div className="di-evidence">
          <p><b>{evidence.source}</b> · {when(evidence.observedAt)} · account {evidence.accountId}</p>
          <p>
            {evidence.readBytes.toLocaleString()} / {evidence.fileBytes.toLocaleString()} bytes · {evidence.measurements.length} measurements · {evidence.truncated ? "Partial coverage" : "Bounded file coverage"} ·{" "}
            {evidence.changedDuringRead ? "File changed during read; retry for a consistent snapshot" : "File stable during read"}
          </p>
          <p>{evidence.malformedLines} malformed lines · {evidence.partialLines} partial lines skipped. Re-reading replaces this snapshot; it never adds usage to live totals.</p>
          <select aria-label="Local usage scope" value={scope} onChange={(e) => setScope(e.target.value)}>
            {["message", "session-cumulative", "sdk-result", "last-response"].map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
          <UsageTable measurements={evidence.measurements.filter((m) => m.scope === scope)} aggregate={scope === "message"} />
          <p className="di-note">
            {evidence.limitations.join(" ")} Last-response snapshots and cumulative counters overlap; they are displayed separately. Model requests, retries, cache misses and subscription billing may remain hidden.
          </p>
        </div>
      )}
    </div>
  );
}

export function Overview({ events, dropped }: { events: readonly TraceEvent[]; dropped: number }) {
  if (!events.length)
    return <p className="di-note">No activity captured for this selection. Existing sessions continue normally. Use Local evidence to inspect an accessible saved native transcript.</p>;
  const count = (...kinds: string[]) => events.filter((e) => kinds.includes(e.kind)).length;
  const submissions = events.filter((e) => e.kind === "submission");
  const cards: Array<[string, number, string?]> = [
    ["Submissions", submissions.length, `${submissions.filter((e) => e.authorship === "user").length} user · ${submissions.filter((e) => e.authorship === "automation").length} automation`],
    ["Dispatch attempts", count("dispatch")],
    ["Observed responses", count("response")],
    ["Tool calls", count("tool", "subagent-tool")],
    ["Process launches", count("process-launch")],
    ["Helper operations", count("helper")],
  ];
  return (
    <div className="di-panel">
      <div className="di-cards">
        {cards.map(([label, n, line]) => (
          <div key={label} className="di-card"><div className="di-card-n">{n}</div><div>{label}</div>{line && <div className="di-sub">{line}</div>}</div>
        ))}
      </div>
      <h4>Reported turn usage</h4>
      <p className="di-note">
        Latest reported aggregate per dispatch: raw Claude SDK result or normalized turn usage from other adapters. Message and cumulative measurements are separate in Timeline. Helpers without usage stay unknown. Streaming chunks are never counted as responses.
      </p>
      <UsageTable measurements={latestTurnUsage(events)} aggregate />
      <div className="di-card di-coverage" role="note" aria-label="Evidence coverage">
        <h4>Evidence coverage</h4>
        <p className="di-note">
          Shared local harness dispatch, tool lifecycle, process launches/exits and helper boundaries are observed across providers. Claude exposes message/result usage and explicit compaction; Codex exposes completed item IDs and cumulative usage. Other providers expose only fields their adapters report. Tool labels use safe categories where native names are unavailable.
        </p>
        <p className="di-note">
          Observed responses are not actual network requests. Opaque CLIs may hide retries, helpers or cache behavior. Remote-host/cloud execution is outside this window’s local trace. RC turns are labeled only where the adapter identifies external activity. Pause, restart, unobserved windows and retention create gaps; {dropped} events were evicted. Clearing diagnostics never clears agents, transcripts or quota.
        </p>
      </div>
    </div>
  );
}

export function EventDetailsCard({ event }: { event: TraceEvent }) {
  const usage = event.usage as unknown as Measurement | undefined;
  return (
    <div className="di-card di-details" role="region" aria-label="Event details">
      <h4>Event details</h4>
      <dl>
        {eventDetails(event).map(([label, value]) => (
          <div key={label}><dt>{label}</dt><dd>{value}</dd></div>
        ))}
      </dl>
      {usage && <UsageTable measurements={[usage]} aggregate={false} />}
    </div>
  );
}

export function TimelinePanel({ events }: { events: readonly TraceEvent[] }) {
  const [provider, setProvider] = useState("");
  const [kind, setKind] = useState("");
  const [selected, setSelected] = useState<string | null>(null);
  const [scope, setScope] = useState<string>("turn");
  const model = timelineModel(events, provider, kind);
  const chosen = model.shown.find((e) => e.id === selected);
  return (
    <div className="di-panel">
      <div className="di-controls">
        <select aria-label="Trace provider" value={provider} onChange={(e) => setProvider(e.target.value)}>
          <option value="">All providers</option>
          {model.providers.map((p) => <option key={p} value={p}>{p}</option>)}
        </select>
        <select aria-label="Event type" value={kind} onChange={(e) => setKind(e.target.value)}>
          <option value="">All event types</option>
          {model.kinds.map((k) => <option key={k} value={k}>{k}</option>)}
        </select>
      </div>
      {model.shown.length === 0 ? (
        <p className="di-note">No matching events.</p>
      ) : (
        <div className="di-scroll">
          <table className="di-table">
            <caption className="sr-only">Correlated diagnostic event timeline</caption>
            <thead><tr><th>Time</th><th>Event</th><th>Provider / purpose</th><th>Activity</th><th>State</th></tr></thead>
            <tbody>
              {model.shown.map((e) => (
                <tr key={e.id} data-selected={e.id === selected || undefined}>
                  <td>{new Date(e.at).toLocaleTimeString()}</td>
                  <td><button type="button" className="di-link" aria-pressed={e.id === selected} onClick={() => setSelected(e.id === selected ? null : e.id)}>{e.kind}</button></td>
                  <td>{e.provider ?? "Unknown"}<div className="di-sub">{e.purpose}</div></td>
                  <td>{e.activity ?? ""}</td>
                  <td>{e.state ?? "Observed"}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <p className="di-note">Latest 200 matching events shown. Select a row for correlation and source. Replays update the same record within the bounded identity horizon.</p>
      {chosen && <EventDetailsCard event={chosen} />}
      <select aria-label="Live usage scope" value={scope} onChange={(e) => setScope(e.target.value)}>
        {USAGE_SCOPES.map((s) => <option key={s} value={s}>{s}</option>)}
      </select>
      <UsageTable measurements={liveUsage(model.matching, scope)} aggregate={scope === "message" || scope === "turn"} />
    </div>
  );
}

const INTERPRETATION_LIMITS =
  "Reported tokens and cache usage describe observed execution. Quota percentages describe the whole account. Other applications/devices, hidden CLI retries and provider-side subscription weighting are unavailable. A percentage change cannot establish exact per-session billing or causation. Possible explanations include helpers, compaction, additional tools and repeated cache creation; investigate trace evidence before drawing a conclusion.";

export function QuotaPanel({ events, evidence }: { events: readonly TraceEvent[]; evidence: LocalEvidence | null }) {
  const quotas = traceState().quotas;
  const accounts = quotaAccounts(quotas);
  const [account, setAccount] = useState(accounts[0] ?? "");
  const readings = quotas.filter((q) => `${q.provider}:${q.accountId}` === (accounts.includes(account) ? account : accounts[0]));
  const [from, setFrom] = useState<number | null>(null);
  const [to, setTo] = useState<number | null>(null);
  const limits = <div className="di-card di-limits" role="note"><h4>Interpretation limits</h4><p className="di-note">{INTERPRETATION_LIMITS}</p></div>;
  if (!readings.length)
    return (
      <div className="di-panel">
        <p className="di-note">No successful cached quota readings observed. Normal account usage controls may provide readings later; the inspector will not request them.</p>
        {limits}
      </div>
    );
  const fromIndex = Math.min(from ?? 0, readings.length - 1);
  const toIndex = Math.min(to ?? readings.length - 1, readings.length - 1);
  const a = readings[fromIndex]!;
  const b = readings[toIndex]!;
  const rows = compareQuota(a, b);
  const interval = rows.length ? quotaInterval(events, a, b, evidence) : null;
  return (
    <div className="di-panel">
      <p className="di-note">Only quota readings already obtained by normal Orvex activity appear here. The inspector never refreshes provider quota. Compare two observations for the same account and reset window.</p>
      <div className="di-controls">
        <select aria-label="Quota account" value={account} onChange={(e) => { setAccount(e.target.value); setFrom(null); setTo(null); }}>{accounts.map((k) => <option key={k} value={k}>{k}</option>)}</select>
        <select aria-label="From observation" value={fromIndex} onChange={(e) => setFrom(Number(e.target.value))}>{readings.map((q, i) => <option key={i} value={i}>{when(q.updatedAt)}</option>)}</select>
        <select aria-label="To observation" value={toIndex} onChange={(e) => setTo(Number(e.target.value))}>{readings.map((q, i) => <option key={i} value={i}>{when(q.updatedAt)}</option>)}</select>
      </div>
      {!interval ? (
        <p className="di-note">{CHRONOLOGY} {readings.length} readings retained.</p>
      ) : (
        <>
          <table className="di-table">
            <caption className="sr-only">Account-wide quota comparison</caption>
            <thead><tr><th>Window</th><th>Remaining before</th><th>Remaining after</th><th>Used change</th></tr></thead>
            <tbody>{rows.map((r) => <tr key={r.name}><td>{r.name}</td><td>{r.before.toFixed(1)}%</td><td>{r.after.toFixed(1)}%</td><td>{r.change == null ? RESET_UNKNOWN : `${r.change.toFixed(1)} percentage points`}</td></tr>)}</tbody>
          </table>
          <p className="di-note">
            {interval.submissions} submissions · {interval.dispatches} dispatches · {interval.responses} response observations recorded inside this interval. Aggregate usage below requires a settled operation with covered start and end; cross-boundary or missing lifecycle evidence is excluded.
          </p>
          <UsageTable measurements={interval.settled} aggregate />
          {evidence && (
            <section aria-label="Historical local evidence in this interval">
              <h4>Historical local evidence in this interval</h4>
              <p className="di-note">
                {evidence.source} · native session {evidence.nativeId} · account {evidence.accountId}. This is shown separately from live totals. Only matching-account records with provider timestamps can be placed in the interval; missing timestamps remain unavailable. File and retention limits may omit activity. Codex cumulative snapshots overlap and are never summed.
              </p>
              <UsageTable measurements={interval.local ?? []} aggregate={evidence.provider === "claude"} />
            </section>
          )}
        </>
      )}
      {limits}
    </div>
  );
}

/** The sanitized report, with the last local evidence's measurements. */
export function reportText(evidence: LocalEvidence | null): string {
  return exportTrace(evidence);
}

export function DebugInspectorPage({ host }: SettingsPageProps) {
  const snapshot = useSyncExternalStore(subscribeTrace, () => traceState().events.length + ":" + traceState().enabled + ":" + traceState().quotas.length);
  void snapshot;
  const trace = traceState();
  const [view, setView] = useState<View>("overview");
  const [chatId, setChatId] = useState("");
  const [evidence, setEvidence] = useState<LocalEvidence | null>(null);
  const [status, setStatus] = useState("");
  // The saved chats, with the chats open in this window that the list has not caught up with.
  const open = (currentSessionHost()?.sessions() ?? []).filter((s) => !host.sessions.some((x) => x.id === s.id));
  const sessions: SettingsSessionRow[] = [...host.sessions, ...open.map((s) => ({ id: s.id, title: s.title, harness: s.harness, cwd: s.cwd }))];
  const events = chatId ? trace.events.filter((e) => e.sessionId === chatId) : trace.events;
  const seen = [...new Set(trace.events.map((e) => e.sessionId).filter((id): id is string => !!id && !sessions.some((s) => s.id === id)))];

  const exportReport = () => {
    const blob = new Blob([reportText(evidence)], { type: "application/json" });
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = "orvex-debug-inspector.json";
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    setStatus("Sanitized report exported. Review before sharing.");
  };
  const copyReport = () =>
    navigator.clipboard.writeText(reportText(evidence)).then(
      () => setStatus("Sanitized report copied. Identifiers are replaced with report-local aliases."),
      () => setStatus("Copy failed. Use Export report to save the sanitized file."),
    );

  return (
    <SectionCard title="Read-only diagnostics" description="Observe existing activity. Inspector controls affect only the diagnostic buffer.">
      <Row
        label={<><span className="di-dot" data-on={trace.enabled || undefined} /> {trace.enabled ? "Capturing metadata" : "Capture paused"}</>}
        description={`Memory only · this window · ${trace.events.length.toLocaleString()} / 2,000 events`}
      >
        <div className="di-controls">
          <button type="button" className="di-button" onClick={() => setTraceEnabled(!trace.enabled)}>{trace.enabled ? "Pause capture" : "Resume capture"}</button>
          <button type="button" className="di-button" onClick={() => clearTrace()}>Clear buffer</button>
          <button type="button" className="di-button" onClick={() => void copyReport()}>Copy report</button>
          <button type="button" className="di-button" onClick={exportReport}>Export report</button>
        </div>
      </Row>
      {status && <p className="di-note" role="status">{status}</p>}
      <div className="di-controls di-views">
        <Segmented<View> label="Debug Inspector views" value={view} onChange={setView} options={[{ value: "overview", label: "Overview" }, { value: "timeline", label: "Timeline" }, { value: "local", label: "Local evidence" }, { value: "quota", label: "Quota" }]} />
        <select aria-label="Inspector session" value={chatId} onChange={(e) => { setChatId(e.target.value); setEvidence(null); }}>
          <option value="">All sessions</option>
          {sessions.map((s) => <option key={s.id} value={s.id}>{s.title || s.id}</option>)}
          {seen.map((id) => <option key={id} value={id}>{id}</option>)}
        </select>
      </div>
      {view === "overview" && <Overview events={events} dropped={trace.dropped} />}
      {view === "timeline" && <TimelinePanel key={chatId} events={events} />}
      {view === "local" && <LocalEvidencePanel chatId={chatId} sessions={sessions} onEvidence={setEvidence} />}
      {view === "quota" && <QuotaPanel events={trace.events} evidence={evidence} />}
    </SectionCard>
  );
}
