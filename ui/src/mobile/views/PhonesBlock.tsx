// Settings → Connections → "Your phones": pairing phones with a one-use QR
// code, the paired phones with their removal, and reaching this desktop
// from away from home.

import { useEffect, useReducer, useState, useSyncExternalStore } from "react";
import { Check, Clock, Copy, Plus, RefreshCw, SmartPhone, Trash2 } from "../../lib/icons";
import { GROUP_COLOURS } from "../../lib/streamText";
import { ModalFrame } from "../../lib/modalFrame";
import { PixelMascot } from "../../mascots";
import { canSaveAddress, countdownText, createPhonesSection, secondsLeft, type PhonesSection } from "../state";
import { pairedPhoneSections, subscribePairedPhoneSections } from "../slots";
import "../mobile.css";

const GLYPHS = ["robot", "cat", "ghost", "frog", "invader", "crab", "dino", "mushroom", "rocket"] as const;

function Fan() {
  const colours = GROUP_COLOURS.slice(1);
  return (
    <div className="phones-fan" aria-hidden>
      <div className="phones-fan-shadow" />
      {GLYPHS.map((name, i) => {
        const n = Math.ceil(i / 2);
        const side = i % 2 === 0 ? 1 : -1;
        const size = 40 - 6 * n;
        return (
          <span
            key={name}
            className="phones-fan-glyph"
            style={{ width: size, height: size, bottom: 18 + 2 * n, marginLeft: side * 42 * n - size / 2, opacity: 1 - 0.17 * n, zIndex: 10 - n }}
          >
            <PixelMascot name={name} color={colours[i % colours.length]} still className="size-full" />
          </span>
        );
      })}
    </div>
  );
}

function PairingDialog({ section }: { section: PhonesSection }) {
  const s = useSyncExternalStore(section.subscribe, section.get);
  const left = secondsLeft(s);
  const expired = left <= 0;
  return (
    <ModalFrame labelledBy="phones-pair-title" describedBy="phones-pair-line" className="phones-dialog" onClose={() => void section.closeDialog()} dataName="phones-pairing" closeButton={false}>
      <h2 id="phones-pair-title" className="sr-only">Pair a phone</h2>
      <Fan />
      <h3 className="phones-dialog-heading">Connect a phone to this desktop</h3>
      <p id="phones-pair-line" className="phones-dialog-line">
        Open Orvex on your phone, tap <strong>Connect to desktop</strong>, and scan the code.
      </p>
      <div className="phones-code" data-expired={expired || undefined}>
        {s.codeImage ? <img src={s.codeImage} alt="Scan this one-use pairing code in the Orvex mobile app" /> : <div className="phones-code-blank" />}
        {expired && (
          <button type="button" className="phones-button phones-code-renew" disabled={s.busy} onClick={() => void section.pair()}>
            New code
          </button>
        )}
      </div>
      <div className="phones-code-row">
        <Clock size={14} aria-hidden />
        <span className="phones-countdown">{countdownText(left)}</span>
        <button type="button" className="phones-icon-button" aria-label="Copy pairing link" title="Copy pairing link" disabled={expired} onClick={() => void section.copyLink()}>
          {s.copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
        </button>
        <button type="button" className="phones-icon-button" aria-label="Make a new code" title="Make a new code" disabled={s.busy} onClick={() => void section.pair()}>
          <RefreshCw size={14} aria-hidden />
        </button>
      </div>
      <p className="phones-dialog-footer">Can’t scan? Copy the link and open it on your phone. Each code works once.</p>
    </ModalFrame>
  );
}

function PairedPhoneSections() {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => subscribePairedPhoneSections(rerender), []);
  return (
    <>
      {pairedPhoneSections().map((Section, i) => (
        <Section key={i} />
      ))}
    </>
  );
}

