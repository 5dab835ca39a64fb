// The markdown view: a rendered preview and the source as two layers that
// both stay mounted, the "Markdown view" switch with Ctrl+E, the copy button,
// and the markdown document preview with its front matter.

import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import type { EditorView } from "@codemirror/view";
import { EditorSelection } from "@codemirror/state";
import { EditorView as View } from "@codemirror/view";
import { MarkdownPreview } from "../chat";
import { prefs } from "../lib/preferences";
import { isMac } from "../lib/platform";
import { PreviewFind } from "./previewFind";
import { previewSpotOf, sourceCaretFor } from "./sourceCaret";
import { splitFrontMatter } from "./text";

export type ViewMode = "preview" | "source";

/** The mode memory of the page: per tab or path, for the life of the page. */
const modes = new Map<string, ViewMode>();

/** A view's mode: remembered per key; a key seen first starts in `initial`. */
export function modeFor(key: string, initial: ViewMode): ViewMode {
  return modes.get(key) ?? initial;
}

export function rememberMode(key: string, mode: ViewMode): void {
  modes.set(key, mode);
}

/** The file editor's mode of a path: the stored choice (review mode keeps its own, starting in source). */
export function useViewMode(path: string, review: boolean): [ViewMode, (mode: ViewMode) => void] {
  const key = (review ? "review:" : "file:") + path;
  const [mode, setState] = useState<ViewMode>(() => modeFor(key, review ? "source" : prefs.fileViewMode.load()));
  const set = useCallback(
    (next: ViewMode) => {
      rememberMode(key, next);
      if (!review) prefs.fileViewMode.save(next);
      setState(next);
    },
    [key, review],
  );
  return [mode, set];
}

const SWITCH_KEY = isMac ? "⌘E" : "Ctrl+E";
const isSwitchKey = (e: KeyboardEvent | React.KeyboardEvent) => (isMac ? e.metaKey : e.ctrlKey) && !e.shiftKey && !e.altKey && (e.code === "KeyE" || e.key.toLowerCase() === "e");
const FRAME_RETRY_MS = 5000;
const IGNORED_TARGETS = "a, button, input, textarea, select, label, img, video, audio, [contenteditable='true'], [contenteditable='']";

export interface MarkdownViewShellProps {
  mode: ViewMode;
  onModeChange(mode: ViewMode): void;
  editable?: boolean;
  preview: ReactNode;
  source: ReactNode;
  /** The source editor, for the caret moves between the layers. */
  sourceView?: RefObject<EditorView | null>;
  /** The markdown text, for the copy button. */
  markdown?: string;
  actions?: ReactNode;
}

