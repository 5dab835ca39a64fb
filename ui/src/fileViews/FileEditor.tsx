// The file editor pane: one file of a project as text on CodeMirror, with
// saving, autosave, format on save, the syntax check, tag expansion, "Add to
// chat", the preview of markdown and SVG files and the review gutter.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { autocompletion, acceptCompletion, closeBrackets, closeBracketsKeymap, completionKeymap, completionStatus } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { bracketMatching, defaultHighlightStyle, foldGutter, getIndentUnit, HighlightStyle, indentOnInput, indentUnit, syntaxHighlighting, type LanguageSupport } from "@codemirror/language";
import { tags } from "@lezer/highlight";
import { linter, lintKeymap } from "@codemirror/lint";
import { highlightSelectionMatches } from "@codemirror/search";
import { EditorSelection, EditorState, Prec, type Extension } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers, type Command } from "@codemirror/view";
import { DiffCommentPopover, type DiffLine, type GitGutterComment } from "../git";
import { FILE_NAVIGATION_EVENT, type NavigationRequest } from "../workspace";
import { relativePath, samePath } from "../lib/paths";
import { editorFind } from "./find";
import { EditorSession, programEdit, type SaveState } from "./editorSession";
import { MarkdownDocumentPreview, MarkdownViewShell, useViewMode } from "./markdownView";
import { reviewExtensions, ReviewHeader, useReviewBase } from "./review";
import { scrollStrip } from "./scrollStrip";
import { hasSyntaxCheck, syntaxDiagnostics } from "./syntaxCheck";
import { tagExpansionAt } from "./tagExpand";
import { baseNameOf, chatReference, extensionOf, selectionLines } from "./text";

export { FILE_EDITOR_AUTOSAVE_DELAY_MS } from "./editorSession";

export interface FileEditorProps {
  path: string;
  cwd?: string | null;
  active?: boolean;
  showDiff?: boolean;
  navigation?: { token: number; line: number; column?: number } | null;
  onDirtyChange?(path: string, dirty: boolean): void;
  onErrorCountChange?(path: string, count: number): void;
  onOpenFile?(path: string, line?: number, column?: number): void;
}

const MARKDOWN = new Set([".md", ".mdx", ".markdown"]);
/** The editors of the page by file path, for the automation of end-to-end tests. */
export const openEditors = new Map<string, EditorView>();

export const hasPreviewMode = (path: string) => MARKDOWN.has(extensionOf(path)) || extensionOf(path) === ".svg";

async function languageFor(path: string): Promise<LanguageSupport | null> {
  const ext = extensionOf(path);
  if ([".js", ".jsx", ".mjs", ".cjs", ".ts", ".tsx", ".mts", ".cts"].includes(ext)) {
    const { javascript } = await import("@codemirror/lang-javascript");
    return javascript({ jsx: ext === ".jsx" || ext === ".tsx" || ext === ".js", typescript: [".ts", ".tsx", ".mts", ".cts"].includes(ext) });
  }
  if (ext === ".json") return (await import("@codemirror/lang-json")).json();
  if ([".css", ".scss", ".less"].includes(ext)) return (await import("@codemirror/lang-css")).css();
  if ([".html", ".htm", ".svg", ".xml"].includes(ext)) return (await import("@codemirror/lang-html")).html();
  if (MARKDOWN.has(ext)) return (await import("@codemirror/lang-markdown")).markdown();
  if (ext === ".py") return (await import("@codemirror/lang-python")).python();
  return null;
}

