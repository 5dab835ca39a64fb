// The Whiteboard: the sheet shown with the drawing library over its sheet
// background, the toolbar above it, the tool wheel on a right click, the
// message line and, while the workspace provides chats, the sheet's chat dock.
// State and files are the store's; this view registers the live handler.

import "./excalidrawAssets";
import "@excalidraw/excalidraw/index.css";
import "../whiteboard.css";
import { CaptureUpdateAction, Excalidraw, exportToBlob, exportToSvg, restoreElements, serializeAsJSON } from "@excalidraw/excalidraw";
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { copyText } from "../../attachments";
import { pickSavePath, writeBase64File, writeTextFile } from "../../files";
import { showDialog } from "../../lib/dialog";
import { applyDrawOps, type DrawOps, type Element } from "../drawer";
import { coreWhiteboardFiles } from "../files";
import { DEFAULT_FONT, WHITEBOARD_FONTS, loadExtraFonts } from "../fonts";
import { extraFaceCss } from "../fontFiles";
import { registerWhiteboardHandler } from "../live";
import { backgroundIsLight, exportFileName, patternInk, patternSpacing, type SheetBackground } from "../model";
import { createWhiteboardStore, type WhiteboardFiles, type WhiteboardStore } from "../store";
import { toolLock } from "../preferences";
import { WhiteboardToolbar } from "./Toolbar";
import { ToolWheel } from "./ToolWheel";
import { IconPicker, iconDataUrl } from "./IconPicker";
import type { SheetIcon } from "../icons";
import { SheetChatDock, type SheetChatProps } from "./SheetChatDock";

/* eslint-disable @typescript-eslint/no-explicit-any */
type Api = any;

export interface WhiteboardViewProps extends SheetChatProps {
  /** Shown as a tab of the inset layout (kept mounted while another tab shows). */
  tabbed?: boolean;
  onClose?(): void;
  onToggleSidebar?(): void;
  /** The files the sheets live in; the core's by default. */
  files?: WhiteboardFiles;
}

// Options that stay for the run, also across closing and reopening the tab.
const runOptions = { grid: false, snap: false, chat: true };


const appIsLight = () => typeof document !== "undefined" && document.documentElement.classList.contains("theme-light");

function useAppLight(): boolean {
  return useSyncExternalStore(
    (notify) => {
      window.addEventListener("orvex:schemechange", notify);
      return () => window.removeEventListener("orvex:schemechange", notify);
    },
    appIsLight,
  );
}

function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ""));
    reader.onerror = () => reject(reader.error ?? new Error("The image could not be read."));
    reader.readAsDataURL(blob);
  });
}

/** The selection with the texts inside it and the children of selected frames. */
function selectionOf(api: Api): Element[] {
  const all = api.getSceneElements() as Element[];
  const selected = api.getAppState().selectedElementIds as Record<string, boolean>;
  const ids = new Set(Object.keys(selected).filter((id) => selected[id]));
  for (const e of all) if ((e.containerId && ids.has(e.containerId)) || (e.frameId && ids.has(e.frameId))) ids.add(e.id);
  return all.filter((e) => ids.has(e.id));
}

