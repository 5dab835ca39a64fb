// What the page offers WebDriver automation of the session board: a reload
// of this window's copy (the board loads on its own only when the window
// starts) and the copy as it stands. Loaded only into a page that
// automation controls.
import { boardSnapshot, reloadBoard } from "../sessionBoard";

export interface BoardAutomation {
  reload(): Promise<void>;
  cards(): unknown[];
}

export function exposeBoardToAutomation(): void {
  const automation: BoardAutomation = { reload: reloadBoard, cards: () => [...boardSnapshot().cards] };
  (window as unknown as { __orvexBoard?: BoardAutomation }).__orvexBoard = automation;
}
