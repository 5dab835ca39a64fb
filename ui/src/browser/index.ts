// The browser feature: the window's browser state, the web link rules, the
// texts it hands to the chat, the page menu and the console and network
// panel's rules, the link gestures and the views.

export { describeWebLink, findFirstWebLink, isWebAddress, normalizeBrowserAddress, searchAddress, type FoundWebLink, type WebLinkDescription } from "./webLinks";
export * from "./store";
export * from "./chatTexts";
export * from "./pageMenu";
export * from "./networkPanel";
export * from "./linkGestures";
export { LinkActions, LINK_ACTIONS, runLinkAction } from "./LinkActions";
export { BrowserPanelSurface, BrowserSurface, browserViewOpen, closeBrowserView, openBrowserView } from "./surface";
export { BrowserPanelToggle } from "./views/BrowserPanelToggle";
