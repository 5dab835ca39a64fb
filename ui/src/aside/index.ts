// The aside link in the window: the bridge every workspace window runs, the
// models it offers and the "Aside browser" settings section.
export { createAsideBridge, type AsideBridge, type AsideBridgeOps, type AsideSession, type AsideStart } from "./bridge";
export { useAsideLinkBridge } from "./useAsideLinkBridge";
export { asideHarnesses, asideModelEntry, asideProviders, asideModelIds, ASIDE_HARNESS_IDS, type AsideOfferSources, type AsideProvider } from "./providers";
export { AsideLinkSettings } from "./AsideLinkSettings";
