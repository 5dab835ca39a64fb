// Every workspace window runs the aside bridge while it is open: it attaches
// with the models it offers, answers relayed chats and detaches on close.

import { useEffect, useRef } from "react";
import { invoke, listen } from "../bridge/core";
import { createAsideBridge, type AsideBridgeOps, type AsideRequestEvent } from "./bridge";
import { asideModelIds, asideProviders, type AsideOfferSources } from "./providers";

const WATCHDOG_MS = 5000;

const attach = (models: string[]) =>
  invoke("aside_link_attach", { models }).catch((error: unknown) => console.warn("[aside-link] attach failed:", error instanceof Error ? error.message : error));

export function useAsideLinkBridge(ops: AsideBridgeOps & { subscribe(listener: () => void): () => void }, available: readonly string[], sources: AsideOfferSources): void {
  const opsRef = useRef(ops);
  opsRef.current = ops;
  // The offer follows the available harnesses and their catalogues.
  const models = asideModelIds(asideProviders(available, sources));
  const offerKey = models.join("\n");

  useEffect(() => {
    const offered = offerKey ? offerKey.split("\n") : [];
    void attach(offered);
    const onFocus = () => void attach(offered);
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [offerKey]);

  useEffect(() => {
    const current = opsRef.current;
    const bridge = createAsideBridge(
      {
        start: (s) => opsRef.current.start(s),
        send: (id, text, appRequestId) => opsRef.current.send(id, text, appRequestId),
        stop: (id) => opsRef.current.stop(id),
        findModel: (harness, id) => opsRef.current.findModel(harness, id),
        sessions: () => opsRef.current.sessions(),
      },
      { push: (id, data) => invoke("aside_link_push", { id, data }), finish: (id) => invoke("aside_link_finish", { id }) },
    );
    const offRequest = listen<AsideRequestEvent>("orvex-aside-request", (event) => void bridge.request(event));
    const offCancel = listen<{ id: string }>("orvex-aside-cancel", (event) => bridge.cancel(event.id));
    const offSessions = current.subscribe(() => bridge.update());
    const watchdog = window.setInterval(() => bridge.watch(), WATCHDOG_MS);
    return () => {
      offRequest();
      offCancel();
      offSessions();
      window.clearInterval(watchdog);
      bridge.end();
      void invoke("aside_link_detach", {}).catch(() => undefined);
    };
  }, []);
}
