// Linked work items: the GitHub issue or pull request a session works on.
export {
  parseWorkItemAddress,
  parseWorkItemUrl,
  resolveWorkItemFromText,
  sameWorkItem,
  sessionsLinkedTo,
  workItemFromAutomation,
  workItemFromInboxItem,
  type LinkedWorkItem,
  type WorkItemLookup,
} from "./linkedWorkItems";
