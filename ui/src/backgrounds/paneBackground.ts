// What a chat pane shows behind itself: its orvo's image (or none), else its
// project's own image, else the global one the document carries.

import { useSyncExternalStore, type CSSProperties } from "react";
import { pathKey } from "../lib/paths";
import { currentImageVersion, orvoChatBackgroundKey, useBackgroundEffectImage, useProjectChatBackground } from "./projectBackgrounds";

export interface PaneBackground {
  /** Data attributes and style variables for the pane element. */
  attributes: Record<string, string>;
  style?: CSSProperties;
  /** Whether the pane draws the Haze layer. */
  haze: boolean;
}

export function useChatPaneBackground(cwd: string, orvoId: string | null, globalHaze: boolean): PaneBackground {
  const key = orvoId ? orvoChatBackgroundKey(orvoId) : cwd ? pathKey(cwd) : null;
  const stored = useProjectChatBackground(key);
  const entry = stored && orvoId ? { ...stored, emptyOpacity: 0.24, sessionOpacity: 0.24, scope: "all" as const, effect: "gradient-blur" as const } : stored;
  const image = useBackgroundEffectImage(entry?.path ?? null, entry?.effect ?? "none", currentImageVersion());
  if (!entry) return { attributes: { "data-project-chat-background": orvoId ? "none" : "false" }, haze: !orvoId && globalHaze };
  return {
    attributes: {
      "data-project-chat-background": "true",
      "data-project-background-effect": entry.effect,
      "data-project-background-scope": entry.scope,
    },
    style: {
      ...(image ? { ["--chat-background-image" as string]: `url(${JSON.stringify(image)})` } : {}),
      ["--chat-background-empty-opacity" as string]: String(entry.emptyOpacity),
      ["--chat-background-session-opacity" as string]: String(entry.sessionOpacity),
    },
    haze: entry.effect === "gradient-blur",
  };
}

const GLOBAL_PICTURE_CLASS = "has-chat-background";

const documentHasPicture = () => typeof document !== "undefined" && document.documentElement.classList.contains(GLOBAL_PICTURE_CLASS);

/** Whether the pane shows a picture behind the chat: its own (orvo or project), else the document's global one. */
export function usePaneShowsPicture(background: PaneBackground): boolean {
  const own = background.attributes["data-project-chat-background"];
  const global = useSyncExternalStore(
    (listener) => {
      const observer = new MutationObserver(listener);
      observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
      return () => observer.disconnect();
    },
    documentHasPicture,
    () => false,
  );
  return own === "true" || (own === "false" && global);
}
