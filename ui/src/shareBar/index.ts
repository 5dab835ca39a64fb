// The share bar window's page and its way to the phone-sharing service.
export { ShareBarPage } from "./ShareBarPage";
export { readShareList, lastOutgoing, type ShareList } from "./shareService";
