// What the page offers WebDriver automation of the chat actions that make a
// new chat from a turn, so they can be driven end to end before a menu of
// the transcript offers them, a CodeRabbit review opened as a chat (the pull
// request views offer it), and the toggle of the last message's edit. Loaded only into a page that automation controls.
import { askSecondOpinion, forkFromTurn, handOffTurn, openCodeRabbitReview, toggleLastTurnEdit } from "../index";

export function exposeTurnsToAutomation(): void {
  (window as unknown as { __orvexTurns?: unknown }).__orvexTurns = { forkFromTurn, handOffTurn, askSecondOpinion, toggleLastTurnEdit, openCodeRabbitReview };
}
