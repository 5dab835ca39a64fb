// Phone access and pairing: the "Your phones" block of the Connections
// settings page, and the place under the paired phones where PC control
// shows its sections.

import { registerConnectionsBlock } from "../settings";
import { PhonesBlock } from "./views/PhonesBlock";

export { registerPairedPhoneSection } from "./slots";
export { canSaveAddress, countdownText, createPhonesSection, secondsLeft, type PhonesSection, type PhonesState } from "./state";

/** Registers the phones block; called once at start. */
export function installMobile(): () => void {
  return registerConnectionsBlock("mobile-access", PhonesBlock);
}
export { MobileBridge } from "./bridge/MobileBridge";
export { startMobileBridge, buildCatalog, bridgeFolders, type BridgeDeps, type MobileBridge as MobileBridgeHandle } from "./bridge/mobileBridge";
