// The quick composer: its page (the card, the git popup page), the workspace
// windows' delivery of its launches and the prepare loop.
export { INVALID_QUEUED, LAUNCHABLE_HARNESSES, createQuickLaunchDelivery, readQuickLaunch, type QuickAttachment, type QuickLaunchRequest } from "./delivery";
export { startPrepareLoop } from "./prepareLoop";
export { QuickComposerPage } from "./QuickComposerPage";
export { QuickComposer, type QuickComposerProps } from "./QuickComposer";
export { buildQuickLaunch, quickProjectList, resolveQuickWorkspace, sendBlocked, type WorkspaceChoice } from "./launch";
