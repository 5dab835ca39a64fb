// Chat backgrounds of projects and orvos, and the background effects: the
// worker client that renders them (installed as the settings' renderer),
// the project entries, the "Background Image" dialog and the pane hook.

import { setBackgroundEffectRenderer } from "../settings";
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
