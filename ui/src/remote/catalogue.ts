// The models a machine offers a project ("models.list"), cached per machine
// and project, and how a desktop model id finds its catalogue entry.

import { useEffect, useState } from "react";
import { remoteRequest } from "./machines";
import { SUPPORTED_PROVIDERS } from "./status";

export const LOADING_MODELS = "Loading models\u2026";

export interface CatalogueModel {
  id: string;
  nativeId?: string;
  name?: string;
  provider: string;
  [key: string]: unknown;
}

export interface ModelCatalogue {
  models: CatalogueModel[];
  /** The catalogue's error per provider. */
  errors: Record<string, string>;
}

const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

/**
 * The form two model ids are compared in: a leading "provider:" dropped, a
 * trailing "[1m]" dropped, lower case, a leading "claude-" dropped and dots as dashes.
 */
export function normaliseModelId(id: string): string {
  return id
    .replace(/^[a-z]+:/, "")
    .replace(/\[1m\]$/i, "")
    .toLowerCase()
    .replace(/^claude-/, "")
    .replace(/\./g, "-");
}

/** The catalogue model a model id stands for, among those of one provider when given. */
export function matchCatalogueModel(models: readonly CatalogueModel[], id: string, provider?: string): CatalogueModel | null {
  const own = provider ? models.filter((m) => m.provider === provider) : models;
  const exact = own.find((m) => m.id === id);
  if (exact) return exact;
  const wanted = normaliseModelId(id);
  if (wanted === "") return null;
  return own.find((m) => normaliseModelId(m.id) === wanted || (m.nativeId !== undefined && normaliseModelId(m.nativeId) === wanted)) ?? null;
}

/** A "models.list" reply as a catalogue; entries of the wrong shape are left out. */
export function readCatalogue(reply: unknown): ModelCatalogue {
  const r = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const models: CatalogueModel[] = [];
  for (const entry of Array.isArray(r.models) ? r.models : []) {
    const m = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
    const id = text(m.id);
    const provider = text(m.provider) ?? text(m.harness);
    if (!id || !provider) continue;
    models.push({ ...m, id, provider, nativeId: text(m.nativeId), name: text(m.name) });
  }
  const errors: Record<string, string> = {};
  if (Array.isArray(r.errors)) {
    for (const e of r.errors) {
      const provider = text((e as { provider?: unknown })?.provider);
      const message = text((e as { message?: unknown })?.message) ?? text((e as { error?: unknown })?.error);
      if (provider && message) errors[provider] = message;
    }
  } else if (typeof r.errors === "object" && r.errors !== null) {
    for (const [provider, message] of Object.entries(r.errors)) if (text(message)) errors[provider] = message as string;
  }
  return { models, errors };
}

/** The providers offered for a new session: the host's own that this program knows. */
export function offeredProviders(hostProviders: readonly string[] | undefined): string[] {
  const known = new Set<string>(SUPPORTED_PROVIDERS);
  const offered = (hostProviders ?? []).filter((p) => known.has(p));
  return offered.length ? offered : ["codex", "claude"];
}

/**
 * A new session's agent and model once the catalogue is in: the current agent
 * when offered (else the first offered), the catalogue model matching the
 * current model (else that agent's first); null model while it has none.
 */
export function chooseNewSessionModel(catalogue: ModelCatalogue, offered: readonly string[], harness: string, model: string | undefined): { harness: string; model: string | null } {
  const provider = offered.includes(harness) ? harness : (offered[0] ?? harness);
  const match = model ? matchCatalogueModel(catalogue.models, model, provider) : null;
  const chosen = match ?? catalogue.models.find((m) => m.provider === provider) ?? null;
  return { harness: provider, model: chosen?.id ?? null };
}

const catalogues = new Map<string, ModelCatalogue>();

export interface CatalogueState {
  catalogue: ModelCatalogue | null;
  error: string | null;
  reload(): void;
}

/** The machine's catalogue for a project, asked once the pane knows the host and again on reload. */
export function useModelCatalogue(machineId: string, projectId: string, ready: boolean): CatalogueState {
  const key = `${machineId}\n${projectId}`;
  const [state, setState] = useState<{ catalogue: ModelCatalogue | null; error: string | null }>(() => ({ catalogue: catalogues.get(key) ?? null, error: null }));
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!ready) return;
    let live = true;
    remoteRequest<unknown>(machineId, "models.list", { projectId }).then(
      (reply) => {
        const catalogue = readCatalogue(reply);
        catalogues.set(key, catalogue);
        if (live) setState({ catalogue, error: null });
      },
      (e: unknown) => live && setState((s) => ({ ...s, error: (e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, "") })),
    );
    return () => {
      live = false;
    };
  }, [key, machineId, projectId, ready, round]);
  return { ...state, reload: () => setRound((n) => n + 1) };
}
