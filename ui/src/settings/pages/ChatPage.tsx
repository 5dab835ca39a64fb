// The Chat page: how transcripts read, what the composer does, which model
// the AI helper runs, the Session overview's AI settings, saving and diffs.

import { useEffect, useState } from "react";
import { prefs, type AiHelperSetting, type ProviderTarget } from "../../lib/preferences";
import { subscribeHarnessAvailability, subscribeModelCatalogs } from "../../harness/modelRegistry";
import {
  aiHelperForMode,
  DEFAULT_NOTES_INSTRUCTIONS,
  readSessionOverviewAi,
  saveAiHelper,
  storedInstructions,
  subscribeSessionOverviewAi,
  withAiHelperTarget,
  withBackupAdded,
  writeSessionOverviewAi,
  type OverviewEffort,
  type SessionOverviewAiSettings,
} from "../chatSettings";
import { linkCardStylePref, linkPreviewModePref, promptImproverCards } from "../neighbours";
import { Row, SecondaryButton, SectionCard, Segmented, Toggle } from "../views/controls";
import { ModelTargetRow } from "../views/ModelTargetRow";
import { usePreference } from "../views/usePreference";

interface SwitchPref {
  load(): boolean;
  save(v: boolean): void;
  subscribe(l: (v: boolean) => void): () => void;
}

function SwitchRow({ id, label, switchLabel, description, pref }: { id: string; label: string; switchLabel?: string; description: string; pref: SwitchPref }) {
  const [on, setOn] = usePreference(pref);
  return (
    <Row id={id} label={label} description={description}>
      <Toggle label={switchLabel ?? label} checked={on} onChange={setOn} />
    </Row>
  );
}


function TranscriptCard() {
  const [layout, setLayout] = usePreference(prefs.transcriptLayout);
  const [linkMode, setLinkMode] = usePreference(linkPreviewModePref);
  const [cardStyle, setCardStyle] = usePreference(linkCardStylePref);
  const [linkTarget, setLinkTarget] = usePreference(prefs.terminalLinkTarget);
  return (
    <SectionCard title="Transcript" description="How a conversation reads as it grows.">
      <Row id="transcript-layout" label="Transcript layout" description="Full width keeps user prompts as a spanning card. Chat aligns them to the right with a max width, like a messaging app.">
        <Segmented label="Transcript layout" value={layout} options={[{ value: "full", label: "Full width" }, { value: "chat", label: "Chat" }]} onChange={setLayout} />
      </Row>
      <SwitchRow
        id="anchor-prompts"
        label="Anchor prompts to top"
        description="When you send, the new prompt sits at the top of the transcript and the reply grows into the space below. Turn this off to keep the classic layout, with the latest message resting on the composer."
        pref={prefs.transcriptAnchor}
      />
      <SwitchRow
        id="paced-reveal"
        label="Smooth text reveal"
        description="Reveal incoming bursts gradually. Turn this off to show received text immediately. This changes presentation timing, not processing speed."
        pref={prefs.pacedReveal}
      />
      <SwitchRow
        id="code-wrap"
        label="Wrap code"
        description="Wrap long lines in code blocks so they stay inside the block. Turn this off to scroll long lines sideways instead."
        pref={prefs.codeWrap}
      />
      <Row
        id="link-previews"
        label="Link previews"
        description="Preview web links in replies with the page's image, title and description. On hover fetches a page only when you point at its link; Always also shows each link as a chip with the site's icon and the page title (or the site name) once the reply finishes. Previews stay in memory and are never saved to disk."
      >
        <Segmented
          label="Link previews"
          value={linkMode}
          options={[{ value: "off", label: "Off" }, { value: "hover", label: "On hover" }, { value: "always", label: "Always" }]}
          onChange={setLinkMode}
        />
      </Row>
      {linkMode === "always" && (
        <Row
          label="Card style"
          description="How a link's page card looks in a reply. Compact is small, with the image at the side. Wide uses more of the reply's width to show more of the title and description. Large shows a big image above the text; Large side shows it beside the text."
        >
          <Segmented
            label="Card style"
            value={cardStyle}
            options={[{ value: "compact", label: "Compact" }, { value: "wide", label: "Wide" }, { value: "large", label: "Large" }, { value: "large-side", label: "Large side" }]}
            onChange={setCardStyle}
          />
        </Row>
      )}
      <Row
        id="terminal-links"
        label="Web links"
        description="Where web links you click open: in chats, notes, previews and terminals (such as a dev server's localhost address). Orvex opens them in the Browser panel beside the chat, or in the Browser tab when another view (such as Settings or the Whiteboard) covers the chats. Right-click a link to pick the other one."
      >
        <Segmented label="Web links" value={linkTarget} options={[{ value: "orvex", label: "Orvex" }, { value: "default", label: "Default browser" }]} onChange={setLinkTarget} />
      </Row>
    </SectionCard>
  );
}