export function PhonesBlock() {
  const [section] = useState(() => createPhonesSection());
  useEffect(() => section.start(), [section]);
  const s = useSyncExternalStore(section.subscribe, section.get);
  const status = s.status;
  const devices = status?.devices ?? [];
  return (
    <div className="phones" id="setting-mobile-access" data-setting-id="mobile-access">
      <div className="phones-header">
        <div className="min-w-0">
          <h3 className="phones-title">
            Your phones <span className="phones-badge">Invite-only beta</span>
          </h3>
          <p className="phones-text">Check on projects and conversations from the Orvex mobile app. Your phone connects straight to this desktop.</p>
          <p className="phones-text">The iPhone app currently requires a TestFlight invitation.</p>
        </div>
        <button type="button" className="phones-button phones-primary" disabled={!status || s.busy || !!s.invitation} onClick={() => void section.pair()}>
          <Plus size={14} aria-hidden />
          Pair phone
        </button>
      </div>
      {s.invitation && <PairingDialog section={section} />}
      {status && devices.length > 0 && !status.listening && (
        <div className="phones-warning">
          <span>Your phones can’t connect because this desktop isn’t accepting connections right now.</span>
          <button type="button" className="phones-button" disabled={s.busy} onClick={() => void section.reconnect()}>
            Reconnect
          </button>
        </div>
      )}
      {devices.length > 0 && (
        <ul className="phones-list">
          {devices.map((d) => (
            <li key={d.id} className="phones-item">
              <div className="phones-row">
                <SmartPhone size={16} aria-hidden />
                <div className="phones-row-text">
                  <span className="phones-name">{d.name}</span>
                  <span className="phones-caption">Paired</span>
                </div>
                <button type="button" className="phones-icon-button" aria-label={`Remove ${d.name}`} title="Remove phone…" disabled={s.busy} onClick={() => section.askRemove(d.id)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </div>
              {s.removing === d.id && (
                <div role="group" aria-label={`Confirm removing ${d.name}`} className="phones-confirm">
                  <strong>Remove {d.name}?</strong>
                  <span>It disconnects right away and can’t reach this desktop again until you pair it with a new code.</span>
                  <div className="phones-confirm-buttons">
                    <button type="button" className="phones-button phones-danger" disabled={s.busy} onClick={() => void section.confirmRemove()}>
                      Remove phone
                    </button>
                    <button type="button" className="phones-button" onClick={() => section.cancelRemove()}>
                      Cancel
                    </button>
                  </div>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      {status && devices.length === 0 && <div className="phones-empty">Pair your iPhone or Android phone to get started.</div>}
      {devices.length > 0 && <PairedPhoneSections />}
      {s.error && (
        <div role="alert" className="phones-error">
          {s.error}
        </div>
      )}
      {s.notice && (
        <div role="status" className="phones-notice">
          {s.notice}
        </div>
      )}
      {status && (
        <details className="phones-away">
          <summary>Connect away from home</summary>
          <p className="phones-text">On the same Wi-Fi, phones connect without any setup. To reach this desktop from anywhere else, it needs a public address. Keep the desktop awake.</p>
          <label className="phones-check">
            <input type="checkbox" checked={status.openRouter} disabled={s.busy} onChange={(e) => void section.setRouter(e.currentTarget.checked)} />
            Open the router port automatically
          </label>
          <p className="phones-router-status">{status.routerStatus}</p>
          <label className="phones-label" htmlFor="phones-remote-address">
            Remote address
          </label>
          <div className="phones-address-row">
            <input
              id="phones-remote-address"
              aria-label="Remote address"
              placeholder="Public hostname or VPN IP, optionally :port"
              autoCapitalize="off"
              spellCheck={false}
              value={s.address}
              onChange={(e) => section.setAddress(e.currentTarget.value)}
            />
            <button type="button" className="phones-button" disabled={!canSaveAddress(s)} onClick={() => void section.saveAddress()}>
              Save
            </button>
          </div>
          <p className="phones-text">Automatic mapping needs a public IP. Otherwise, forward UDP port 38416 to this desktop or use a VPN address. Set the address before making a pairing code.</p>
        </details>
      )}
    </div>
  );
}
