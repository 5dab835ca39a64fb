// The box at the bottom of the Share panel (also the share bar's): staged
// files, a growing text box, "Clipboard", "Open there" / "To clipboard" and
// "Send".

import { useState, type KeyboardEvent } from "react";
import { Copy, ExternalLink, File, Image, Paperclip, Send, X } from "../../lib/icons";
import { fileNameOf, looksLikeWebLink } from "../history";
import { pickFilesToSend, runShareAction, savePastedFiles, sendShareClipboard, sendShareFiles, sendShareText, useShareHistory } from "../state";

const PICTURE = /\.(png|jpe?g|gif|webp|avif|bmp|ico)$/i;

export interface ShareComposerProps {
  /** Files staged from outside (a drop, a paste); merged without repeats. */
  staged?: string[];
  onStagedChange?(paths: string[]): void;
}

export function ShareComposer({ staged: stagedProp, onStagedChange }: ShareComposerProps) {
  const { busy } = useShareHistory();
  const [own, setOwn] = useState<string[]>([]);
  const staged = stagedProp ?? own;
  const setStaged = (paths: string[]) => (onStagedChange ? onStagedChange(paths) : setOwn(paths));
  const [text, setText] = useState("");
  const blank = !text.trim();
  const offerOpen = !staged.length && looksLikeWebLink(text);

  const stage = (paths: string[]) => setStaged([...staged, ...paths.filter((p) => !staged.includes(p))]);
  const send = (mode: "plain" | "clipboard" | "open") =>
    void runShareAction(async () => {
      const sent = text;
      if (staged.length) {
        await sendShareFiles(staged, blank ? null : text);
        setStaged([]);
      } else {
        await sendShareText(text, { clipboard: mode === "clipboard", open: mode === "open" });
      }
      setText((now) => (now === sent ? "" : now));
    });
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    if (!blank || staged.length) send("plain");
  };
  const label = staged.length ? "Caption" : "Text or a link for your phone";

  return (
    <div className="share-composer" data-share-composer>
      {staged.length > 0 && (
        <ul className="share-staged" aria-label="Files to send">
          {staged.map((path) => {
            const Icon = PICTURE.test(path) ? Image : File;
            return (
              <li key={path} className="share-chip" title={path}>
                <Icon size={12} className={PICTURE.test(path) ? "share-chip-picture" : undefined} aria-hidden />
                <span>{fileNameOf(path)}</span>
                <button type="button" aria-label={`Don't send ${fileNameOf(path)}`} onClick={() => setStaged(staged.filter((p) => p !== path))}>
                  <X size={10} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <textarea
        className="share-text"
        rows={1}
        aria-label={label}
        placeholder={staged.length ? "Add a caption" : "Text or a link for your phone…"}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        onPaste={(e) => {
          const files = [...e.clipboardData.files];
          if (!files.length) return;
          e.preventDefault();
          void runShareAction(async () => stage(await savePastedFiles(files)));
        }}
      />
      <div className="share-composer-buttons">
        <button type="button" className="share-button" title="Attach files (or paste or drop them)" aria-label="Attach files" disabled={busy} onClick={() => void pickFilesToSend().then(stage)}>
          <Paperclip size={13} />
        </button>
        <button type="button" className="share-button" title="Put this computer's clipboard on the phone's clipboard" disabled={busy} onClick={() => void runShareAction(sendShareClipboard)}>
          <Copy size={13} /> Clipboard
        </button>
        <span className="flex-1" />
        {offerOpen ? (
          <button type="button" className="share-button" title="Send the link and open it on the phone" disabled={busy} onClick={() => send("open")}>
            <ExternalLink size={13} /> Open there
          </button>
        ) : (
          !staged.length &&
          !blank && (
            <button type="button" className="share-button" title="Put this text on the phone's clipboard" disabled={busy} onClick={() => send("clipboard")}>
              To clipboard
            </button>
          )
        )}
        <button type="button" className="share-button share-send" title="Send (Enter)" aria-label="Send" disabled={busy || (blank && !staged.length)} onClick={() => send("plain")}>
          <Send size={13} /> Send
        </button>
      </div>
    </div>
  );
}
