export * from "./grid";
export { startZenDrag, useZenDrag, zenDropAt, zenDropSide, zenDragState, subscribeZenDrag, ZEN_DROP_PANE_ATTRIBUTE, type ZenDragState, type ZenPlaceTest } from "./drag";
export * from "./windowController";
export { ZenView, ZenItemBar, ZenSplit, chatTitle, readZenSplit, type ZenTool, type ZenViewProps } from "./ZenView";
