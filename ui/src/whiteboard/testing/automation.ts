// What the page offers WebDriver automation of the Whiteboard: the live
// handler, as the app actions "whiteboard.draw" and "whiteboard.read" reach
// it. Loaded only into a page that automation controls.
import { whiteboardHandler } from "..";

export function exposeWhiteboardToAutomation(): void {
  (window as unknown as { __orvexWhiteboard?: object }).__orvexWhiteboard = { live: whiteboardHandler };
}