export function MarkdownViewShell(props: MarkdownViewShellProps) {
  const { mode, onModeChange, editable = false, sourceView } = props;
  const lastCaret = useRef(0);
  const previewRef = useRef<HTMLDivElement>(null);
  const shell = useRef<HTMLDivElement>(null);
  const [copy, setCopy] = useState<{ busy: boolean; note: string | null }>({ busy: false, note: null });

  const placeCaret = useCallback(
    (offset: number) => {
      const started = performance.now();
      const attempt = () => {
        const view = sourceView?.current;
        if (!view) {
          if (performance.now() - started < FRAME_RETRY_MS) requestAnimationFrame(attempt);
          return;
        }
        const at = Math.min(offset, view.state.doc.length);
        view.dispatch({ selection: EditorSelection.cursor(at), effects: View.scrollIntoView(at, { y: "center" }) });
        view.focus();
      };
      requestAnimationFrame(attempt);
    },
    [sourceView],
  );

  const switchTo = useCallback(
    (next: ViewMode, caret?: number) => {
      if (next === mode) return;
      if (next === "preview") {
        const view = sourceView?.current;
        if (view) lastCaret.current = view.state.selection.main.head;
        onModeChange("preview");
        requestAnimationFrame(() => previewRef.current?.focus());
      } else {
        onModeChange("source");
        placeCaret(caret ?? lastCaret.current);
      }
    },
    [mode, onModeChange, placeCaret, sourceView],
  );

  useEffect(() => {
    if (!editable) return;
    const el = shell.current;
    if (!el) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isSwitchKey(e)) return;
      e.preventDefault();
      e.stopPropagation();
      switchTo(mode === "preview" ? "source" : "preview");
    };
    el.addEventListener("keydown", onKey);
    return () => el.removeEventListener("keydown", onKey);
  }, [editable, mode, switchTo]);

  const onDoubleClick = (e: React.MouseEvent) => {
    if (!editable || e.button !== 0) return;
    const target = e.target as Element;
    if (target.closest(IGNORED_TARGETS) || !previewRef.current) return;
    const spot = previewSpotOf(target, previewRef.current, window.getSelection());
    const view = sourceView?.current;
    if (!spot || !view) return;
    switchTo("source", sourceCaretFor(view.state.doc.toString(), spot));
  };

  const titleOf = (label: string) => (editable ? `${label} (${SWITCH_KEY} switches Preview and Source)` : label);
  const copyMarkdown = async () => {
    if (props.markdown === undefined) return;
    setCopy({ busy: true, note: null });
    try {
      await navigator.clipboard.writeText(props.markdown);
      setCopy({ busy: false, note: "Copied" });
      setTimeout(() => setCopy((c) => (c.note === "Copied" ? { busy: false, note: null } : c)), 2000);
    } catch (error) {
      setCopy({ busy: false, note: `Could not copy. ${error instanceof Error ? error.message : String(error)}` });
    }
  };

  return (
    <div ref={shell} className="markdown-view-shell" data-markdown-view-mode={mode} data-markdown-view-active={mode === "source" || undefined}>
      <div className="markdown-view-actions">
        {props.actions}
        <div className="markdown-view-switch" role="tablist" aria-label="Markdown view">
          {(["preview", "source"] as const).map((m) => (
            <button key={m} type="button" role="tab" aria-selected={mode === m} title={titleOf(m === "preview" ? "Preview" : "Source")} onClick={() => switchTo(m)}>
              {m === "preview" ? "Preview" : "Source"}
            </button>
          ))}
        </div>
        {props.markdown !== undefined && (
          <button type="button" className="markdown-view-copy" aria-label="Copy Markdown" title={copy.note === "Copied" ? "Copied Markdown" : "Copy full Markdown"} disabled={copy.busy} onClick={() => void copyMarkdown()}>
            {copy.note === "Copied" ? "Copied" : "Copy"}
          </button>
        )}
        {copy.note && copy.note !== "Copied" && <span role="status">{copy.note}</span>}
      </div>
      <div className="markdown-view-layer" data-layer="preview" hidden={mode !== "preview"} aria-hidden={mode !== "preview" || undefined}>
        <div ref={previewRef} className="markdown-view-preview" tabIndex={-1} aria-label="Markdown preview" data-preview-scroll onDoubleClick={onDoubleClick}>
          <PreviewFind active={mode === "preview"}>{props.preview}</PreviewFind>
        </div>
      </div>
      <div className="markdown-view-layer" data-layer="source" hidden={mode !== "source"}>
        {props.source}
      </div>
    </div>
  );
}

export interface MarkdownDocumentPreviewProps {
  text: string;
  metadataLabel?: string;
  cwd?: string;
  documentPath?: string;
  onOpenFile?(path: string, line?: number, column?: number): void;
}

/** A markdown document rendered with single line breaks kept, its front matter folded above it, its images read beside it. */
export function MarkdownDocumentPreview({ text, metadataLabel = "Properties", cwd, documentPath, onOpenFile }: MarkdownDocumentPreviewProps) {
  const { frontMatter, body } = splitFrontMatter(text);
  const header =
    frontMatter !== null ? (
      <details className="markdown-front-matter">
        <summary>{metadataLabel}</summary>
        <pre>{frontMatter}</pre>
      </details>
    ) : null;
  return <MarkdownPreview className="markdown-document-preview" header={header} text={body} cwd={cwd} documentPath={documentPath} onOpenFile={onOpenFile} hardBreaks localMedia />;
}
