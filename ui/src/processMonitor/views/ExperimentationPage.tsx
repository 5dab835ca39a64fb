// Settings → Experimentation: the preview switches, the process monitor's
// among them. This page only stores the values; each feature reads its own.

import { useState } from "react";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { Row, SectionCard, Toggle, type SettingsPageProps } from "../../settings";

interface SwitchRow {
  id?: string;
  label: string;
  description: string;
  pref: { load(): boolean; save(v: boolean): void; subscribe(l: (v: boolean) => void): () => void };
}

function SwitchSetting({ row }: { row: SwitchRow }) {
  const value = usePreferenceValue(row.pref);
  return (
    <Row id={row.id} label={row.label} description={row.description}>
      <Toggle label={row.label} checked={value} onChange={(v) => row.pref.save(v)} />
    </Row>
  );
}

/** The field's text on leaving it: a number rounded into 5..60, 15 when empty or not a number. */
export function settleIdleMinutes(text: string): number {
  const n = Number(text.trim());
  if (text.trim() === "" || !Number.isFinite(n)) return 15;
  return Math.min(60, Math.max(5, Math.round(n)));
}

function IdleMinutes() {
  // The minutes announce no change, so the field keeps what it saved itself:
  // left, it shows the number stored, not the one read when the page opened.
  const [stored, setStored] = useState(() => prefs.interactiveIdleMinutes.load());
  const [text, setText] = useState<string | null>(null);
  const save = (minutes: number) => {
    prefs.interactiveIdleMinutes.save(minutes);
    setStored(prefs.interactiveIdleMinutes.load());
  };
  return (
    <Row
      id="interactive-idle"
      label="Interactive idle shutdown"
      description="Stop an empty Claude Interactive process after 5–60 idle minutes, only when no background work or interaction is pending. The next message resumes the same native session."
    >
      <input
        type="number"
        min={5}
        max={60}
        aria-label="Interactive idle shutdown minutes"
        className="settings-number-input"
        value={text ?? String(stored)}
        onChange={(e) => {
          setText(e.target.value);
          const n = Number(e.target.value);
          if (e.target.value.trim() !== "" && Number.isFinite(n) && n >= 5 && n <= 60) save(Math.round(n));
        }}
        onBlur={() => {
          save(settleIdleMinutes(text ?? String(stored)));
          setText(null);
        }}
      />
    </Row>
  );
}

const SWITCHES_AFTER_IDLE: SwitchRow[] = [
  {
    id: "interactive-folder-trust",
    label: "Trust chat folders for Claude Interactive",
    description:
      "Before Claude Interactive starts, mark the chat's folder as trusted in Claude's own settings, so Claude never stops at its hidden “Do you trust this folder?” question. Turn off to have Claude ask in the native terminal instead.",
    pref: prefs.interactiveFolderTrust,
  },
  {
    label: "Detailed context",
    description:
      "Show the full context inspector with usage breakdowns, quota, costing, skills, and System & Tools details. Values are estimated and might not be fully accurate yet.",
    pref: prefs.detailedContext,
  },
  {
    label: "Remaining quota",
    description: "Show plan limits as quota remaining—for example, 42% left—instead of quota already used.",
    pref: prefs.remainingQuota,
  },
  {
    id: "all-accounts-usage",
    label: "All accounts usage",
    description:
      "Show usage for every configured provider account in the bottom bar at once, instead of only the selected account. Extra accounts collapse into a +N chip.",
    pref: prefs.allAccountsUsage,
  },
  {
    id: "compact-model-labels",
    label: "Compact model labels",
    description: "Show each compact sidebar thread’s model, including the model handling its active turn when it differs from the next-turn selection.",
    pref: prefs.compactModelLabels,
  },
  {
    id: "gpu-terminal-rendering",
    label: "GPU terminal rendering",
    description:
      "Draw visible terminals with the graphics card (WebGL) instead of the CPU, which helps during heavy output. Up to 8 terminals use it at once; if the GPU fails, a terminal quietly falls back to normal drawing.",
    pref: prefs.gpuTerminalRendering,
  },
];

export function ExperimentationPage(_props: SettingsPageProps) {
  return (
    <>
      <SectionCard>
        <SwitchSetting
          row={{
            id: "process-monitor",
            label: "Process monitor",
            description: "Show CPU, memory and GPU for Orvex-owned process trees in the bottom bar. Sampling runs only while enabled.",
            pref: prefs.processMonitor,
          }}
        />
        <IdleMinutes />
        {SWITCHES_AFTER_IDLE.map((row) => (
          <SwitchSetting key={row.label} row={row} />
        ))}
      </SectionCard>
    </>
  );
}
