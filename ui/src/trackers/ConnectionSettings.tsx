// The connection settings of Jira, Linear, GitLab and Azure DevOps, each the body of its
// section on the Inbox settings page.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { openUrl } from "../lib/drag";
import { clearInboxCaches } from "../github";
import { ControlError, Row, SecondaryButton } from "../settings";
import { MaskedEmail } from "../usage";
import { failureText } from "./shared";
import * as azureDevOps from "./azureDevOps";
import * as gitlab from "./gitlab";
import * as jira from "./jira";
import * as linear from "./linear";

/** False once the component has gone, so late answers are dropped. */
function useAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

function useHidden(read: () => string[], event: string) {
  const [hidden, setHidden] = useState(read);
  useEffect(() => {
    const update = () => setHidden(read());
    window.addEventListener(event, update);
    return () => window.removeEventListener(event, update);
  }, [read, event]);
  return [hidden, setHidden] as const;
}

const noFill = { autoComplete: "off", spellCheck: false } as const;

export function JiraConnectionSettings() {
  const alive = useAlive();
  const [status, setStatus] = useState<jira.JiraStatus | null>(null);
  const [site, setSite] = useState("");
  const [email, setEmail] = useState("");
  const [token, setToken] = useState("");
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [projects, setProjects] = useState<jira.JiraProject[]>([]);
  const [hidden] = useHidden(jira.jiraHiddenProjectIds, jira.JIRA_CHANGE_EVENT);

  const loadProjects = async () => {
    try {
      const list = await jira.jiraListProjects();
      if (alive.current) setProjects(list);
    } catch (e) {
      if (!alive.current) return;
      setProjects([]);
      setMessage(failureText(e));
    }
  };
  useEffect(() => {
    void (async () => {
      try {
        const s = await jira.jiraStatus();
        if (!alive.current) return;
        setStatus(s);
        if (s.connected) await loadProjects();
      } catch (e) {
        if (alive.current) setMessage(failureText(e));
      } finally {
        if (alive.current) setLoading(false);
      }
    })();
  }, []);

  const blank = !site.trim() || !email.trim() || !token.trim();
  const connect = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || loading || blank) return;
    setBusy(true);
    setMessage(null);
    try {
      const s = await jira.jiraConnect({ site, email, token });
      if (!alive.current) return;
      setStatus(s);
      setToken("");
      clearInboxCaches();
      jira.jiraSetHiddenProjectIds([]);
      await loadProjects();
    } catch (err) {
      if (alive.current) setMessage(failureText(err));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const disconnect = async () => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      const s = await jira.jiraDisconnect();
      if (!alive.current) return;
      setStatus(s);
      setProjects([]);
      setToken("");
      clearInboxCaches();
      jira.jiraNotifyChange();
    } catch (err) {
      if (alive.current) setMessage(failureText(err));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const toggle = (id: string) => {
    const next = hidden.includes(id) ? hidden.filter((h) => h !== id) : [...hidden, id];
    clearInboxCaches();
    jira.jiraSetHiddenProjectIds(next);
  };

  if (loading) return <Row label="Checking Jira connection…" />;
  return (
    <div className="tracker-settings" data-tracker="jira">
      {status?.connected ? (
        <Row label={<span className="tracker-site">{status.site}</span>} description={status.email ? <MaskedEmail email={status.email} /> : undefined}>
          <SecondaryButton disabled={busy} onClick={() => void disconnect()}>
            {busy ? "Disconnecting" : "Disconnect"}
          </SecondaryButton>
        </Row>
      ) : (
        <form className="tracker-form" onSubmit={(e) => void connect(e)}>
          <p className="settings-row-description">
            Connect your Jira Cloud site using your Atlassian email and an API token without scopes. Disconnect deletes the saved credentials.
          </p>
          <label className="tracker-field">
            <span>Jira site</span>
            <input className="settings-input" aria-label="Jira site" required type="text" placeholder={jira.JIRA_EXAMPLE_SITE} value={site} disabled={busy} onChange={(e) => setSite(e.target.value)} {...noFill} />
          </label>
          <label className="tracker-field">
            <span>Atlassian email</span>
            <input className="settings-input" aria-label="Atlassian email" required type="email" placeholder="you@example.com" value={email} disabled={busy} onChange={(e) => setEmail(e.target.value)} {...noFill} />
          </label>
          <label className="tracker-field">
            <span>Jira API token</span>
            <input className="settings-input" aria-label="Jira API token" required type="password" placeholder="API token" value={token} disabled={busy} onChange={(e) => setToken(e.target.value)} {...noFill} />
          </label>
          <div className="tracker-actions">
            <button type="submit" className="settings-button" disabled={busy || blank}>
              {busy ? "Connecting" : "Connect"}
            </button>
            <button type="button" className="tracker-link" onClick={() => void openUrl(jira.JIRA_API_TOKENS_PAGE).catch(() => {})}>
              Create API token
            </button>
          </div>
        </form>
      )}
      {message && (
        <p role="alert" className="tracker-message">
          {message}
        </p>
      )}
      {status?.connected && (
        <div className="tracker-list">
          <div className="tracker-list-head">
            <span>Projects</span>
            <SecondaryButton disabled={busy || loading} onClick={() => void loadProjects()}>
              Refresh projects
            </SecondaryButton>
          </div>
          <p className="settings-row-description">Unchecked projects stay out of the inbox.</p>
          {projects.map((p) => (
            <label key={p.id} className="tracker-choice">
              <input type="checkbox" checked={!hidden.includes(p.id)} disabled={busy} onChange={() => toggle(p.id)} />
              {p.name} <span className="tracker-dim">{p.key}</span>
            </label>
          ))}
        </div>
      )}
    </div>
  );
}

