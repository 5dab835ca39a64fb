// The page shell: quitting with chats running, the marks of chats cut off by a
// reload, and the notice shown after the webview recovered.

export { WebviewRecoveryNotice } from "./WebviewRecoveryNotice";
export { installQuitListeners, isQuitting, registerQuitView, setQuitFallback, setQuitting } from "./quitClient";
export { canResumeAfterQuit, chatsToResume, endsWithInterruptNotice, INTERRUPT_NOTICE, isChatRunning, markChatInterrupted, type ResumeEntry, resumeListKey, shouldStoreResumeList } from "./runningChats";
