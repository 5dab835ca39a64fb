// A workspace window's part in the quick composer and the share bar: it
// claims both global shortcuts, prepares the composer's windows in advance,
// answers the composer's model-catalog requests, and takes the composer's
// launches one at a time, starting each through the same session launch the
// app actions use.

import { useEffect } from "react";
import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { prefs } from "../lib/preferences";
import { HARNESS_ORDER, hasModelCatalog, harnessAvailable, modelsFor } from "../harness/modelRegistry";
import { pickerRegistryRefresh, probeAgentTools } from "../models";
import { syncProjectLocation } from "../files";
import { folderNotFoundText } from "../turns";
import { showToast } from "../toasts";
import { CompletionMonitor, createSessionServices, type LaunchOptions } from "../appRequests";
import { LAUNCHABLE_HARNESSES, createQuickLaunchDelivery, startPrepareLoop, type QuickLaunchRequest } from "../quickComposer";
import { createWindowLaunchHost, type AppRequestWindow } from "./appRequestHost";
import { recordRemoteControlChoice } from "./nativeConversations";

const FOLDER_NOT_FOUND = "Project folder not found: ";
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Starts (or saves as a draft) one quick launch in this window, once per launch id. */
export function quickLaunchAcceptor(win: AppRequestWindow) {
  const live = (id: string) => win.store.get().sessions.find((s) => s.id === id);
  const services = createSessionServices(
    createWindowLaunchHost(win, () => true),
    { monitor: new CompletionMonitor(async () => {}), callerIsOrvo: false, isOrvoOrHabit: () => false, recordLaunch: () => {}, dismiss: () => {} },
    live,
  );
  return async (request: QuickLaunchRequest, id: string): Promise<void> => {
    const found = await syncProjectLocation(request.cwd);
    if (!found) throw new Error(folderNotFoundText(request.cwd));
    const launch: LaunchOptions = {
      cwd: found.path,
      prompt: request.prompt,
      sidebarHidden: false,
      draft: request.draft === true,
      harness: request.harness,
      model: request.model ?? "",
      modelSettings: request.modelSettings ?? {},
      runtimeMode: request.runtimeMode ?? "supervised",
      reveal: request.reveal && request.draft !== true,
      workspaceMode: request.workspaceMode ?? "current",
      ...(request.worktreeCwd ? { worktreeCwd: request.worktreeCwd } : {}),
      ...(request.worktreeBase ? { worktreeBase: request.worktreeBase } : {}),
      ...(request.attachments?.length ? { attachments: request.attachments } : {}),
      ...(request.intent ? { intent: request.intent } : {}),
    };
    // The choice of "Work in" goes with the session before it exists, so its
    // first registration already carries it.
    if (request.harness === "claude" && typeof request.remoteControl === "boolean") recordRemoteControlChoice(id, request.remoteControl);
    await services.start(launch, id);
  };
}

// Automation may hold this page's acknowledgements back, so the page can be
// reloaded after it accepted a launch and before the core heard of it.
const heldAcks: { on: boolean; ids: string[] } = { on: false, ids: [] };
export function holdQuickLaunchAcks(): void {
  heldAcks.on = true;
}
export const heldQuickLaunchAcks = (): readonly string[] => [...heldAcks.ids];

/** The composer's catalogue: every loaded model list and the available harnesses. */
function catalogPayload() {
  const models: Record<string, unknown> = {};
  for (const h of HARNESS_ORDER) if (hasModelCatalog(h)) models[h] = modelsFor(h);
  return { models, availableHarnesses: HARNESS_ORDER.filter((h) => harnessAvailable(h)) };
}

const emit = (event: string, payload: unknown) => call("plugin:event|emit", { event, payload }).catch(() => undefined);

/** Claims the shortcuts and runs the launch delivery while the workspace root is mounted. */
export function useQuickLaunchDelivery(win: AppRequestWindow): void {
  useEffect(() => {
    let gone = false;
    const enabled = prefs.quickComposerEnabled.load();
    void call("quick_composer_set_enabled", { enabled, shortcut: prefs.quickComposerShortcut.load() }).catch(() => undefined);
    void call("share_bar_set_enabled", { enabled: prefs.shareBarEnabled.load(), shortcut: prefs.shareBarShortcut.load() }).catch((e) =>
      console.warn("Share bar: could not claim its shortcut", e),
    );
    const stopPrepare = enabled ? startPrepareLoop(() => call<boolean>("quick_composer_prepare")) : () => {};
    const accept = quickLaunchAcceptor(win);
    const delivery = createQuickLaunchDelivery({
      take: () => call("quick_composer_take"),
      accept,
      ack: (id) => (heldAcks.on ? (heldAcks.ids.push(id), new Promise<void>(() => undefined)) : call<void>("quick_composer_ack", { id })),
      failedForGood: (e) => errorText(e).startsWith(FOLDER_NOT_FOUND),
      report: (e) => {
        console.warn("Quick session delivery failed; session remains queued:", e);
        if (errorText(e).startsWith(FOLDER_NOT_FOUND)) showToast(false, errorText(e));
      },
    });
    const answerCatalog = async (requested: unknown) => {
      await probeAgentTools().catch(() => undefined);
      if (gone) return;
      void emit("quick_composer_catalog", catalogPayload());
      if (typeof requested === "string" && (LAUNCHABLE_HARNESSES as readonly string[]).includes(requested)) {
        await pickerRegistryRefresh([requested]);
        if (!gone) void emit("quick_composer_catalog", catalogPayload());
      }
    };
    const offLaunch = listen("quick_composer_launch", () => void delivery.run());
    const offCatalog = listen("quick_composer_catalog_request", (p) => void answerCatalog(p));
    const onFocus = () => void delivery.run();
    window.addEventListener("focus", onFocus);
    void delivery.run();
    return () => {
      gone = true;
      delivery.dispose();
      stopPrepare();
      offLaunch();
      offCatalog();
      window.removeEventListener("focus", onFocus);
    };
  }, [win.store, win.sessions]);
}
