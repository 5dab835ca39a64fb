// Projects: the memory of recent, pinned and archived projects, the rail's
// order and slots, the decor of each project (label, colour, mascot, logo),
// project groups and tab groups, and the rail and picker views.

export * from "./memory";
export * from "./decor";
export * from "./mascots";
export * from "./groups";
export { readProjectLists, useProjectLists, type ProjectLists } from "./useProjectLists";
export { ProjectRail, CompactProjectRail, clampRailWidth, railMaxWidth, type ProjectRailProps } from "./views/ProjectRail";
export { CurrentProjectSwitcher, MoveToProjectSwitcher, ProjectPicker, ProjectSwitcher, pickerProjects, type ProjectPickerProps } from "./views/ProjectPicker";
export { FolderPicker, FolderPickerMenu, type FolderPickerProps, type FolderPickerMenuProps } from "./views/FolderPicker";
export { folderPickerRows, folderPickerSections, FOLDER_PICKER_RECENT, type FolderPickerSections } from "./folderPicker";
export { matchingOrvos, setPickerOrvosSource, switcherAction, switcherLabel, usePickerOrvos, type PickerOrvo, type PickerOrvos } from "./pickerOrvos";
export { ProjectMenu, ProjectGroupMenu, ProjectMenuDialogs, REVEAL_LABEL, type MenuPlace, type ProjectMenuActions } from "./views/ProjectMenu";
export { chooseProjectLogo, currentLogoVersion, findProjectLogo, projectLogoUrl, removeProjectLogo, scanProjectLogos, scheduleProjectLogoScans } from "./logos";
export { Mascot, ProjectIcon } from "./views/ProjectIcon";
export { LogoImage, type LogoImageProps } from "./views/LogoImage";
export { ProjectSlots, ProjectStrip, type ProjectSlotsProps, type ProjectStripProps } from "./views/ProjectSlots";
export { RailTooltips } from "./views/RailTooltips";
export { setRailBottomSection, setRailProjectStatus, setRailTopSection, type RailProjectStatusProps, type RailSectionProps } from "./railSections";
export {
  PROJECT_SIDEBAR_TABS,
  forgetProjectSidebarTab,
  moveProjectSidebarTab,
  projectSidebarTab,
  setProjectSidebarTab,
  type ProjectSidebarTab,
} from "./sidebarTabs";
