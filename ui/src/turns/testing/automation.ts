// What the page offers WebDriver automation of the chat actions that make a
// new chat from a turn, so they can be driven end to end before a menu of
// the transcript offers them. Loaded only into a page that automation controls.
import { askSecondOpinion, forkFromTurn, handOffTurn } from "../index";

export function exposeTurnsToAutomation(): void {
  (window as unknown as { __orvexTurns?: unknown }).__orvexTurns = { forkFromTurn, handOffTurn, askSecondOpinion };
}
