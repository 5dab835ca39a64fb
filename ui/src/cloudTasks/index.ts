// Cloud tasks of Claude and Codex started from the program: launch, records
// and the cloud actions of the installed CLIs.
export {
  CLOUD_ACTIONS,
  CLOUD_ACTION_LABELS,
  CLOUD_LAUNCH_OUTCOME_EVENT,
  CloudRetentionError,
  capabilitiesFromHelp,
  checkCloudId,
  checkCloudUrl,
  formatCloudStart,
  isCloudSession,
  isLaunchOutcome,
  launchArgs,
  launchCloudTask,
  listCloudTasks,
  mergeCloudRecords,
  probeCloudCapabilities,
  providerLabel,
  readLaunchedTask,
  recordKey,
  runCloudAction,
  runCloudCommand,
  saveCloudTask,
  sendLaunchOutcome,
  type Capabilities,
  type Capability,
  type CloudAction,
  type CloudProvider,
  type CloudSession,
  type LaunchOutcome,
  type LaunchRequest,
} from "./cloudTasks";
export { CloudTaskDialog, type CloudTaskDialogProps } from "./CloudTaskDialog";
export { CloudTaskHost, cloudTaskFeed } from "./CloudTaskHost";
export { CloudLaunchPanel, useComposerCloud, type ComposerCloud, type ComposerCloudOptions } from "./ComposerCloud";
export { useQuickCloudOutcome, type QuickCloudOutcome, type QuickCloudOutcomeOptions } from "./QuickCloudOutcome";
export { createCloudTaskFeed, useCloudTasks, type CloudTaskFeed, type CloudTaskState, type OpenTask } from "./taskState";
export {
  cloudProviderFor,
  composerCloudKey,
  launchFromComposer,
  launchRefusal,
  outcomeOf,
  readExecution,
  rememberedEnvironment,
  storeExecution,
  type ComposerCloudInput,
  type Execution,
  type LaunchInput,
  type LauncherResult,
} from "./composerCloud";