function ComposerCard() {
  const [followUp, setFollowUp] = usePreference(prefs.followUpBehavior);
  const [controls, setControls] = usePreference(prefs.modelControls);
  return (
    <SectionCard title="Composer" description="What the composer does with what you type.">
      <Row id="follow-up" label="Follow-up behavior" description="Queue follow-ups until the active turn finishes, or steer the active turn immediately.">
        <Segmented label="Follow-up behavior" value={followUp} options={[{ value: "queue", label: "Queue" }, { value: "steer", label: "Steer" }]} onChange={setFollowUp} />
      </Row>
      <Row id="model-controls" label="Model controls" description="Show model options beside the picker instead of inside the model menu.">
        <Segmented label="Model controls" value={controls} options={[{ value: "menu", label: "Menu" }, { value: "beside", label: "Beside" }]} onChange={setControls} />
      </Row>
      <SwitchRow
        id="composer-autocorrect"
        label="Autocorrect"
        description="Spell check and autocorrect prompts in session and orvo composers. Turn this off to keep the text exactly as typed."
        pref={prefs.composerAutocorrect}
      />
      <SwitchRow
        id="continue-mode"
        label="Continue button (experimental)"
        switchLabel="Continue button"
        description="Adds Continue next to Handoff on replies. It opens a new chat beside this one with a context card that goes with your first message."
        pref={prefs.continueMode}
      />
    </SectionCard>
  );
}

const subscribeModels = (listener: () => void) => {
  const a = subscribeModelCatalogs(listener);
  const b = subscribeHarnessAvailability(listener);
  const c = prefs.aiHelper.subscribe(listener);
  return () => {
    a();
    b();
    c();
  };
};

function AiHelperCard() {
  const [setting, setSetting] = useState<AiHelperSetting>(() => prefs.aiHelper.load());
  useEffect(() => subscribeModels(() => setSetting(prefs.aiHelper.load())), []);
  const store = (next: AiHelperSetting) => {
    saveAiHelper(next);
    setSetting(prefs.aiHelper.load());
  };
  return (
    <SectionCard title="AI helper" description="Which model writes chat titles, commit messages and pull request descriptions.">
      <Row id="ai-helper" label="AI helper" description="Automatic uses the chat's provider for titles and the first installed provider for commits and PRs.">
        <Segmented
          label="AI helper"
          value={setting.mode}
          options={[{ value: "automatic", label: "Automatic" }, { value: "custom", label: "Choose a model" }]}
          onChange={(mode) => store(aiHelperForMode(mode))}
        />
      </Row>
      {setting.mode === "custom" && (
        <>
          <ModelTargetRow id="ai-helper-primary" label="Main model" target={setting.primary} onChange={(t) => store(withAiHelperTarget(setting, "primary", t))} />
          {setting.fallback ? (
            <ModelTargetRow
              id="ai-helper-fallback"
              label="Backup model"
              target={setting.fallback}
              onChange={(t) => store(withAiHelperTarget(setting, "fallback", t))}
              action={<SecondaryButton onClick={() => store({ ...setting, fallback: null })}>Remove backup</SecondaryButton>}
            />
          ) : (
            <Row label="Backup model">
              <SecondaryButton onClick={() => store(withBackupAdded(setting))}>Add backup</SecondaryButton>
            </Row>
          )}
          <div className="settings-note">
            If the main model's reply is unusable, Orvex asks it to fix the reply once, then tries the backup once. Sign-in or permission errors never switch to the backup. Helpers run without tools and can't change your files.
          </div>
        </>
      )}
    </SectionCard>
  );
}

