// The left column's "Time breakdown": projects, apps, sites and the phone,
// each a section that folds by its header and shows its total while folded.

import { useState, type ReactNode } from "react";
import { timeOfDay, type PhoneSummary, type WatchSummary } from "../client";
import type { Loaded } from "../viewState";
import { durationText, plural, type Folded, type ProjectRow, type SectionId } from "../model";

const PHONE_APPS = 10;
const MIN_BAR_PCT = 2;

function Section({ id, title, note, total, folded, onFold, children }: { id: SectionId; title: string; note?: string; total: number; folded: boolean; onFold(id: SectionId): void; children: ReactNode }) {
  return (
    <section className="activity-section" data-section={id}>
      <button type="button" className="activity-section-head" aria-expanded={!folded} onClick={() => onFold(id)}>
        <span className="activity-section-title">{title}</span>
        {note && <span className="activity-dim">{note}</span>}
        {folded && <span className="activity-section-total">{durationText(total)}</span>}
      </button>
      {!folded && <div className="activity-section-body">{children}</div>}
    </section>
  );
}

const Bar = ({ value, largest }: { value: number; largest: number }) => (
  <span className="activity-bar" aria-hidden>
    <span style={{ width: `${Math.max(MIN_BAR_PCT, (value / Math.max(1, largest)) * 100)}%` }} />
  </span>
);

function SiteRow({ site, largest }: { site: WatchSummary["sites"][number]; largest: number }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="activity-row">
      <div className="activity-row-line">
        <span className="activity-row-name">{site.domain}</span>
        {site.titles.length > 0 && (
          <button type="button" className="activity-link" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
            {plural(site.titles.length, "tab", "tabs")}
          </button>
        )}
        <span className="activity-row-time">{durationText(site.ms)}</span>
      </div>
      <Bar value={site.ms} largest={largest} />
      {open && (
        <ul className="activity-titles">
          {site.titles.map((t, i) => (
            <li key={i}>
              <span>{t.title}</span>
              <span className="activity-row-time">{durationText(t.ms)}</span>
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

export interface BreakdownProps {
  projects: ProjectRow[] | null;
  watch: WatchSummary | null;
  showApps: boolean;
  showSites: boolean;
  phone: Loaded<PhoneSummary> | null;
  folded: Folded;
  onFold(id: SectionId): void;
}

export function Breakdown({ projects, watch, showApps, showSites, phone, folded, onFold }: BreakdownProps) {
  const desktop = watch?.available ? watch : null;
  const largestProject = Math.max(0, ...(projects ?? []).map((p) => p.agentMs));
  return (
    <div className="activity-breakdown">
      <h3 className="activity-column-title">Time breakdown</h3>
      {projects && (
        <Section id="projects" title="Projects" note={String(projects.length)} total={projects.reduce((n, p) => n + p.agentMs, 0)} folded={folded.projects} onFold={onFold}>
          {projects.length === 0 ? (
            <p className="activity-dim">No agent work logged.</p>
          ) : (
            <ul>
              {projects.map((p) => (
                <li key={p.cwd} className="activity-row" title={p.cwd} data-project={p.name}>
                  <div className="activity-row-line">
                    <span className="activity-row-name">{p.name}</span>
                    <span className="activity-row-time">{durationText(p.agentMs)}</span>
                  </div>
                  <Bar value={p.agentMs} largest={largestProject} />
                  <div className="activity-dim activity-row-detail">
                    {plural(p.prompts, "prompt", "prompts")}
                    {p.branches.length > 0 && ` · ${p.branches.join(", ")}`}
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Section>
      )}
      {showApps && desktop && (
        <Section id="apps" title="Apps" note="ActivityWatch" total={desktop.apps.reduce((n, a) => n + a.ms, 0)} folded={folded.apps} onFold={onFold}>
          {desktop.apps.length === 0 ? (
            <p className="activity-dim">No app time recorded.</p>
          ) : (
            <ul>
              {desktop.apps.map((a) => (
                <li key={a.app} className="activity-row">
                  <div className="activity-row-line">
                    <span className="activity-row-name">{a.app}</span>
                    <span className="activity-row-time">{durationText(a.ms)}</span>
                  </div>
                  <Bar value={a.ms} largest={Math.max(...desktop.apps.map((x) => x.ms))} />
                </li>
              ))}
            </ul>
          )}
        </Section>
      )}
      {showSites && desktop && (
        <Section id="sites" title="Sites" note="Browser extension" total={desktop.sites.reduce((n, s) => n + s.ms, 0)} folded={folded.sites} onFold={onFold}>
          {!desktop.hasWeb ? (
            <p className="activity-dim">Add the ActivityWatch browser extension (Chrome, Edge, Firefox) to see time per website and tab.</p>
          ) : desktop.sites.length === 0 ? (
            <p className="activity-dim">No website time recorded.</p>
          ) : (
            <ul>
              {desktop.sites.map((s) => (
                <SiteRow key={s.domain} site={s} largest={Math.max(...desktop.sites.map((x) => x.ms))} />
              ))}
            </ul>
          )}
        </Section>
      )}
      {phone && <PhoneSection phone={phone} folded={folded.phone} onFold={onFold} />}
    </div>
  );
}

function PhoneSection({ phone, folded, onFold }: { phone: Loaded<PhoneSummary>; folded: boolean; onFold(id: SectionId): void }) {
  const data = phone.data;
  const apps = data?.apps ?? [];
  const lastSync = Math.max(0, ...(data?.devices ?? []).map((d) => d.lastSync));
  let body: ReactNode;
  if (phone.loading && !data) body = <p className="activity-dim">Loading phone time…</p>;
  else if (phone.error) body = <p className="activity-dim">Phone screen time is unavailable right now.</p>;
  else if (!data?.available) body = <p className="activity-dim">No phone has shared screen time yet. In Orvex, turn on Settings → Share screen time with PC.</p>;
  else if (!apps.length) body = <p className="activity-dim">No phone use in this period.</p>;
  else
    body = (
      <>
        <ul>
          {[...apps]
            .sort((a, b) => b.ms - a.ms)
            .slice(0, PHONE_APPS)
            .map((a) => (
              <li key={a.app} className="activity-row">
                <div className="activity-row-line">
                  <span className="activity-row-name">{a.app}</span>
                  <span className="activity-row-time">{durationText(a.ms)}</span>
                </div>
                <Bar value={a.ms} largest={Math.max(...apps.map((x) => x.ms))} />
              </li>
            ))}
        </ul>
        {lastSync > 0 && <p className="activity-dim">Last synced {timeOfDay(lastSync)}</p>}
      </>
    );
  return (
    <Section id="phone" title="Phone" note={data?.devices[0]?.name} total={apps.reduce((n, a) => n + a.ms, 0)} folded={folded} onFold={onFold}>
      {body}
    </Section>
  );
}
