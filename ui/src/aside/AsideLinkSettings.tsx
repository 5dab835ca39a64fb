// The "Aside browser" section of the Connections page: the switch, the
// link's status, the models offered and the port.

import "./aside.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { ControlError, Row, SecondaryButton, SectionCard, Toggle } from "../settings";
import { asideHarnesses, type AsideProvider } from "./providers";
import { addedModelsText, asideLinkCalls, modelCount, parsePort, PORT_ERROR, PORT_SAVED, statusLine, type AsideLinkStatus } from "./settingsState";

const POLL_MS = 3000;

export interface AsideLinkSettingsProps {
  /** The provider map of the available harnesses. */
  providers: Record<string, AsideProvider>;
  /** The offered harnesses available on this computer. */
  available: readonly string[];
}

export function AsideLinkSettings({ providers, available }: AsideLinkSettingsProps) {
  const [status, setStatus] = useState<AsideLinkStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const [port, setPort] = useState("");
  const portFilled = useRef(false);

  const refresh = useCallback(async () => {
    try {
      const next = await asideLinkCalls.status();
      setStatus(next);
      if (!portFilled.current) {
        portFilled.current = true;
        setPort(String(next.port));
      }
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  }, []);

  useEffect(() => {
    void refresh();
    const timer = window.setInterval(() => void refresh(), POLL_MS);
    return () => window.clearInterval(timer);
  }, [refresh]);

  const run = async (action: () => Promise<string | void>) => {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      const text = await action();
      if (text) setResult(text);
      await refresh();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
    setBusy(false);
  };

  const count = modelCount(providers);
  const names = asideHarnesses.filter((h) => available.includes(h.harness)).map((h) => h.name.replace(/^Orvex · /, ""));
  const typedPort = parsePort(port);
  const portError = port.trim() && typedPort === null ? PORT_ERROR : null;
  const line = status ? statusLine(status) : null;

  return (
    <SectionCard
      id="aside-link"
      title="Aside browser"
      description="Use Claude Code, Command Code and Antigravity from Aside’s Ask Aside panel. Each Aside chat runs here as a conversation in the CLI project."
      action={
        <Toggle
          label="Answer Ask Aside from Orvex"
          checked={!!status?.enabled}
          disabled={!status || busy}
          onChange={(on) => void run(async () => void (await asideLinkCalls.configure(on)))}
        />
      }
    >
      {line ? (
        <p className="aside-link-status" data-tone={line.tone}>
          {line.text}
        </p>
      ) : (
        <p className="aside-link-status" data-tone="muted" aria-label="Loading Aside status" />
      )}
      {status?.enabled &&
        (names.length === 0 ? (
          <p className="settings-section-description">Install Claude Code, Command Code or Antigravity CLI to offer models to Aside.</p>
        ) : (
          <Row
            label={`${count} models from ${names.join(", ")}.`}
            description="Add them again after changing the port, installing a CLI or adding a Claude account."
          >
            <SecondaryButton
              disabled={busy || !status.listening || count === 0}
              onClick={() => void run(async () => addedModelsText(count, await asideLinkCalls.writeModels(providers)))}
            >
              Add models to Aside
            </SecondaryButton>
          </Row>
        ))}
      {error && (
        <p role="alert" className="aside-link-error">
          {error}
        </p>
      )}
      {result && <p className="aside-link-result">{result}</p>}
      <details className="aside-link-details">
        <summary>Connection details</summary>
        <p className="settings-section-description">Orvex answers only on this computer (127.0.0.1) and only requests carrying the key it wrote into Aside’s models.json.</p>
        <Row label="Port">
          <input className="settings-input aside-link-port" aria-label="Port" value={port} inputMode="numeric" onChange={(e) => setPort(e.target.value)} />
          <SecondaryButton
            disabled={busy || typedPort === null || typedPort === status?.port}
            onClick={() =>
              void run(async () => {
                await asideLinkCalls.configure(!!status?.enabled, typedPort ?? undefined);
                return PORT_SAVED;
              })
            }
          >
            Save
          </SecondaryButton>
        </Row>
        <ControlError text={portError} />
        {status && <p className="settings-section-description">Chats are kept in {status.projectPath}</p>}
      </details>
    </SectionCard>
  );
}
