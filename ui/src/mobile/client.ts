// The front end's road to the phone-access commands. Failures arrive as
// rejected promises carrying the command's text.

import { call } from "../lib/bridgeCall";

export interface LinkAddress {
  host: string;
  port: number;
}

export interface PairedPhone {
  id: string;
  name: string;
  fingerprint: string;
}

export interface MobileStatus {
  addresses: LinkAddress[];
  devices: PairedPhone[];
  enabled: boolean;
  fingerprint: string | null;
  listening: boolean;
  name: string;
  openRouter: boolean;
  remoteAddress: string;
  routerStatus: string;
}

export interface Invitation {
  url: string;
  /** Unix seconds. */
  expires: number;
}

export const mobileStatus = () => call<MobileStatus | null>("mobile_status");
export const mobileConfigure = (enabled: boolean, openRouter: boolean, remoteAddress: string) =>
  call<null>("mobile_configure", { enabled, openRouter, remoteAddress });
export const mobileInvite = () => call<Invitation>("mobile_invite");
export const mobileCancelInvite = () => call<null>("mobile_cancel_invite");
export const mobileRevoke = (deviceId: string) => call<null>("mobile_revoke", { deviceId });
