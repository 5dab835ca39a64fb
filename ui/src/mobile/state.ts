// The "Your phones" section's state: the polled status of phone access, the
// pairing invitation with its QR code and countdown, and the actions of the
// section's buttons. Every action clears the error and the notice, runs its
// steps, reloads the status, and puts a failure's text in the error line.

import QRCode from "qrcode";
import { copyText } from "../attachments";
import { mobileCancelInvite, mobileConfigure, mobileInvite, mobileRevoke, mobileStatus, type Invitation, type MobileStatus } from "./client";

export const POLL_MS = 2000;
export const COPIED_MS = 1500;
export const EMPTY_STATUS_ERROR = "Error: Desktop mobile service is unavailable";
export const COPY_NOTICE = "Pairing link copied. It lets a phone pair with this desktop until the code ends.";

export interface PhonesState {
  status: MobileStatus | null;
  address: string;
  invitation: Invitation | null;
  codeImage: string;
  /** Unix seconds, refreshed every second while an invitation is shown. */
  now: number;
  error: string;
  notice: string;
  busy: boolean;
  removing: string | null;
  knownPhones: string[] | null;
  copied: boolean;
}

/** Whole seconds left on the code; 0 without one. */
export function secondsLeft(state: Pick<PhonesState, "invitation" | "now">): number {
  if (!state.invitation) return 0;
  return Math.max(0, Math.floor(state.invitation.expires - state.now));
}

export function countdownText(seconds: number): string {
  if (seconds <= 0) return "Code expired";
  return `Expires in ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** "Save" is offered only while the trimmed field differs from the saved address. */
export function canSaveAddress(state: PhonesState): boolean {
  return !state.busy && !!state.status && state.address.trim() !== state.status.remoteAddress;
}

const errorText = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

export const renderPairingCode = (url: string) => QRCode.toDataURL(url, { errorCorrectionLevel: "L", margin: 2, width: 720 });

export interface PhonesSectionOptions {
  renderCode?: (url: string) => Promise<string>;
  nowSecs?: () => number;
}

export interface PhonesSection {
  get(): PhonesState;
  subscribe(listener: () => void): () => void;
  /** Starts polling; the returned function stops it and cancels the code. */
  start(): () => void;
  setAddress(text: string): void;
  pair(): Promise<void>;
  closeDialog(): Promise<void>;
  copyLink(): Promise<void>;
  askRemove(id: string): void;
  cancelRemove(): void;
  confirmRemove(): Promise<void>;
  reconnect(): Promise<void>;
  setRouter(checked: boolean): Promise<void>;
  saveAddress(): Promise<void>;
}

export function createPhonesSection(options: PhonesSectionOptions = {}): PhonesSection {
  const renderCode = options.renderCode ?? renderPairingCode;
  const nowSecs = options.nowSecs ?? (() => Date.now() / 1000);
  let state: PhonesState = {
    status: null, address: "", invitation: null, codeImage: "", now: nowSecs(), error: "", notice: "",
    busy: false, removing: null, knownPhones: null, copied: false,
  };
  let filledAddress = false;
  let codeFor: Invitation | null = null;
  let ticker: ReturnType<typeof setInterval> | null = null;
  let copiedTimer: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<() => void>();

  const set = (next: Partial<PhonesState>) => {
    const invitationChanged = "invitation" in next && next.invitation !== state.invitation;
    state = { ...state, ...next };
    if (invitationChanged) onInvitation();
    if ("status" in next || invitationChanged) noticeNewPhone();
    for (const l of [...listeners]) l();
  };

  const onInvitation = () => {
    const invitation = state.invitation;
    codeFor = invitation;
    if (ticker) clearInterval(ticker);
    ticker = null;
    if (!invitation) {
      state = { ...state, codeImage: "" };
      return;
    }
    state = { ...state, now: nowSecs() };
    ticker = setInterval(() => set({ now: nowSecs() }), 1000);
    renderCode(invitation.url).then(
      (image) => codeFor === invitation && set({ codeImage: image }),
      (e) => codeFor === invitation && set({ error: errorText(e) }),
    );
  };

  const noticeNewPhone = () => {
    if (!state.invitation || !state.knownPhones || !state.status) return;
    const known = state.knownPhones;
    const phone = state.status.devices.find((d) => !known.includes(d.id));
    if (!phone) return;
    state = { ...state, knownPhones: null, notice: `${phone.name} is paired.` };
    set({ invitation: null });
    void mobileCancelInvite().catch(() => {});
  };

  const reload = async () => {
    try {
      const status = await mobileStatus();
      if (!status) {
        set({ error: EMPTY_STATUS_ERROR });
        return;
      }
      const first = !filledAddress;
      filledAddress = true;
      set(first ? { status, address: status.remoteAddress } : { status });
    } catch (e) {
      set({ error: errorText(e) });
    }
  };

  const action = async (steps: () => Promise<void>) => {
    set({ busy: true, error: "", notice: "" });
    try {
      await steps();
    } catch (e) {
      set({ error: errorText(e) });
    }
    await reload();
    set({ busy: false });
  };

  const configure = (enabled: boolean, openRouter: boolean) => mobileConfigure(enabled, openRouter, state.address);
  const turnOff = () => configure(false, state.status?.openRouter ?? false);

  const pairSteps = async () => {
    if (!(state.status?.enabled && state.status.listening)) await configure(true, state.status?.openRouter ?? false);
    set({ knownPhones: (state.status?.devices ?? []).map((d) => d.id) });
    const invitation = await mobileInvite();
    set({ invitation });
  };

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      void reload();
      const poll = setInterval(() => void reload(), POLL_MS);
      return () => {
        clearInterval(poll);
        if (ticker) clearInterval(ticker);
        if (copiedTimer) clearTimeout(copiedTimer);
        ticker = null;
        codeFor = null;
        void mobileCancelInvite().catch(() => {});
      };
    },
    setAddress: (text) => set({ address: text }),
    pair: () => action(pairSteps),
    closeDialog: () =>
      action(async () => {
        await mobileCancelInvite();
        set({ knownPhones: null, invitation: null });
        if (!state.status?.devices.length) await turnOff();
      }),
    async copyLink() {
      const url = state.invitation?.url;
      if (!url) return;
      try {
        await copyText(url);
        set({ copied: true, notice: COPY_NOTICE });
        if (copiedTimer) clearTimeout(copiedTimer);
        copiedTimer = setTimeout(() => set({ copied: false }), COPIED_MS);
      } catch (e) {
        set({ error: errorText(e) });
      }
    },
    askRemove: (id) => set({ error: "", removing: id }),
    cancelRemove: () => set({ removing: null }),
    confirmRemove: () =>
      action(async () => {
        const phone = state.status?.devices.find((d) => d.id === state.removing);
        if (!phone) return;
        await mobileRevoke(phone.id);
        if (state.status?.devices.length === 1 && !state.invitation) await turnOff();
        set({ removing: null, notice: `${phone.name} was removed.` });
      }),
    reconnect: () => action(() => configure(true, state.status?.openRouter ?? false).then(() => {})),
    setRouter: (checked) => action(() => configure(state.status?.enabled ?? false, checked).then(() => {})),
    saveAddress: () =>
      action(() => configure(state.status?.enabled ?? false, state.status?.openRouter ?? false).then(() => {})),
  };
}
