// What a chat pane shows behind itself: its orvo's image (or none), else its
// project's own image, else the global one the document carries.

import type { CSSProperties } from "react";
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
