export { ModelPicker, OPEN_MODEL_PICKER_EVENT, isSwitchModelShortcut, type ModelPickerProps } from "./ModelPicker";
export { SettingPills, type SettingPillsProps } from "./SettingPills";
