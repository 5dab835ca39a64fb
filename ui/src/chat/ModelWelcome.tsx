// The welcome scene a chat plays when its model is switched to one that has
// one (the astra and opus scenes), over the whole pane; it leaves the pane
// when the scene ends.

import { useEffect, useRef, useState, type RefObject } from "react";
import { WelcomeScene, welcomeSceneFor } from "../lib/motion";
import { resolveModel } from "../models";

interface Play {
  scene: "astra" | "opus";
  key: number;
  width: number;
  height: number;
  composer: { top: number; bottom: number } | null;
}

export function ModelWelcome({ pane, harness, model = "" }: { pane: RefObject<HTMLElement | null>; harness: string; model?: string }) {
  const shown = useRef(`${harness}\u0000${model}`);
  const [play, setPlay] = useState<Play | null>(null);
  useEffect(() => {
    const key = `${harness}\u0000${model}`;
    if (shown.current === key) return;
    shown.current = key;
    const scene = welcomeSceneFor(resolveModel(harness, model));
    const box = pane.current?.getBoundingClientRect();
    if (!scene || !box) return;
    const composer = pane.current?.querySelector("[data-composer]")?.getBoundingClientRect();
    setPlay({ scene, key: Date.now(), width: box.width, height: box.height, composer: composer ? { top: composer.top - box.top, bottom: composer.bottom - box.top } : null });
  }, [harness, model, pane]);
  if (!play) return null;
  return (
    <div className="model-welcome" data-model-welcome={play.scene}>
      <WelcomeScene scene={play.scene} playKey={play.key} paneWidth={play.width} paneHeight={play.height} composer={play.composer} onEnd={() => setPlay(null)} />
    </div>
  );
}
