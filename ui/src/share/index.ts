// Sharing with the phone: the Share panel, its title-bar button, the
// composer (also the share bar's), and the page-wide state other features
// open the panel through.
export { SharePanel } from "./views/SharePanel";
export { ShareButton } from "./views/ShareButton";
export { ShareComposer, type ShareComposerProps } from "./views/ShareComposer";
export { PhoneFilesView } from "./views/PhoneFilesView";
export {
  closeSharePanel,
  installShare,
  openSharePanel,
  registerPhoneNotificationsView,
  registerPhoneStatusLine,
  sendShareClipboard,
  sendShareFiles,
  sendShareText,
  sharePanelState,
  showShareError,
  toggleSharePanel,
  type ShareView,
} from "./state";
export { parsePhoneListing, parseShareList, shareSections, type ShareItem, type ShareList, type PhoneListing } from "./history";
