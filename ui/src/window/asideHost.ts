// The workspace's side of the aside link: chats from the side panel become
// sessions of the aside project folder in this window's session list, their
// turns go through the window's turn driver.

import { createElement, useSyncExternalStore } from "react";
import { invoke } from "../bridge/core";
import { harnessLabel } from "../harness/types";
import { harnessAvailabilityVersion, harnessAvailable, hasModelCatalog, modelsFor, subscribeHarnessAvailability, subscribeModelCatalogs, modelCatalogVersion } from "../harness/modelRegistry";
import { normalizeModelSettings, pickerRegistryRefresh, resolveModel } from "../models";
import { touchProject } from "../projects";
import { windowTurnDriver } from "../turns";
import { ACCOUNT_PROVIDERS, providerAccounts, selectedProviderAccount, useProviderAccountsVersion } from "../usage";
import { newSession, type Session, type WorkspaceStore } from "../workspace";
import { ASIDE_HARNESS_IDS, AsideLinkSettings, asideProviders, useAsideLinkBridge, type AsideBridgeOps, type AsideOfferSources } from "../aside";
import { registerConnectionsBlock } from "../settings";
import { loadSession, writeSession } from "./services";

export const asideOfferSources: AsideOfferSources = {
  models: (harness) => modelsFor(harness),
  accounts: (harness) => ((ACCOUNT_PROVIDERS as readonly string[]).includes(harness) ? providerAccounts(harness).map((a) => ({ id: a.id, label: a.label })) : []),
};

/** The offered harnesses this computer has, kept current. */
export function useAsideOffer(): { available: string[]; providers: ReturnType<typeof asideProviders> } {
  useSyncExternalStore(subscribeHarnessAvailability, harnessAvailabilityVersion);
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  useProviderAccountsVersion();
  const available = ASIDE_HARNESS_IDS.filter((h) => harnessAvailable(h));
  return { available, providers: asideProviders(available, asideOfferSources) };
}

export function asideBridgeOps(store: WorkspaceStore): AsideBridgeOps & { subscribe(listener: () => void): () => void } {
  const find = (id: string) => store.get().sessions.find((s) => s.id === id);
  const save = async (id: string) => {
    const s = find(id);
    if (s) await writeSession(s);
  };
  return {
    async start(start) {
      const folder = (await invoke("aside_link_project", {})) as string;
      touchProject(folder);
      const model = resolveModel(start.harness, start.modelId);
      const session: Session = {
        ...newSession({ id: start.sessionId, harness: start.harness, cwd: folder, model: model.id, runtimeMode: "supervised" }),
        modelSettings: normalizeModelSettings(model, start.modelSettings),
        title: harnessLabel(start.harness),
        heldInWindow: true,
      };
      const account = start.accountId ?? ((ACCOUNT_PROVIDERS as readonly string[]).includes(start.harness) ? selectedProviderAccount(start.harness, folder) : undefined);
      if (account) session.providerAccountId = account;
      store.set((st) => (st.sessions.some((s) => s.id === session.id) ? null : { sessions: [...st.sessions, session] }));
      if (!windowTurnDriver()?.submitTurn(session.id, start.text, [], { appRequestId: start.appRequestId })) throw new Error("Orvex could not start this chat");
      await save(session.id);
    },
    async send(sessionId, text, appRequestId) {
      // A session no tab shows has left the window once idle: it comes back from the store.
      let s = find(sessionId);
      if (!s) {
        const stored = await loadSession(sessionId);
        if (stored) store.set((st) => (st.sessions.some((x) => x.id === sessionId) ? null : { sessions: [...st.sessions, { ...stored, heldInWindow: true }] }));
        s = find(sessionId);
      }
      if (!s || s.worktreeRemoved) throw new Error("Session is no longer available");
      if (!windowTurnDriver()?.submitTurn(sessionId, text, [], { appRequestId })) throw new Error("Session could not take the message");
      await save(sessionId);
    },
    stop: (id) => void windowTurnDriver()?.stopTurn(id),
    async findModel(harness, id) {
      const offered = () => modelsFor(harness).find((m) => m.id === id && !m.locked);
      // A window that has not loaded the tool's own list yet (the built-in one
      // stands in) loads it before it calls a model gone.
      if (!offered() && !hasModelCatalog(harness)) await pickerRegistryRefresh([harness]).catch(() => undefined);
      return offered();
    },
    sessions: () => store.get().sessions,
    subscribe: (listener) => store.subscribe(listener),
  };
}

/** Runs the aside bridge for this window. */
export function useWindowAsideLink(ops: ReturnType<typeof asideBridgeOps>): void {
  const { available } = useAsideOffer();
  useAsideLinkBridge(ops, available, asideOfferSources);
}

/** The "Aside browser" block of the Connections page, over the window's current offer. */
function AsideLinkBlock() {
  const { available, providers } = useAsideOffer();
  return createElement(AsideLinkSettings, { available, providers });
}

export const installAsideLink = (): (() => void) => registerConnectionsBlock("aside-link", AsideLinkBlock);
