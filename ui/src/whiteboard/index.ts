// The whiteboard feature's public face: the workspace surface and its
// openers, the live handler the app actions "whiteboard.draw" and
// "whiteboard.read" use, the disk answer for reads while no view is open, and
// the section that gives a sheet chat's turns their sheet's context.

export { WhiteboardSurface, openWhiteboard, closeWhiteboard, whiteboardOpen } from "./surface";
export { onLiveWhiteboard, registerWhiteboardHandler, whenWhiteboardLive, whiteboardHandler, WHITEBOARD_WAIT_MS, type WhiteboardLiveHandler } from "./live";
export { readWhiteboardFromDisk, type DrawAnswer, type DrawRequest, type ReadAnswer } from "./store";
export { coreWhiteboardFiles } from "./files";
export type { DrawOps } from "./drawer";
export { callerSheet, sheetChatStore, readSheetChats } from "./sheetChats";
export { sheetChatBlock, sheetChatSection } from "./sheetTurns";
export type { SheetChatProps } from "./views/SheetChatDock";
