export * from "./report";
export * from "./probe";
export { hoverItemLabel, hoverOwnFill, hoverSurfaceLabel, installHoverLogging } from "./hoverLabels";
export { PerformanceOverlay } from "./PerformanceOverlay";
