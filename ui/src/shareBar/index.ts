// The share bar window's page and its way to the phone-sharing service.
export { ShareBarPage } from "./ShareBarPage";
export { lastOutgoing, type ShareList } from "./shareService";
