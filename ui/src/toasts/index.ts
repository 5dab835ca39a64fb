// Toast hosts: the share result toast and the agent-input notices.
export { currentToast, dismissToast, registerShareOpener, setToastHovered, showToast, subscribeToast, TOAST_MS, useShareToast, type ShareToast } from "./toastStore";
export { noticeAllowed, noticeKey, type AgentInputNotice, type ProjectNotificationState } from "./notices";
export { AgentInputNotices, ShareResultToast, type AgentInputNoticesProps } from "./views";
export { ApprovalToast, type ApprovalToastChoice, type ApprovalToastProps } from "./ApprovalToast";
