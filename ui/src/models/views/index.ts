export { ModelPicker, OPEN_MODEL_PICKER_EVENT, isSwitchModelShortcut, type ModelPickerProps, type ClaudeExecutionControls } from "./ModelPicker";
export { SettingPills, type SettingPillsProps } from "./SettingPills";
export { QuickModelSelector, type QuickModelSelectorProps } from "./QuickModelSelector";
