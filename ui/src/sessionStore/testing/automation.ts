// What the page offers WebDriver automation of the session store: the
// client itself, so that end-to-end tests send its command traffic to the
// real core and read the rows back. Loaded only into a page that automation
// controls.
import * as sessionStore from "../index";

declare global {
  interface Window {
    __ORVEX_SESSION_STORE_AUTOMATION__?: typeof sessionStore;
  }
}

export function exposeSessionStoreToAutomation(): void {
  window.__ORVEX_SESSION_STORE_AUTOMATION__ = sessionStore;
}
