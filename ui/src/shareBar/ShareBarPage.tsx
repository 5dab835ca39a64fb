// The share bar's page: a small header to drag the window and close it, and
// the phone share composer — or the note that a phone must be paired first.

import { useCallback, useEffect, useRef, useState } from "react";
import { subscribeNativeFileDrops } from "../attachments";
import { toggleRootClass } from "../lib/appearance/root";
import { applyAccentColor, applyColorScheme } from "../lib/appearance";
import { Check, Share, SmartPhone, X } from "../lib/icons";
import { prefs } from "../lib/preferences";
import { startWindowDrag } from "../lib/windowDrag";
import { hideShareBar, lastOutgoing, loadShareList, onShareBarShown, onShareChanged, sendClipboard, sendFiles, sendText, type ShareList } from "./shareService";

const SENT_MS = 2200;
const DROP_REPEAT_MS = 250;
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function applyLook() {
  toggleRootClass("composer-native-glass", true);
  applyColorScheme(prefs.colorScheme.load());
  applyAccentColor(prefs.accentColor.load());
}

export function ShareBarPage() {
  const [list, setList] = useState<ShareList | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [text, setText] = useState("");
  const [staged, setStaged] = useState<string[]>([]);
  const [dropping, setDropping] = useState(false);
  const seen = useRef<{ loaded: boolean; id: string | null }>({ loaded: false, id: null });
  const box = useRef<HTMLTextAreaElement>(null);

  const reload = useCallback(async () => {
    try {
      const next = await loadShareList();
      const id = lastOutgoing(next);
      if (seen.current.loaded && id !== null && id !== seen.current.id) {
        setSent(true);
        setTimeout(() => setSent(false), SENT_MS);
      }
      seen.current = { loaded: true, id };
      setList(next);
      setLoadError(null);
    } catch (e) {
      setLoadError(messageOf(e));
    }
  }, []);

  useEffect(() => {
    applyLook();
    void reload();
    const offChanged = onShareChanged(() => void reload());
    const offShown = onShareBarShown(() => {
      applyLook();
      setError(null);
      void reload();
      requestAnimationFrame(() => box.current?.focus());
    });
    return () => {
      offChanged();
      offShown();
    };
  }, [reload]);

  const paired = !!list && list.phones > 0;
  useEffect(() => {
    if (!paired) return;
    let last = 0;
    try {
      return subscribeNativeFileDrops((drop) => {
        if (drop.type !== "drop") return setDropping(drop.type === "over");
        setDropping(false);
        const now = performance.now();
        if (!drop.paths.length || now - last < DROP_REPEAT_MS) return;
        last = now;
        setStaged((s) => [...s, ...drop.paths.filter((p) => !s.includes(p))]);
      });
    } catch (e) {
      console.warn("Share bar: could not watch for dropped files", e);
      return undefined;
    }
  }, [paired]);

  const attempt = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      return true;
    } catch (e) {
      setError(messageOf(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="quick-composer-surface relative flex h-full w-full flex-col overflow-hidden rounded-2xl border border-[var(--color-border)] text-[13px] text-[var(--color-fg)]">
      <div className="flex h-9 shrink-0 cursor-move items-center gap-2 px-3" title="Drag to move" onPointerDown={startWindowDrag}>
        <Share size={14} />
        <span className="font-medium">Share to phone</span>
        {sent && (
          <span role="status" className="flex items-center gap-1 text-[12px] text-emerald-500">
            <Check size={12} /> Sent
          </span>
        )}
        <div className="flex-1" />
        <button type="button" aria-label="Close the Share bar" title="Close (or press the shortcut again)" className="rounded p-1 opacity-70 hover:opacity-100" onClick={() => hideShareBar().catch((e) => setError(messageOf(e)))}>
          <X size={14} />
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-1 px-3 pb-3">
        {!list && !loadError && <div aria-label="Loading" className="h-10 animate-pulse rounded-lg bg-[var(--color-hover)]" />}
        {!list && loadError && <p className="text-red-500">{loadError}</p>}
        {list && !paired && (
          <div className="flex flex-1 flex-col items-center justify-center gap-1 text-center">
            <SmartPhone size={18} />
            <p className="font-medium">Pair Orvex first</p>
            <p className="text-[12px] opacity-70">In Orvex, open Settings → Connections and pair your phone.</p>
          </div>
        )}
        {paired && (
          <>
            {error && (
              <p className="truncate text-[12px] text-red-500" title={error}>
                {error}
              </p>
            )}
            <textarea ref={box} aria-label="Text or link to share" placeholder="Text or a link for your phone…" className="min-h-0 flex-1 resize-none rounded-lg border border-[var(--color-border)] bg-transparent p-2 outline-none" value={text} onChange={(e) => setText(e.target.value)} />
            {staged.length > 0 && <p className="truncate text-[12px] opacity-70">{staged.length === 1 ? staged[0] : `${staged.length} files`}</p>}
            <div className="flex justify-end gap-1">
              <button type="button" disabled={busy} className="rounded-md border border-[var(--color-border)] px-2 py-1 disabled:opacity-40" onClick={() => void attempt(sendClipboard)}>
                Send clipboard
              </button>
              <button
                type="button"
                disabled={busy || (!text.trim() && !staged.length)}
                className="rounded-md bg-[var(--color-accent)] px-2.5 py-1 text-white disabled:opacity-40"
                onClick={() =>
                  void attempt(async () => {
                    if (staged.length) await sendFiles(staged);
                    if (text.trim()) await sendText(text);
                  }).then((ok) => ok && (setText(""), setStaged([])))
                }
              >
                Send
              </button>
            </div>
          </>
        )}
      </div>
      {dropping && <div className="pointer-events-none absolute inset-1 flex items-center justify-center rounded-xl border-2 border-dashed border-[var(--color-accent)]">Drop to add</div>}
    </div>
  );
}