export function WhiteboardView(props: WhiteboardViewProps) {
  const files = props.files ?? coreWhiteboardFiles;
  const store: WhiteboardStore = useMemo(() => createWhiteboardStore(files), [files]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  // The drawing library's handle, with the opening it belongs to: a surface of an earlier opening is gone.
  const [surface, setSurface] = useState<{ key: number; api: Api } | null>(null);
  const [grid, setGrid] = useState(runOptions.grid);
  const [snap, setSnap] = useState(runOptions.snap);
  const [chatShown, setChatShown] = useState(runOptions.chat);
  const [font, setFont] = useState(DEFAULT_FONT);
  // Sheets open once the extra fonts are in, so that their text is measured in its own face.
  const [fontsReady, setFontsReady] = useState(false);
  const [view, setView] = useState({ zoom: 1, scrollX: 0, scrollY: 0 });
  const [wheel, setWheel] = useState<{ x: number; y: number } | null>(null);
  const [iconsOpen, setIconsOpen] = useState(false);
  const [activeTool, setActiveTool] = useState("selection");
  const appLight = useAppLight();
  const api: Api = surface && surface.key === state.openKey ? surface.api : null;
  // The surface has put its initial scene in place once it reports its first change.
  const [shownKey, setShownKey] = useState(-1);
  const sheet = state.sheets.find((s) => s.id === state.currentId) ?? null;
  const locked = !!sheet?.locked;
  const ready = state.sheet.state === "ready" && !!api && shownKey === state.openKey;
  const light = backgroundIsLight(state.background, appLight);
  const fontRef = useRef(font);
  fontRef.current = font;

  useEffect(() => {
    runOptions.grid = grid;
    runOptions.snap = snap;
    runOptions.chat = chatShown;
  }, [grid, snap, chatShown]);

  useEffect(() => {
    void store.start();
    return () => void store.dispose();
  }, [store]);

  useEffect(() => {
    let live = true;
    void loadExtraFonts().then(() => live && setFontsReady(true));
    return () => {
      live = false;
    };
  }, []);

  // The live handler, once the index has loaded.
  useEffect(() => {
    if (!state.loaded) return;
    return registerWhiteboardHandler({ draw: store.draw, read: store.read });
  }, [state.loaded, store]);

  // The open sheet's drawer, once the surface shows its scene.
  useEffect(() => {
    if (!ready || !state.currentId) return;
    const sheetId = state.currentId;
    void store.registerDrawer({
      sheetId,
      elements: () => api.getSceneElementsIncludingDeleted(),
      draw: (ops: DrawOps) => {
        const before = api.getSceneElementsIncludingDeleted() as Element[];
        const wasEmpty = before.every((e) => e.isDeleted);
        const result = applyDrawOps(before, ops, { fontFamily: fontRef.current, now: Date.now() });
        if (!result.changed) return result.summary;
        const elements = restoreElements(result.elements as never, null, { refreshDimensions: true, repairBindings: true });
        api.updateScene({ elements, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
        const added = elements.filter((e: { id: string }) => result.added.includes(e.id));
        if (added.length) api.scrollToContent(added, { fitToViewport: wasEmpty, viewportZoomFactor: 0.85, animate: true });
        return result.summary;
      },
    });
    return () => void store.registerDrawer(null);
  }, [ready, state.currentId, state.openKey, api, store]);

  // Locking closes the tool wheel; the hand shows as the tool of a locked sheet.
  useEffect(() => {
    if (locked) setWheel(null);
  }, [locked]);
  // Another sheet closes the wheel and the icon picker.
  useEffect(() => {
    setWheel(null);
    setIconsOpen(false);
  }, [state.currentId]);

  const scene = state.sheet.state === "ready" ? state.sheet.scene : null;
  const initialData = useMemo(
    () =>
      state.sheet.state === "ready"
        ? {
            elements: scene?.elements ?? [],
            files: scene?.files ?? {},
            appState: { ...(scene?.appState ?? {}), viewBackgroundColor: "transparent", currentItemFontFamily: (scene?.appState?.currentItemFontFamily as number) ?? DEFAULT_FONT },
            scrollToContent: !scene,
          }
        : null,
    // The scene is read once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [state.openKey, state.sheet.state],
  );
  useEffect(() => {
    const f = initialData?.appState.currentItemFontFamily;
    if (typeof f === "number") setFont(f);
  }, [initialData]);

  const tools = {
    setTool(type: string) {
      if (!api || locked) return;
      api.setActiveTool({ type, locked: toolLock.load() });
    },
    zoomTo(value: number) {
      if (!api) return;
      const s = api.getAppState();
      const next = Math.min(30, Math.max(0.1, value));
      const cx = -s.scrollX + s.width / 2 / s.zoom.value;
      const cy = -s.scrollY + s.height / 2 / s.zoom.value;
      api.updateScene({ appState: { zoom: { value: next }, scrollX: -(cx - s.width / 2 / next), scrollY: -(cy - s.height / 2 / next) } });
    },
    fit() {
      if (!api) return;
      const elements = api.getSceneElements();
      if (elements.length === 0) tools.zoomTo(1);
      else api.scrollToContent(elements, { fitToViewport: true, viewportZoomFactor: 0.9, animate: true });
    },
    selectAll() {
      if (!api) return;
      const ids: Record<string, true> = {};
      for (const e of api.getSceneElements() as Element[]) if (!e.containerId) ids[e.id] = true;
      api.setActiveTool({ type: "selection" });
      api.updateScene({ appState: { selectedElementIds: ids } });
    },
    async clear() {
      if (!api || locked) return;
      const ok = await showDialog({ title: "Clear canvas", message: "Clear everything on this sheet? Ctrl+Z brings it back.", kind: "warning", confirmLabel: "Clear" });
      if (!ok) return;
      const elements = (api.getSceneElementsIncludingDeleted() as Element[]).map((e) => ({ ...e, isDeleted: true, version: e.version + 1 }));
      api.updateScene({ elements, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
    },
    async copy(cut: boolean) {
      if (!api) return;
      if (cut && locked) return;
      const chosen = selectionOf(api);
      if (chosen.length === 0) return store.say("Select something first");
      const used = new Set(chosen.map((e) => e.fileId as string | undefined).filter(Boolean));
      const allFiles = api.getFiles() as Record<string, unknown>;
      const payload: Record<string, unknown> = { type: "excalidraw/clipboard", elements: chosen };
      if (used.size) payload.files = Object.fromEntries(Object.entries(allFiles).filter(([id]) => used.has(id)));
      try {
        await copyText(JSON.stringify(payload));
      } catch (error) {
        return store.say(`Couldn't copy: ${error instanceof Error ? error.message : String(error)}`, true);
      }
      const count = chosen.filter((e) => !e.containerId).length;
      if (cut) {
        const ids = new Set(chosen.map((e) => e.id));
        const elements = (api.getSceneElementsIncludingDeleted() as Element[]).map((e) => (ids.has(e.id) ? { ...e, isDeleted: true, version: e.version + 1 } : e));
        api.updateScene({ elements, appState: { selectedElementIds: {} }, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
      }
      const word = cut ? "Cut" : "Copied";
      store.say(count > 1 ? `${word} ${count} items` : word);
    },
    applyFont(id: number) {
      setFont(id);
      if (!api) return;
      const chosen = new Set(selectionOf(api).map((e) => e.id));
      const elements = (api.getSceneElementsIncludingDeleted() as Element[]).map((e) => (e.type === "text" && chosen.has(e.id) ? { ...e, fontFamily: id, version: e.version + 1 } : e));
      api.updateScene({ elements: restoreElements(elements as never, null, { refreshDimensions: true }), appState: { currentItemFontFamily: id }, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
    },
    applyTextColour(colour: string) {
      if (!api) return;
      const chosen = new Set(selectionOf(api).map((e) => e.id));
      const elements = (api.getSceneElementsIncludingDeleted() as Element[]).map((e) => (e.type === "text" && chosen.has(e.id) ? { ...e, strokeColor: colour, version: e.version + 1 } : e));
      api.updateScene({ elements, appState: { currentItemStrokeColor: colour }, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
    },
    async exportAs(kind: "png" | "svg" | "excalidraw") {
      if (!api || !sheet) return;
      const label = { png: "PNG image", svg: "SVG image", excalidraw: "Excalidraw file" }[kind];
      try {
        const path = await pickSavePath("Export sheet", exportFileName(sheet.name, kind), { name: label, extensions: [kind] });
        if (!path) return;
        const elements = api.getSceneElements();
        const files = api.getFiles();
        const appState = { ...api.getAppState(), exportBackground: true, viewBackgroundColor: "#ffffff", exportWithDarkMode: !appLight };
        if (kind === "png") {
          const blob = await exportToBlob({ elements, appState, files, exportPadding: 24, mimeType: "image/png" });
          await writeBase64File(path, await blobToBase64(blob));
        } else if (kind === "svg") {
          const svg = await exportToSvg({ elements, appState, files, exportPadding: 24 });
          // The library inlines its own fonts; the extra ones go in beside them.
          const css = await extraFaceCss(elements.filter((e: Element) => e.type === "text").map((e: Element) => e.fontFamily as number));
          if (css) svg.prepend(Object.assign(document.createElementNS("http://www.w3.org/2000/svg", "style"), { textContent: css }));
          await writeTextFile(path, svg.outerHTML);
        } else {
          await writeTextFile(path, serializeAsJSON(api.getSceneElementsIncludingDeleted(), api.getAppState(), files, "local"));
        }
        store.say(`Exported ${label}`);
      } catch (error) {
        store.say(`Couldn't export: ${error instanceof Error ? error.message : String(error)}`, true);
      }
    },
    openIcons() {
      if (ready && !locked) setIconsOpen(true);
    },
    insertIcon(icon: SheetIcon) {
      setIconsOpen(false);
      if (!api || locked) return;
      const s = api.getAppState();
      const fileId = `icon-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
      api.addFiles([{ id: fileId, dataURL: iconDataUrl(icon, s.currentItemStrokeColor ?? "#1e1e1e"), mimeType: "image/svg+xml", created: Date.now() }]);
      const x = -s.scrollX + s.width / 2 / s.zoom.value - 48;
      const y = -s.scrollY + s.height / 2 / s.zoom.value - 48;
      const [image] = restoreElements([{ type: "image", id: fileId, x, y, width: 96, height: 96, fileId, status: "saved", scale: [1, 1] } as never], null);
      api.updateScene({ elements: [...api.getSceneElementsIncludingDeleted(), image], appState: { selectedElementIds: { [image.id]: true } }, captureUpdate: CaptureUpdateAction.IMMEDIATELY });
    },
    async deleteSheet() {
      if (!sheet) return;
      const ok = await showDialog({ title: "Delete sheet", message: `Delete "${sheet.name}"? Its drawing and chat move to the whiteboards .trash folder.`, kind: "warning", confirmLabel: "Delete" });
      if (ok) await store.deleteSheet(sheet.id, props.onSheetDeleted);
    },
  };

  const onChange = (elements: readonly Element[], appState: any, sceneFiles: Record<string, unknown>) => {
    const id = state.currentId;
    if (!id || state.sheet.state !== "ready") return;
    if (shownKey !== state.openKey) setShownKey(state.openKey);
    if (appState.zoom.value !== view.zoom || appState.scrollX !== view.scrollX || appState.scrollY !== view.scrollY) {
      setView({ zoom: appState.zoom.value, scrollX: appState.scrollX, scrollY: appState.scrollY });
    }
    if (appState.activeTool?.type && appState.activeTool.type !== activeTool) setActiveTool(appState.activeTool.type);
    if (locked) return;
    store.sceneChanged(id, { elements, files: sceneFiles, serialize: () => serializeAsJSON(elements as never, appState, sceneFiles as never, "local") });
  };

  const onContextMenuCapture = (event: React.MouseEvent) => {
    if (event.shiftKey || locked || !ready) return;
    if (!(event.target as HTMLElement).closest("canvas")) return;
    event.preventDefault();
    event.stopPropagation();
    setWheel({ x: event.clientX, y: event.clientY });
  };

  const dock = chatShown && !!sheet && props.sheetChat ? (
    <SheetChatDock {...props} sheetId={sheet.id} locked={locked} folder={store.folder()} files={files} onHide={() => setChatShown(false)} />
  ) : null;

  return (
    <div className="whiteboard-view" data-whiteboard data-tabbed={props.tabbed || undefined} data-ready={ready || undefined}>
      <WhiteboardToolbar
        store={store}
        state={state}
        ready={ready}
        locked={locked}
        activeTool={locked ? "hand" : activeTool}
        grid={grid}
        snap={snap}
        zoom={view.zoom}
        font={font}
        chatShown={chatShown}
        chatOffered={!!props.sheetChat}
        onGrid={() => setGrid(!grid)}
        onSnap={() => setSnap(!snap)}
        onToggleChat={() => setChatShown(!chatShown)}
        tools={tools}
        fonts={WHITEBOARD_FONTS}
        onClose={props.onClose}
      />
      <div className="whiteboard-body" data-dock={dock ? props.dockPlace ?? "side" : undefined}>
        <div className="whiteboard-sheet" onContextMenuCapture={onContextMenuCapture}>
          <SheetBackdrop background={state.background} zoom={view.zoom} scrollX={view.scrollX} scrollY={view.scrollY} />
          {(state.sheet.state === "loading" || (state.sheet.state === "ready" && !fontsReady)) && <div className="whiteboard-status">Opening sheet…</div>}
          {state.sheet.state === "error" && (
            <div className="whiteboard-status whiteboard-error" role="alert" data-sheet-error>
              <p>Couldn't open this sheet: {state.sheet.message}</p>
              <p>Its file is left as it is and won't be overwritten. Open another sheet, or fix the file in the whiteboards folder.</p>
            </div>
          )}
          {initialData && fontsReady && (
            <div className="whiteboard-canvas" data-sheet-canvas={state.currentId}>
              <Excalidraw
                key={state.openKey}
                excalidrawAPI={(handle: Api) => setSurface({ key: state.openKey, api: handle })}
                initialData={initialData as never}
                onChange={onChange as never}
                viewModeEnabled={locked}
                gridModeEnabled={grid}
                objectsSnapModeEnabled={snap}
                theme={light ? "light" : "dark"}
                UIOptions={{ canvasActions: { loadScene: false, saveToActiveFile: false, export: false, saveAsImage: false, toggleTheme: false, changeViewBackgroundColor: false, clearCanvas: false } }}
              />
            </div>
          )}
          {wheel && <ToolWheel at={wheel} onClose={() => setWheel(null)} onPick={(tool) => {
            setWheel(null);
            if (tool === "copy" || tool === "cut") void tools.copy(tool === "cut");
            else if (tool === "icons") tools.openIcons();
            else tools.setTool(tool);
          }} />}
          {iconsOpen && <IconPicker colour={api?.getAppState().currentItemStrokeColor ?? "#1e1e1e"} onPick={tools.insertIcon} onClose={() => setIconsOpen(false)} />}
          {state.message && (
            <div className={state.message.error ? "whiteboard-message whiteboard-message-error" : "whiteboard-message"} role="status" data-whiteboard-message>
              {state.message.text}
            </div>
          )}
        </div>
        {dock}
      </div>
    </div>
  );
}

/** The sheet background under the transparent canvas: its fill and a pattern that moves with the view. */
function SheetBackdrop({ background, zoom, scrollX, scrollY }: { background: SheetBackground; zoom: number; scrollX: number; scrollY: number }): ReactNode {
  const style: React.CSSProperties = {};
  if (background.color) {
    style.backgroundColor = background.color;
    style.opacity = undefined;
  }
  const layers: string[] = [];
  let size = "";
  if (background.pattern !== "none") {
    const spacing = patternSpacing(background.pattern, zoom);
    const ink = patternInk(background, "var(--text-primary, #888)");
    const mix = (strength: number) =>
      ink.color.startsWith("#")
        ? `rgba(${parseInt(ink.color.slice(1, 3), 16)}, ${parseInt(ink.color.slice(3, 5), 16)}, ${parseInt(ink.color.slice(5, 7), 16)}, ${Math.min(1, ink.alpha * strength)})`
        : `color-mix(in srgb, ${ink.color} ${Math.round(ink.alpha * strength * 100)}%, transparent)`;
    const line = (strength: number) => `${mix(strength)} 0 1px, transparent 1px`;
    if (background.pattern === "dots") layers.push(`radial-gradient(circle, ${mix(1.8)} 1px, transparent 1.5px)`);
    if (background.pattern === "lines") layers.push(`linear-gradient(to bottom, ${line(1)})`);
    if (background.pattern === "grid") layers.push(`linear-gradient(to right, ${line(1)})`, `linear-gradient(to bottom, ${line(1)})`);
    if (background.pattern === "graph") {
      layers.push(`linear-gradient(to right, ${line(1.6)})`, `linear-gradient(to bottom, ${line(1.6)})`, `linear-gradient(to right, ${line(0.6)})`, `linear-gradient(to bottom, ${line(0.6)})`);
      size = `${spacing * 5}px ${spacing * 5}px, ${spacing * 5}px ${spacing * 5}px, ${spacing}px ${spacing}px, ${spacing}px ${spacing}px`;
    } else size = layers.map(() => `${spacing}px ${spacing}px`).join(", ");
    const ox = (scrollX * zoom) % (background.pattern === "graph" ? spacing * 5 : spacing);
    const oy = (scrollY * zoom) % (background.pattern === "graph" ? spacing * 5 : spacing);
    style.backgroundImage = layers.join(", ");
    style.backgroundSize = size;
    style.backgroundPosition = layers.map(() => `${ox}px ${oy}px`).join(", ");
  }
  return (
    <div className="whiteboard-backdrop" data-pattern={background.pattern} aria-hidden>
      {background.color && <div className="whiteboard-fill" style={{ backgroundColor: background.color, opacity: background.opacity }} />}
      {layers.length > 0 && <div className="whiteboard-pattern" style={{ backgroundImage: style.backgroundImage, backgroundSize: style.backgroundSize, backgroundPosition: style.backgroundPosition }} />}
    </div>
  );
}
