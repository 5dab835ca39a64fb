// App requests: the routing of control requests, the app actions and the
// services and completion notices the window lends them.

export { createControlRouter, NO_APP_ACCESS, NO_RUN, type ControlPort, type ControlRequest, type RouterHost } from "./router";
export { runAppAction, APP_ACTION_KEYS } from "./dispatcher";
export { CompletionMonitor, buildNotice, sessionOutcome, withoutSessionResults, type CompletionNotice, type SessionOutcome } from "./completion";
export { createSessionServices, type LaunchHost, type CallerScope } from "./sessionServices";
export { pagedTurnExcerpts, turnExcerpts, type TurnExcerpt, type ExcerptOptions } from "./excerpts";
export { FULL_ACCESS_DENIED } from "./sessionActions";
export type { AppServices, LaunchOptions, Placement, SessionManagerService } from "./services";