export function LinearConnectionSettings() {
  const alive = useAlive();
  const [key, setKey] = useState("");
  const [connected, setConnected] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [teams, setTeams] = useState<linear.LinearTeam[]>([]);
  const [hidden, setHidden] = useHidden(linear.linearHiddenTeamIds, linear.LINEAR_CHANGE_EVENT);

  const loadTeams = async () => {
    try {
      const list = await linear.linearListTeams();
      if (alive.current) setTeams(list);
    } catch {
      if (alive.current) setTeams([]);
    }
  };
  useEffect(() => {
    void linear.linearStatus().then(
      (s) => {
        if (!alive.current) return;
        setConnected(s.connected);
        if (s.connected) void loadTeams();
      },
      () => {},
    );
  }, []);
  const connect = async () => {
    if (!key.trim() || busy) return;
    setBusy(true);
    setMessage(null);
    try {
      await linear.linearConnect(key);
      if (!alive.current) return;
      setKey("");
      setConnected(true);
      clearInboxCaches();
      linear.linearNotifyChange();
      await loadTeams();
    } catch (e) {
      if (!alive.current) return;
      setConnected(false);
      setMessage(failureText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const disconnect = async () => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      await linear.linearDisconnect();
      if (!alive.current) return;
      setConnected(false);
      setTeams([]);
      clearInboxCaches();
      linear.linearNotifyChange();
    } catch (e) {
      if (alive.current) setMessage(failureText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const toggle = (id: string) => {
    const next = hidden.includes(id) ? hidden.filter((h) => h !== id) : [...hidden, id];
    setHidden(next);
    linear.linearSetHiddenTeamIds(next);
    clearInboxCaches();
  };
  return (
    <div className="tracker-settings" data-tracker="linear">
      <Row label="API key" description="Create a personal API key in Linear → Settings → Security & Access. Disconnect deletes it.">
        {connected ? (
          <SecondaryButton disabled={busy} onClick={() => void disconnect()}>
            Disconnect
          </SecondaryButton>
        ) : (
          <div className="tracker-actions">
            <input className="settings-input" type="password" aria-label="Linear API key" placeholder="lin_api_…" value={key} disabled={busy} onChange={(e) => setKey(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void connect()} {...noFill} />
            <SecondaryButton disabled={busy || !key.trim()} onClick={() => void connect()}>
              {busy ? "Saving" : "Connect"}
            </SecondaryButton>
          </div>
        )}
      </Row>
      <ControlError text={message} />
      {connected && teams.length > 0 && (
        <div className="tracker-list">
          <div className="tracker-list-head">
            <span>Teams</span>
          </div>
          <p className="settings-row-description">Unchecked teams stay out of the inbox.</p>
          {teams.map((t) => (
            <button key={t.id} type="button" className="tracker-choice" aria-pressed={!hidden.includes(t.id)} onClick={() => toggle(t.id)}>
              {t.name} {t.key && <span className="tracker-dim">{t.key}</span>}
              {!hidden.includes(t.id) && <span aria-hidden> ✓</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function GitLabConnectionSettings() {
  const alive = useAlive();
  const [url, setUrl] = useState(gitlab.GITLAB_SERVICE_URL);
  const [token, setToken] = useState("");
  const [connected, setConnected] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    void gitlab.gitlabStatus().then(
      (s) => {
        if (!alive.current) return;
        setConnected(s.connected);
        setUrl(s.url);
      },
      (e) => alive.current && setMessage(failureText(e)),
    );
  }, []);
  const connect = async () => {
    if (!token.trim() || busy) return;
    setBusy(true);
    setMessage(null);
    try {
      const s = await gitlab.gitlabConnect(url, token);
      if (!alive.current) return;
      setUrl(s.url);
      setConnected(s.connected);
      setToken("");
      clearInboxCaches();
    } catch (e) {
      if (!alive.current) return;
      setConnected(false);
      setMessage(failureText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const disconnect = async () => {
    if (busy) return;
    try {
      const s = await gitlab.gitlabDisconnect(url);
      if (!alive.current) return;
      setConnected(false);
      setUrl(s.url);
      clearInboxCaches();
    } catch (e) {
      if (alive.current) setMessage(failureText(e));
    }
  };
  return (
    <div className="tracker-settings" data-tracker="gitlab">
      <Row
        label="Connection"
        description="Connect GitLab.com or a self-managed GitLab instance. Use a personal access token with API access; the token is stored locally and Disconnect deletes it."
      >
        {connected ? (
          <div className="tracker-actions">
            <span className="tracker-url" title={url}>
              {url}
            </span>
            <SecondaryButton disabled={busy} onClick={() => void disconnect()}>
              Disconnect
            </SecondaryButton>
          </div>
        ) : (
          <div className="tracker-actions">
            <input className="settings-input" type="url" aria-label="GitLab URL" placeholder={gitlab.GITLAB_SERVICE_URL} value={url} disabled={busy} onChange={(e) => setUrl(e.target.value)} autoComplete="url" spellCheck={false} />
            <input className="settings-input" type="password" aria-label="GitLab access token" placeholder="glpat-…" value={token} disabled={busy} onChange={(e) => setToken(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void connect()} {...noFill} />
            <SecondaryButton disabled={busy || !token.trim()} onClick={() => void connect()}>
              {busy ? "Saving" : "Connect"}
            </SecondaryButton>
          </div>
        )}
      </Row>
      <ControlError text={message} />
    </div>
  );
}

export function AzureDevOpsConnectionSettings() {
  const alive = useAlive();
  const [url, setUrl] = useState(azureDevOps.AZURE_DEVOPS_EXAMPLE_URL);
  const [token, setToken] = useState("");
  const [connected, setConnected] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    void azureDevOps.getAzureDevOpsStatus().then(
      (s) => {
        if (!alive.current) return;
        setConnected(s.connected);
        if (s.url) setUrl(s.url);
      },
      (e) => alive.current && setMessage(failureText(e)),
    );
  }, []);
  const connect = async () => {
    if (busy || !token.trim()) return;
    setBusy(true);
    setMessage(null);
    try {
      const s = await azureDevOps.connectAzureDevOps(url, token);
      if (!alive.current) return;
      setUrl(s.url);
      setToken("");
      setConnected(s.connected);
      clearInboxCaches();
    } catch (e) {
      if (!alive.current) return;
      setConnected(false);
      setMessage(failureText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const disconnect = async () => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      const s = await azureDevOps.disconnectAzureDevOps(url);
      if (!alive.current) return;
      setConnected(false);
      if (s.url) setUrl(s.url);
      clearInboxCaches();
    } catch (e) {
      if (alive.current) setMessage(failureText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  return (
    <div className="tracker-settings" data-tracker="azuredevops">
      <Row
        label="Connection"
        description="Connect your ADO organization with a personal access token (Boards + Repos read & write for comments). The token is stored locally and Disconnect deletes it."
      >
        {connected ? (
          <div className="tracker-actions">
            <span className="tracker-url" title={url}>
              {url}
            </span>
            <SecondaryButton disabled={busy} onClick={() => void disconnect()}>
              Disconnect
            </SecondaryButton>
          </div>
        ) : (
          <div className="tracker-actions">
            <input className="settings-input" type="url" aria-label="Azure DevOps organization URL" placeholder={azureDevOps.AZURE_DEVOPS_EXAMPLE_URL} value={url} disabled={busy} onChange={(e) => setUrl(e.target.value)} autoComplete="url" spellCheck={false} />
            <input className="settings-input" type="password" aria-label="Azure DevOps personal access token" placeholder="PAT…" value={token} disabled={busy} onChange={(e) => setToken(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void connect()} {...noFill} />
            <SecondaryButton disabled={busy || !token.trim()} onClick={() => void connect()}>
              {busy ? "Saving" : "Connect"}
            </SecondaryButton>
          </div>
        )}
      </Row>
      <ControlError text={message} />
    </div>
  );
}
