// The settings page "Inbox": the side panel's Inbox tab switch, the project
// notifications, and one section per work item source; GitHub's holds the
// connection row of the user's GitHub CLI.

import { useEffect, useReducer, useState, type ComponentType, type ReactNode } from "react";
import { openUrl } from "../../lib/drag";
import { AzureDevops, Github, Gitlab, Jira, Linear } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { ControlError, Row, SecondaryButton, SectionCard, Toggle, usePreference, type SettingsPageProps } from "../../settings";
import { GITHUB_CLI_INSTALL_URL } from "../client";
import { connectionTexts, createConnectionCheck, type ConnectionState } from "../connection";
import { inboxSettingsBlock, subscribeInboxSettingsBlocks, type InboxSettingsBlockId } from "../inboxBlocks";
import "../github.css";

export function GithubConnectionSetting() {
  const [state, setState] = useState<ConnectionState>({ status: null, loading: true, error: null });
  const [check] = useState(() => createConnectionCheck(setState));
  useEffect(() => {
    void check.check();
    return () => check.dispose();
  }, [check]);
  const texts = connectionTexts(state);
  return (
    <>
      <Row id="github-connection" label="Connection" description={texts.description}>
        <div className="github-connection-actions">
          <span className="github-connection-status" data-state={state.status?.connected && !state.loading ? "connected" : undefined}>
            {texts.status}
          </span>
          {texts.installGuide && <SecondaryButton onClick={() => void openUrl(GITHUB_CLI_INSTALL_URL).catch(() => {})}>Installation guide</SecondaryButton>}
          <SecondaryButton disabled={state.loading} onClick={() => void check.check()}>
            {state.loading ? "Checking" : "Check again"}
          </SecondaryButton>
        </div>
      </Row>
      <ControlError text={state.error} />
    </>
  );
}

function title(icon: ComponentType<{ size?: number; "aria-hidden"?: boolean }>, text: string): ReactNode {
  const Icon = icon;
  return (
    <span className="settings-provider-title">
      <Icon size={15} aria-hidden />
      {text}
    </span>
  );
}

/** A block another feature fills under its heading, or the heading with a note while nobody does. */
function Block({ id, heading, description }: { id: InboxSettingsBlockId; heading?: ReactNode; description?: string }) {
  const Filled = inboxSettingsBlock(id);
  if (Filled)
    return (
      <SectionCard id={id} title={heading} description={description}>
        <Filled />
      </SectionCard>
    );
  return (
    <SectionCard id={id} title={heading} description={description}>
      <Row label="Not available in this version" />
    </SectionCard>
  );
}

const SOURCES: { id: InboxSettingsBlockId; label: string; icon: ComponentType<{ size?: number; "aria-hidden"?: boolean }>; description?: string }[] = [
  { id: "gitlab", label: "GitLab", icon: Gitlab },
  { id: "azuredevops", label: "ADO", icon: AzureDevops, description: "Pull requests and Boards work items from your ADO organization." },
  { id: "jira", label: "Jira", icon: Jira },
  { id: "linear", label: "Linear", icon: Linear },
];

export function InboxSettingsPage(_props: SettingsPageProps) {
  const [sidebarTab, setSidebarTab] = usePreference(prefs.sidebarInboxTab);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => subscribeInboxSettingsBlocks(rerender), []);
  return (
    <>
      <SectionCard title="Side panel">
        <Row
          id="sidebar-inbox-tab"
          label="Show Inbox in the side panel"
          description="Adds an Inbox tab next to Sessions, Explorer and Changes. It lists GitHub pull requests and issues for the repository you're working in."
        >
          <Toggle label="Show Inbox in the side panel" checked={sidebarTab} onChange={setSidebarTab} />
        </Row>
      </SectionCard>
      <Block id="project-notifications" heading="Project notifications" />
      <SectionCard id="github" title={title(Github, "GitHub")} description="Pull requests, reviews, and issues, read through the GitHub CLI.">
        <GithubConnectionSetting />
      </SectionCard>
      {SOURCES.map((s) => (
        <Block key={s.id} id={s.id} heading={title(s.icon, s.label)} description={s.description} />
      ))}
    </>
  );
}
