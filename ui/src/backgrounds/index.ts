// The window wallpaper and chat backgrounds of projects and orvos, with their
// state (what the appearance settings show and change), and the background
// effects: the worker client that renders them, the project entries, the
// "Background Image" dialog and the pane hook.

import { setBackgroundEffectRenderer } from "./wallpaper";
import { renderBackgroundEffect } from "./effectClient";

export { renderBackgroundEffect, setEffectWorkerFactory, type EffectWorker } from "./effectClient";
export {
  chooseProjectChatBackground,
  currentImageVersion,
  deleteProjectChatBackground,
  moveProjectChatBackground,
  orvoChatBackground,
  orvoChatBackgroundKey,
  projectChatBackgroundUrl,
  readProjectChatBackground,
  removeOrvoChatBackground,
  removeProjectChatBackground,
  subscribeProjectChatBackgrounds,
  useBackgroundEffectImage,
  useProjectChatBackground,
  writeProjectChatBackground,
  type ProjectChatBackground,
} from "./projectBackgrounds";
export { GradientBlurBackground, ProjectBackgroundDialog } from "./ProjectBackgroundDialog";
export { useChatPaneBackground, usePaneShowsPicture } from "./paneBackground";

/** Puts the effects worker behind every chat background and wallpaper effect; before the stored backgrounds are applied. */
export function installBackgroundEffects(): void {
  setBackgroundEffectRenderer(renderBackgroundEffect);
}

export {
  applyChatBackgroundPath,
  applyGlassStrength,
  applyWallpaperOpacity,
  restoreBackgrounds,
  setBackgroundEffectRenderer,
  WALLPAPER_EFFECT_OPTIONS,
  subscribeWallpaperError,
  type BackgroundEffectRenderer,
} from "./wallpaper";
export { setBackgroundPickers, type BackgroundPickers } from "./appearanceState";
export { type AppearanceState, type AppearanceValues, createAppearanceState } from "./appearanceState";
