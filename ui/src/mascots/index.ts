// The agents' pixel mascots.
export { isMascotName, MASCOT_NAMES, mascotFor, mascotFrames, mascotLayers, type MascotLayers, type MascotName, type MascotRect } from "./mascots";
export { PixelMascot, type MascotStatus, type PixelMascotProps } from "./PixelMascot";
