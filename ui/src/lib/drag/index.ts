export * from "./animatedReorder";
export * from "./listReorder";
export * from "./tabSlots";
export * from "./dragStates";
export * from "./opener";
export { moveItem, beginGestureFeedback, CLICK_SWALLOW_MS, DRAG_THRESHOLD } from "./shared";
export { useAnimatedReorder, useListReorder, useTabSlotList, TabSlot, useReveal, RevealBlock, type TabSlotPhase } from "./hooks";
export { startEdgeResize, type EdgeResize } from "./edgeResize";