function SessionOverviewCard() {
  const [settings, setSettings] = useState<SessionOverviewAiSettings>(readSessionOverviewAi);
  useEffect(() => subscribeSessionOverviewAi(() => setSettings(readSessionOverviewAi())), []);
  const store = (next: SessionOverviewAiSettings) => {
    writeSessionOverviewAi(next);
    setSettings(readSessionOverviewAi());
  };
  const shown = settings.instructions === "" ? DEFAULT_NOTES_INSTRUCTIONS : settings.instructions;
  const isDefault = storedInstructions(shown) === "";
  return (
    <SectionCard
      title="Session overview"
      description="The AI buttons and Auto in a chat's Session overview. The Summary only grows: each run adds what is new and replaces the Left off line."
    >
      <Row id="session-metadata-ai-model" label="Model" description="Same as AI helper follows the AI helper settings above.">
        <Segmented
          label="Session overview model"
          value={settings.helper ? "custom" : "same"}
          options={[{ value: "same", label: "Same as AI helper" }, { value: "custom", label: "Choose a model" }]}
          onChange={(v) => store({ ...settings, helper: v === "same" ? null : (settings.helper ?? { provider: "claude" }) })}
        />
      </Row>
      {settings.helper && (
        <ModelTargetRow id="session-metadata-ai-target" label="Notes model" target={settings.helper} onChange={(t: ProviderTarget) => store({ ...settings, helper: t })} />
      )}
      <Row
        id="session-metadata-ai-effort"
        label="Effort"
        description="How hard the model thinks when it writes the label and Summary. Automatic lets the provider decide; providers without an effort setting ignore it."
      >
        <Segmented
          label="Effort"
          value={settings.effort ?? "auto"}
          options={[{ value: "auto", label: "Automatic" }, { value: "low", label: "Low" }, { value: "medium", label: "Medium" }, { value: "high", label: "High" }]}
          onChange={(v) => {
            const { effort: _old, ...rest } = settings;
            store(v === "auto" ? rest : { ...rest, effort: v as OverviewEffort });
          }}
        />
      </Row>
      <Row
        id="session-metadata-auto-notes"
        label="Auto summary for new chats"
        description="A minute after a turn ends, the AI adds what is new to the chat's Summary and writes a label if it has none. Each chat has its own Auto switch in its Session overview. Uses one AI helper call per quiet turn."
      >
        <Toggle label="Auto summary for new chats" checked={settings.autoDefault} onChange={(on) => store({ ...settings, autoDefault: on })} />
      </Row>
      <div className="settings-row flex-col !items-stretch" id="setting-session-metadata-instructions" data-setting-id="session-metadata-instructions">
        <div className="flex items-start justify-between gap-3">
          <div className="settings-row-text">
            <div className="settings-row-label">Notes instructions</div>
            <div className="settings-row-description">How the notes should look. The fixed rules (only new points, one point per outcome, the Left off line) always apply.</div>
          </div>
          <SecondaryButton disabled={isDefault} onClick={() => store({ ...settings, instructions: "" })}>
            Reset to default
          </SecondaryButton>
        </div>
        <textarea
          className="settings-textarea"
          rows={6}
          aria-label="Notes instructions"
          value={shown}
          spellCheck={false}
          onChange={(e) => store({ ...settings, instructions: storedInstructions(e.currentTarget.value) })}
        />
      </div>
    </SectionCard>
  );
}

export function ChatPage() {
  const [diffView, setDiffView] = usePreference(prefs.diffViewer);
  const Improver = promptImproverCards();
  return (
    <>
      <TranscriptCard />
      <ComposerCard />
      <AiHelperCard />
      <SessionOverviewCard />
      {Improver && <Improver />}
      <SectionCard title="Editor" description="What happens when you save a file in the workspace editor.">
        <SwitchRow id="format-on-save" label="Format on save" description="Run Prettier on supported files before writing. Off keeps the text you typed, including quote style." pref={prefs.formatOnSave} />
      </SectionCard>
      <SectionCard title="Code review" description="Where a turn's changes open when you go to read them.">
        <Row
          id="diff-view"
          label="Diff view"
          description="Editor keeps working-tree changes in the file. Unified stacks every changed file in one review, with sticky headers and collapsed unchanged lines."
        >
          <Segmented label="Diff view" value={diffView} options={[{ value: "editor", label: "Editor" }, { value: "unified", label: "Unified" }]} onChange={setDiffView} />
        </Row>
      </SectionCard>
      <SectionCard title="Extras" description="Idle animation, and nothing else. Turn both off for a still workspace.">
        <SwitchRow
          id="composer-mascot"
          label="Composer mascot"
          description="When a turn is running, the project mascot runs along the composer, bonks the scroll-to-latest button the first time, then jumps it, and sometimes grabs a coin."
          pref={prefs.composerRunner}
        />
        <SwitchRow
          id="empty-session-games"
          label="Empty session games"
          description="Pac-man and snake idle on the empty-session grid. Hover the band to take control of whichever is on screen. Turn this off to keep the pane still."
          pref={prefs.gridArcadeEnabled}
        />
      </SectionCard>
    </>
  );
}
