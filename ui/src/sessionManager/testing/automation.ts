// What the page offers WebDriver automation of the session board: a reload
// of this window's copy (the board loads on its own only when the window
// starts), the copy as it stands, and the window's Todo operations. Loaded
// only into a page that automation controls.
import { boardSnapshot, reloadBoard } from "../sessionBoard";
import type { SessionManagerTodos } from "../todos";

export interface BoardAutomation {
  reload(): Promise<void>;
  cards(): unknown[];
  todos: SessionManagerTodos | null;
}

const automation: BoardAutomation = { reload: reloadBoard, cards: () => [...boardSnapshot().cards], todos: null };

export function exposeBoardToAutomation(): void {
  (window as unknown as { __orvexBoard?: BoardAutomation }).__orvexBoard = automation;
}

/** The window hands its Todo operations over once it has made them. */
export function exposeTodosToAutomation(todos: SessionManagerTodos): void {
  automation.todos = todos;
}
