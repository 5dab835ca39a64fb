// The Focus feature's public face: the grid of chats side by side with its
// column sizes, and the Focus view the workspace root draws in Focus mode.

export * from "./grid";
export { FocusView, type FocusViewProps } from "./FocusView";
export { registerFocusLeadAgents, type FocusLeadAgents } from "./leadAgents";
export {
  chatLabel,
  continueItems,
  focusGroupByProject,
  focusStatusTag,
  latestCards,
  registerFocusBoard,
  useFocusBoardCards,
  type FocusBoardSource,
  type FocusCard,
  type FocusChat,
  type StatusTagValue,
} from "./status";