const editorTheme = EditorView.theme({
  "&": { height: "100%", fontSize: "12.5px", backgroundColor: "transparent", color: "var(--color-content)" },
  ".cm-scroller": { fontFamily: "var(--font-mono, monospace)", lineHeight: "1.55" },
  ".cm-gutters": { backgroundColor: "transparent", border: "none", color: "color-mix(in srgb, var(--color-content) 38%, transparent)" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "color-mix(in srgb, var(--color-content) 4%, transparent)" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": { backgroundColor: "color-mix(in srgb, var(--color-accent, #459bf7) 28%, transparent) !important" },
  ".cm-cursor": { borderLeftColor: "var(--color-content)" },
  ".cm-searchMatch": { backgroundColor: "color-mix(in srgb, #e2c08d 46%, transparent)" },
  ".cm-searchMatch-selected": { backgroundColor: "color-mix(in srgb, var(--color-accent, #459bf7) 52%, transparent)" },
  ".cm-selectionMatch": { backgroundColor: "color-mix(in srgb, var(--color-content) 14%, transparent)" },
  ".cm-tooltip": { backgroundColor: "var(--color-background-base)", border: "1px solid var(--color-stroke)", color: "var(--color-content)", borderRadius: "6px" },
  ".cm-tooltip-autocomplete ul li[aria-selected]": { backgroundColor: "var(--color-selection)", color: "inherit" },
  ".cm-lintRange-error": { backgroundImage: "none", textDecoration: "underline wavy var(--color-diff-del-fg, #e5534b)", textUnderlineOffset: "3px" },
});

/** Token colours that read on the dark and the light themes. */
const highlightStyle = HighlightStyle.define([
  { tag: [tags.keyword, tags.modifier, tags.operatorKeyword, tags.controlKeyword], color: "#b37feb" },
  { tag: [tags.string, tags.special(tags.string), tags.regexp], color: "#5fae73" },
  { tag: [tags.number, tags.bool, tags.null, tags.atom], color: "#d89a5b" },
  { tag: [tags.comment, tags.meta], color: "color-mix(in srgb, var(--color-content) 45%, transparent)", fontStyle: "italic" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName)], color: "#5ca7e6" },
  { tag: [tags.typeName, tags.className, tags.namespace], color: "#3fb3ad" },
  { tag: [tags.propertyName, tags.attributeName], color: "#7fb4e0" },
  { tag: [tags.tagName, tags.angleBracket], color: "#e0707a" },
  { tag: tags.heading, fontWeight: "700", color: "var(--color-markdown-heading, inherit)" },
  { tag: tags.strong, fontWeight: "700" },
  { tag: tags.emphasis, fontStyle: "italic" },
  { tag: [tags.link, tags.url], textDecoration: "underline" },
  { tag: tags.invalid, color: "var(--color-diff-del-fg)" },
]);

/** Tab: accept an open completion, else expand a tag abbreviation, else indent. */
function tabCommand(path: string): Command {
  return (view) => {
    if (completionStatus(view.state) === "active") return acceptCompletion(view);
    const unit = view.state.facet(indentUnit);
    const expansion = tagExpansionAt(view.state, path, unit);
    if (expansion) {
      view.dispatch(expansion);
      return true;
    }
    const main = view.state.selection.main;
    if (view.state.selection.ranges.some((r) => !r.empty)) return indentMore(view);
    if (unit === "\t") {
      view.dispatch(view.state.replaceSelection("\t"), { userEvent: "input" });
      return true;
    }
    const width = getIndentUnit(view.state);
    const line = view.state.doc.lineAt(main.head);
    const column = main.head - line.from;
    const spaces = width - (column % width) || width;
    view.dispatch(view.state.replaceSelection(" ".repeat(spaces)), { userEvent: "input" });
    return true;
  };
}

interface AddToChatSpot {
  top: number;
  left: number;
  text: string;
}

function addToChatSpot(view: EditorView, path: string, cwd: string | null | undefined): AddToChatSpot | null {
  const ranges = view.state.selection.ranges;
  if (ranges.length !== 1) return null;
  const range = ranges[0];
  if (range.empty || view.state.sliceDoc(range.from, range.to).trim() === "") return null;
  const coords = view.coordsAtPos(range.head);
  const box = view.dom.getBoundingClientRect();
  if (!coords || coords.bottom < box.top || coords.top > box.bottom) return null;
  const lines = selectionLines(view.state.doc, range.from, range.to);
  return { top: Math.max(0, coords.top - box.top - 30), left: Math.max(0, coords.left - box.left), text: chatReference(path, cwd, lines.from, lines.to) };
}

export function FileEditor(props: FileEditorProps) {
  const { path, cwd, active = false, showDiff = false } = props;
  const name = baseNameOf(path);
  const [reloads, setReloads] = useState(0);
  const [load, setLoad] = useState<{ kind: "loading" } | { kind: "ready"; text: string } | { kind: "error"; message: string }>({ kind: "loading" });
  const [save, setSave] = useState<SaveState>({ kind: "idle" });
  const [language, setLanguage] = useState<LanguageSupport | null | undefined>(undefined);
  const [chatSpot, setChatSpot] = useState<AddToChatSpot | null>(null);
  const [liveText, setLiveText] = useState("");
  const [comment, setComment] = useState<{ line: DiffLine; top: number } | null>(null);
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const callbacks = useRef(props);
  callbacks.current = props;
  const previewable = hasPreviewMode(path);
  const [mode, setMode] = useViewMode(path, showDiff);
  const sessionRef = useRef<EditorSession | null>(null);
  const endingOf = useCallback(() => sessionRef.current?.ending ?? "\n", []);
  const review = useReviewBase(showDiff ? path : null, cwd ?? null, viewRef, endingOf);

  const session = useMemo(
    () =>
      new EditorSession(path, {
        onDirty: (dirty) => callbacks.current.onDirtyChange?.(path, dirty),
        onSaveState: setSave,
        onLoadError: (message) => setLoad({ kind: "error", message }),
      }),
    // A retry builds a new session.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [path, reloads],
  );
  sessionRef.current = session;

  useEffect(() => {
    let live = true;
    setLoad({ kind: "loading" });
    void Promise.all([session.load(), languageFor(path).catch(() => null)]).then(
      ([text, lang]) => {
        if (!live) return;
        setLanguage(lang);
        setLoad({ kind: "ready", text });
      },
      (error) => live && setLoad({ kind: "error", message: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
      session.dispose();
    };
  }, [session, path]);

  useEffect(() => () => callbacks.current.onErrorCountChange?.(path, 0), [path]);

  // The editor view, built once the text and its language are known.
  const ready = load.kind === "ready" ? load.text : null;
  useEffect(() => {
    if (ready === null || !host.current || language === undefined) return;
    let errorCount = -1;
    const extensions: Extension[] = [
      lineNumbers(),
      highlightActiveLineGutter(),
      foldGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      indentOnInput(),
      syntaxHighlighting(highlightStyle),
      syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
      bracketMatching(),
      closeBrackets(),
      autocompletion({ selectOnOpen: true }),
      highlightActiveLine(),
      highlightSelectionMatches(),
      EditorView.lineWrapping,
      scrollStrip(),
      editorTheme,
      editorFind(),
      Prec.high(
        keymap.of([
          { key: "Mod-s", run: () => (void session.save(false), true), preventDefault: true },
          { key: "Tab", run: tabCommand(path), shift: indentLess },
        ]),
      ),
      keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...historyKeymap, ...completionKeymap, ...lintKeymap]),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) {
          for (const tr of update.transactions) if (tr.docChanged) session.changed(tr);
          if (previewable) setLiveText(update.state.doc.toString());
        }
        if (update.selectionSet || update.docChanged || update.geometryChanged) setChatSpot(addToChatSpot(update.view, path, cwd));
      }),
    ];
    if (language) extensions.push(language);
    if (hasSyntaxCheck(path)) {
      extensions.push(
        linter(
          (view) => {
            const found = syntaxDiagnostics(view.state, path);
            if (found.length !== errorCount) {
              errorCount = found.length;
              callbacks.current.onErrorCountChange?.(path, found.length);
            }
            return found;
          },
          { delay: 700 },
        ),
      );
    }
    const onComment = (target: GitGutterComment) => {
      const box = host.current?.getBoundingClientRect();
      setComment({ line: target.line, top: target.anchor.top - (box?.top ?? 0) + 20 });
    };
    if (showDiff) extensions.push(reviewExtensions(review.stage, onComment));
    const view = new EditorView({ state: EditorState.create({ doc: ready, extensions }), parent: host.current });
    viewRef.current = view;
    openEditors.set(path, view);
    session.attach(view);
    setLiveText(ready);
    const dismiss = () => setChatSpot(null);
    view.scrollDOM.addEventListener("scroll", dismiss);
    window.addEventListener("resize", dismiss);
    return () => {
      view.scrollDOM.removeEventListener("scroll", dismiss);
      window.removeEventListener("resize", dismiss);
      view.destroy();
      if (openEditors.get(path) === view) openEditors.delete(path);
      if (viewRef.current === view) viewRef.current = null;
    };
    // The view is rebuilt only for a new load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, language, session]);

  useEffect(() => {
    if (active && mode === "source") viewRef.current?.focus();
  }, [active, mode, ready]);

  // Jumps to a line: the navigation prop, and the workspace's navigation event.
  const pendingJump = useRef<{ token: number; line: number; column?: number } | null>(null);
  const jump = useCallback(
    (request: { token: number; line: number; column?: number }) => {
      pendingJump.current = request;
      if (previewable) setMode("source");
      const view = viewRef.current;
      if (!view || view.state.doc.lines < request.line) return;
      pendingJump.current = null;
      const line = view.state.doc.line(Math.max(1, request.line));
      const column = Math.max(0, Math.min((request.column ?? 1) - 1, line.length));
      view.dispatch({ selection: EditorSelection.cursor(line.from + column), effects: EditorView.scrollIntoView(line.from + column, { y: "center" }) });
      view.focus();
    },
    [previewable, setMode],
  );
  useEffect(() => {
    if (props.navigation) jump(props.navigation);
  }, [props.navigation, jump]);
  useEffect(() => {
    if (pendingJump.current && ready !== null) jump(pendingJump.current);
  }, [ready, jump]);
  useEffect(() => {
    const onNavigate = (event: Event) => {
      const request = (event as CustomEvent<NavigationRequest>).detail;
      if (request && typeof request.line === "number" && samePath(request.path, path)) jump({ token: request.token, line: request.line, column: request.column });
    };
    window.addEventListener(FILE_NAVIGATION_EVENT, onNavigate);
    return () => window.removeEventListener(FILE_NAVIGATION_EVENT, onNavigate);
  }, [path, jump]);

  if (load.kind === "loading") return <div className="file-editor-state" data-file-editor-state="loading">Opening {name}…</div>;
  if (load.kind === "error") {
    return (
      <div className="file-editor-state" data-file-editor-state="error" role="alert">
        <div className="file-editor-state-title">Couldn’t open {name}</div>
        <div className="file-editor-state-detail">{load.message}</div>
        <button type="button" className="file-card-button" onClick={() => setReloads((n) => n + 1)}>
          Retry
        </button>
      </div>
    );
  }

  const shownPath = cwd && cwd !== "~" ? relativePath(path, cwd) : path;
  const saveText = save.kind === "saving" ? "Saving…" : save.kind === "saved" ? "Saved" : save.kind === "error" ? `Save failed: ${save.message}` : "";
  const source = (
    <div className="file-editor-source">
      <div ref={host} className="file-editor-host" data-file-editor={path} />
      {comment && <DiffCommentPopover path={shownPath} line={comment.line} top={comment.top} onDismiss={() => setComment(null)} />}
      {chatSpot && (
        <div className="file-editor-chat-toolbar" style={{ top: chatSpot.top, left: chatSpot.left }}>
          <button
            type="button"
            className="file-card-button"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              window.dispatchEvent(new CustomEvent("orvex:add-to-chat", { detail: { text: chatSpot.text, mode: "plain" } }));
              setChatSpot(null);
            }}
          >
            Add to chat
          </button>
        </div>
      )}
    </div>
  );
  return (
    <div className="file-editor" data-file-editor-path={path} data-dirty={session.isDirty || undefined}>
      {showDiff && <ReviewHeader review={review} />}
      <div className="file-editor-body">
        {previewable ? (
          <MarkdownViewShell
            mode={mode}
            onModeChange={setMode}
            editable
            sourceView={viewRef}
            preview={
              extensionOf(path) === ".svg" ? (
                <div className="file-editor-svg-preview">
                  <img alt={name} src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(liveText)}`} />
                </div>
              ) : (
                <MarkdownDocumentPreview text={liveText} metadataLabel="Properties" cwd={cwd ?? undefined} documentPath={path} onOpenFile={props.onOpenFile} />
              )
            }
            source={source}
          />
        ) : (
          source
        )}
      </div>
      <div className="file-editor-footer">
        <span className="file-editor-footer-path" title={path}>
          {shownPath}
        </span>
        <span className="file-editor-footer-state" data-save-state={save.kind} title={save.kind === "error" ? saveText : undefined}>
          {saveText}
        </span>
      </div>
    </div>
  );
}

/** The editor surface alone, for views that show text without the file machinery. */
export function CodeMirrorEditor({ value, extensions = [], onChange }: { value: string; extensions?: Extension[]; onChange?(text: string): void }) {
  const host = useRef<HTMLDivElement>(null);
  const change = useRef(onChange);
  change.current = onChange;
  const viewRef = useRef<EditorView | null>(null);
  useEffect(() => {
    if (!host.current) return;
    const view = new EditorView({
      state: EditorState.create({
        doc: value,
        extensions: [lineNumbers(), history(), drawSelection(), EditorView.lineWrapping, editorTheme, keymap.of([...defaultKeymap, ...historyKeymap]), ...extensions, EditorView.updateListener.of((u) => u.docChanged && change.current?.(u.state.doc.toString()))],
      }),
      parent: host.current,
    });
    viewRef.current = view;
    return () => view.destroy();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    const view = viewRef.current;
    if (view && view.state.doc.toString() !== value) view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value }, annotations: programEdit.of(true) });
  }, [value]);
  return <div ref={host} className="file-editor-host" />;
}

export default FileEditor;
