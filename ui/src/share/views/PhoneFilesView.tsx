// The Files tab: the phone's folders, browsed through the phone itself, and
// the files ticked to bring them to this computer.

import { useEffect, useRef, useState } from "react";
import { ChevronUp, File, Folder, LoaderCircle, RefreshCw } from "../../lib/icons";
import { formatBytes, parsePhoneListing, type PhoneListing } from "../history";
import { askPhoneForFiles, listPhoneFiles } from "../state";

const MAX_SELECTED = 50;
const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : "Something went wrong");

export function PhoneFilesView({ onError }: { onError(message: string): void }) {
  const [listing, setListing] = useState<PhoneListing | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [asked, setAsked] = useState<number | null>(null);
  const counter = useRef(0);
  const current = useRef<PhoneListing | null>(null);
  current.current = listing;

  const load = async (path: string, offset = 0) => {
    const mine = ++counter.current;
    setBusy(true);
    setError(null);
    try {
      const answer = await listPhoneFiles(path, offset);
      if (mine !== counter.current) return;
      const parsed = parsePhoneListing(answer);
      if (!parsed) {
        setError("The phone sent a list this computer can't read. Update Orvex.");
      } else if (offset > 0 && current.current?.path === parsed.path) {
        setListing({ ...parsed, items: [...current.current.items, ...parsed.items] });
      } else {
        setListing(parsed);
      }
      if (offset === 0) setSelected([]);
    } catch (e) {
      if (mine === counter.current) setError(messageOf(e));
    } finally {
      if (mine === counter.current) setBusy(false);
    }
  };
  useEffect(() => {
    void load("");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const toggle = (path: string) =>
    setSelected((now) => (now.includes(path) ? now.filter((p) => p !== path) : [...now, path].slice(0, MAX_SELECTED)));
  const send = async () => {
    try {
      await askPhoneForFiles(selected);
      setAsked(selected.length);
      setSelected([]);
    } catch (e) {
      onError(messageOf(e));
    }
  };
  const here = listing?.path ?? "";

  return (
    <div className="phone-files" data-phone-files>
      <div className="phone-files-header">
        {listing?.parent && (
          <button type="button" className="share-icon-button" aria-label="Up one folder" title="Up one folder" onClick={() => void load(listing.parent as string)}>
            <ChevronUp size={13} />
          </button>
        )}
        <span className="phone-files-label" title={listing?.path}>
          {listing?.label ?? "Phone"}
        </span>
        <button
          type="button"
          className="share-icon-button"
          aria-label={busy ? "Refreshing" : "Refresh"}
          title={busy ? "Asking the phone… (click to ask again)" : "Refresh"}
          onClick={() => void load(here)}
        >
          <RefreshCw size={13} className={busy ? "animate-spin" : undefined} />
        </button>
      </div>
      <div className="phone-files-body">
        {error ? (
          <div role="alert" className="share-alert">
            {error}
            <button type="button" className="share-button" onClick={() => void load(here)}>
              Try again
            </button>
          </div>
        ) : listing ? (
          listing.items.length === 0 ? (
            <p className="share-muted">This folder is empty.</p>
          ) : (
            <ul className="phone-files-list">
              {listing.items.map((item) =>
                item.dir ? (
                  <li key={item.path}>
                    <button type="button" className="phone-files-folder" onClick={() => void load(item.path)}>
                      <Folder size={13} /> {item.name}
                    </button>
                  </li>
                ) : (
                  <li key={item.path}>
                    <label className="phone-files-file">
                      <input type="checkbox" checked={selected.includes(item.path)} onChange={() => toggle(item.path)} />
                      <File size={13} /> <span className="phone-files-name">{item.name}</span>
                      <span className="share-muted">{formatBytes(item.size)}</span>
                    </label>
                  </li>
                ),
              )}
            </ul>
          )
        ) : (
          <p className="share-muted">
            <LoaderCircle size={13} className="animate-spin" /> Asking the phone for its files…
          </p>
        )}
        {listing && !error && listing.items.length < listing.total && (
          <button type="button" className="share-button" disabled={busy} onClick={() => void load(here, listing.items.length)}>
            Show more ({listing.total - listing.items.length})
          </button>
        )}
      </div>
      <div className="phone-files-footer">
        <span className="share-muted">
          {selected.length
            ? `${selected.length} selected`
            : asked !== null
              ? `Asked the phone for ${asked} file${asked === 1 ? "" : "s"}; they arrive in Share`
              : "Tick files to bring them to this computer"}
        </span>
        <button type="button" className="share-button share-send" disabled={!selected.length} onClick={() => void send()}>
          Send to computer
        </button>
      </div>
    </div>
  );
}
