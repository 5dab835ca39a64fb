// The share panel's "Notifications" view: what the phone shows now and what
// it showed earlier, one-time codes hidden until asked, rows to dismiss here
// and on the phone, and the switch of the desktop banners.

import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../bridge/core";
import { call } from "../../lib/bridgeCall";
import { X } from "../../lib/icons";
import { looksLikeCode, maskCodes, phoneBannersEnabled, PHONE_BANNERS_EVENT, PHONE_BANNERS_KEY, readPhoneListing, setPhoneBannersEnabled, type PhoneListing, type PhoneNotice } from "../phoneBanners";
import "../notifications.css";

export const PHONE_NOTIFICATIONS_EVENT = "orvex-phone-notifications-changed";

/** "now", "{n} min", "{h} h", else the short weekday and time. */
export function phoneNoticeAge(postedAt: number, now = Date.now()): string {
  const minutes = Math.floor((now - postedAt) / 60_000);
  if (minutes < 1) return "now";
  if (minutes < 60) return `${minutes} min`;
  if (minutes < 1440) return `${Math.floor(minutes / 60)} h`;
  return new Date(postedAt).toLocaleString(undefined, { weekday: "short", hour: "numeric", minute: "2-digit" });
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

export function usePhoneBannersSwitch(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(phoneBannersEnabled);
  useEffect(() => {
    const sync = () => setOn(phoneBannersEnabled());
    const onStorage = (e: StorageEvent) => (e.key === null || e.key === PHONE_BANNERS_KEY) && sync();
    window.addEventListener(PHONE_BANNERS_EVENT, sync);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(PHONE_BANNERS_EVENT, sync);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  return [on, setPhoneBannersEnabled];
}

/** The latest listing of the mirror, reloaded on every change; answers older than the latest request are dropped. */
function useListing() {
  const [state, setState] = useState<{ listing: PhoneListing | null; error: string | null; loading: boolean }>({ listing: null, error: null, loading: true });
  const latest = useRef(0);
  const load = useCallback(() => {
    const ticket = ++latest.current;
    call<unknown>("mobile_phone_notifications_list").then(
      (answer) => {
        if (ticket !== latest.current) return;
        const listing = readPhoneListing(answer);
        setState(listing ? { listing, error: null, loading: false } : { listing: null, error: "This computer couldn't read the phone's notifications.", loading: false });
      },
      (e: unknown) => ticket === latest.current && setState({ listing: null, error: errorText(e), loading: false }),
    );
  }, []);
  useEffect(() => {
    load();
    const unlisten = listen(PHONE_NOTIFICATIONS_EVENT, load);
    return () => {
      latest.current++;
      void Promise.resolve(unlisten).then((u) => (typeof u === "function" ? u() : undefined));
    };
  }, [load]);
  return { ...state, load, setListing: (listing: PhoneListing) => setState({ listing, error: null, loading: false }) };
}

function NoticeRow({ n, icon, earlier, revealed, highlighted, now, onReveal, onRemove }: { n: PhoneNotice; icon?: string; earlier: boolean; revealed: boolean; highlighted: boolean; now: number; onReveal(): void; onRemove(): void }) {
  const code = looksLikeCode(n.title, n.text) && !revealed;
  return (
    <li className={`phone-notice${earlier ? " is-earlier" : ""}${highlighted ? " is-highlighted" : ""}`} data-phone-notice={n.key}>
      {icon ? <img className="phone-notice-icon" src={`data:image/png;base64,${icon}`} alt="" /> : <span className="phone-notice-icon is-letter" aria-hidden>{(n.app[0] ?? "?").toUpperCase()}</span>}
      <div className="phone-notice-text">
        <div className="phone-notice-app">
          {n.app} · {phoneNoticeAge(n.postedAt, now)}
        </div>
        {n.title && <div className="phone-notice-title">{code ? maskCodes(n.title) : n.title}</div>}
        {n.text && <div className="phone-notice-body">{code ? maskCodes(n.text) : n.text}</div>}
        {code && (
          <button type="button" className="phone-notice-reveal" onClick={onReveal}>
            Show code
          </button>
        )}
      </div>
      <button type="button" className="phone-notice-remove" title={earlier ? "Remove" : "Dismiss here and on the phone"} aria-label={earlier ? `Remove ${n.app} notification` : `Dismiss ${n.app} notification`} onClick={onRemove}>
        <X size={12} />
      </button>
    </li>
  );
}

export interface PhoneNotificationsViewProps {
  onError(text: string): void;
  /** A notification to reveal, from a banner click. */
  focusKey?: string | null;
}

export function PhoneNotificationsView({ onError, focusKey }: PhoneNotificationsViewProps) {
  const { listing, error, loading, load, setListing } = useListing();
  const [banners, setBanners] = usePhoneBannersSwitch();
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const [highlight, setHighlight] = useState<string | null>(null);
  const [now, setNow] = useState(Date.now());
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(t);
  }, []);
  const ready = listing !== null;
  useEffect(() => {
    if (!ready || !focusKey) return;
    root.current?.querySelector(`[data-phone-notice="${CSS.escape(focusKey)}"]`)?.scrollIntoView({ block: "nearest" });
    setHighlight(focusKey);
    const t = setTimeout(() => setHighlight(null), 2_000);
    return () => clearTimeout(t);
  }, [ready, focusKey]);

  const remove = (key: string) => {
    if (!listing) return;
    setListing({ ...listing, onPhone: listing.onPhone.filter((n) => n.key !== key), earlier: listing.earlier.filter((n) => n.key !== key) });
    call("mobile_phone_notification_dismiss", { key }).catch((e: unknown) => {
      onError(errorText(e));
      load();
    });
  };
  const clear = () => call("mobile_phone_notifications_clear").catch((e: unknown) => onError(errorText(e)));
  const rows = (list: PhoneNotice[], earlier: boolean) => (
    <ul className="phone-notice-list">
      {list.map((n) => (
        <NoticeRow
          key={n.key}
          n={n}
          icon={listing?.icons[n.package]}
          earlier={earlier}
          revealed={revealed.has(n.key)}
          highlighted={highlight === n.key}
          now={now}
          onReveal={() => setRevealed((r) => new Set([...r, n.key]))}
          onRemove={() => remove(n.key)}
        />
      ))}
    </ul>
  );

  let body;
  if (loading) body = <p className="phone-notices-note">Loading notifications…</p>;
  else if (!listing)
    body = (
      <div className="phone-notices-note">
        <p>{error}</p>
        <button type="button" onClick={load}>
          Try again
        </button>
      </div>
    );
  else if (!listing.paired) body = <p className="phone-notices-note">Pair Orvex on your phone (Settings → Mobile) to see its notifications here.</p>;
  else if (listing.stalled)
    body = <p className="phone-notices-note">Your phone's notification reader isn't running. Open Orvex on the phone to restart it. If they still don't show, turn Orvex's Notification access off and on in the phone's settings.</p>;
  else if (!listing.receiving)
    body = <p className="phone-notices-note">No notifications from the phone yet. If they don't appear, open Orvex → Settings → Share → Notifications on computer on the phone and turn on Send to computer.</p>;
  else
    body = (
      <>
        <h3 className="phone-notices-heading">On phone</h3>
        {listing.onPhone.length === 0 ? <p className="phone-notices-note">No notifications on the phone.</p> : rows(listing.onPhone, false)}
        {listing.earlier.length > 0 && (
          <>
            <div className="phone-notices-heading">
              <h3>Earlier</h3>
              <button type="button" onClick={clear}>
                Clear
              </button>
            </div>
            {rows(listing.earlier, true)}
          </>
        )}
      </>
    );

  return (
    <div ref={root} className="phone-notices" data-phone-notifications>
      <label className="phone-notices-switch">
        <span>Show as desktop notifications</span>
        <input type="checkbox" role="switch" checked={banners} onChange={(e) => setBanners(e.target.checked)} />
      </label>
      {body}
    </div>
  );
}
