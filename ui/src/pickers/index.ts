// Chat pickers, project marks and the board card.
export { ChatPicker, ChatRow, focusPickerShowModel, type ChatPickerProps } from "./ChatPicker";
export { ProjectChatsPicker, type ProjectChatsPickerProps } from "./ProjectChatsPicker";
export { BoardCard, StatusTag, type BoardCardProps, type TagTone } from "./BoardCard";
export { PersonalLabel, ProjectIcon, ProjectLabel } from "./marks";
export {
  boardCardActions,
  currentProjectsFirst,
  dividerBefore,
  isDraftCard,
  modelShortLabel,
  olderChatsNote,
  pickerProjects,
  projectFilterLabels,
  projectItems,
  shownRows,
  titleWithoutHarness,
  type BoardAction,
  type BoardCardRecord,
  type BoardLane,
  type PickerItem,
} from "./pickerState";
export { createProjectChatsLoader, PROJECT_CHATS_FAILED, PROJECT_CHATS_LIMIT, projectChatItems, type StoredChat } from "./projectChats";
