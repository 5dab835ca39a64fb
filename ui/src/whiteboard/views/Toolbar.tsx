// The whiteboard's toolbar: the sheets menu and the sheet's name, tools,
// lock, fonts and text colour, copy and cut, grid, sheet background, snapping,
// zoom, export and the further actions.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import {
  Check,
  ChevronDown,
  Copy,
  Cursor,
  Download,
  FitScreen,
  Grid,
  Hand,
  Lock,
  Magnet,
  MoreHorizontal,
  PaintBucket,
  Plus,
  Scissors,
  TextFont,
  Unlock,
  ZoomIn,
  ZoomOut,
  AiChat,
  SmilePlus,
  X,
  type IconComponent,
} from "../../lib/icons";
import { BACKGROUND_PATTERNS, DEFAULT_BACKGROUND, MAX_NAME, PATTERN_LABELS, PRESET_FILLS, byRecentUpdate, sheetAge, type BackgroundPattern } from "../model";
import type { WhiteboardState, WhiteboardStore } from "../store";

export interface ToolbarTools {
  setTool(type: string): void;
  zoomTo(value: number): void;
  fit(): void;
  selectAll(): void;
  clear(): Promise<void>;
  copy(cut: boolean): Promise<void>;
  applyFont(id: number): void;
  applyTextColour(colour: string): void;
  exportAs(kind: "png" | "svg" | "excalidraw"): Promise<void>;
  deleteSheet(): Promise<void>;
  openIcons(): void;
}

export interface ToolbarProps {
  store: WhiteboardStore;
  state: WhiteboardState;
  ready: boolean;
  locked: boolean;
  activeTool: string;
  grid: boolean;
  snap: boolean;
  zoom: number;
  font: number;
  chatShown: boolean;
  chatOffered: boolean;
  fonts: readonly { id: number; name: string }[];
  onGrid(): void;
  onSnap(): void;
  onToggleChat(): void;
  onClose?(): void;
  tools: ToolbarTools;
}

function Button({ label, Icon, onClick, pressed, disabled, title, children }: { label: string; Icon?: IconComponent; onClick(): void; pressed?: boolean; disabled?: boolean; title?: string; children?: ReactNode }) {
  return (
    <button type="button" className="whiteboard-button" aria-label={label} title={title ?? label} aria-pressed={pressed} disabled={disabled} onClick={onClick} data-wb-button={label}>
      {Icon && <Icon size={16} />}
      {children}
    </button>
  );
}

/** A button with a panel below it, closed by a click outside or Escape. */
function Menu({ label, Icon, title, children, text, disabled }: { label: string; Icon?: IconComponent; title?: string; text?: string; disabled?: boolean; children: (close: () => void) => ReactNode }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("mousedown", outside, true);
    return () => window.removeEventListener("mousedown", outside, true);
  }, [open]);
  useEscapeLayer(ref, () => setOpen(false), { enabled: open });
  return (
    <div className="whiteboard-menu-host" ref={ref}>
      <button type="button" className="whiteboard-button" aria-label={label} title={title ?? label} aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={() => setOpen(!open)} data-wb-button={label}>
        {Icon && <Icon size={16} />}
        {text && <span>{text}</span>}
        <ChevronDown size={12} />
      </button>
      {open && (
        <div className="whiteboard-menu" role="menu" aria-label={label} data-wb-menu={label}>
          {children(() => setOpen(false))}
        </div>
      )}
    </div>
  );
}

function Item({ children, onClick, disabled, hint }: { children: ReactNode; onClick(): void; disabled?: boolean; hint?: string }) {
  return (
    <button type="button" role="menuitem" className="whiteboard-menu-item" disabled={disabled} onClick={onClick}>
      <span className="whiteboard-menu-label">{children}</span>
      {hint && <span className="whiteboard-menu-hint">{hint}</span>}
    </button>
  );
}

function SheetName({ store, state }: { store: WhiteboardStore; state: WhiteboardState }) {
  const sheet = state.sheets.find((s) => s.id === state.currentId);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  if (!sheet) return <span className="whiteboard-name" />;
  const begin = () => {
    setDraft(sheet.name);
    setEditing(true);
  };
  if (editing) {
    const commit = () => {
      setEditing(false);
      store.rename(sheet.id, draft);
    };
    return (
      <input
        className="whiteboard-name-input"
        aria-label="Sheet name"
        autoFocus
        maxLength={MAX_NAME}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
          if (e.key === "Escape") setEditing(false);
          e.stopPropagation();
        }}
      />
    );
  }
  return (
    <button
      type="button"
      className="whiteboard-name"
      title="Rename sheet"
      data-sheet-name
      onDoubleClick={begin}
      onKeyDown={(e) => {
        if (e.key === "F2" || e.key === "Enter") {
          e.preventDefault();
          begin();
        }
      }}
      onClick={(e) => {
        if (e.detail === 0) begin();
      }}
    >
      {sheet.name}
      {sheet.locked && <Lock size={12} aria-label="Locked" />}
    </button>
  );
}

function BackgroundPanel({ store, state }: { store: WhiteboardStore; state: WhiteboardState }) {
  const b = state.background;
  const set = (patch: Partial<typeof b>) => store.setBackground({ ...b, ...patch });
  return (
    <div className="whiteboard-background-panel" data-background-panel>
      <div className="whiteboard-panel-title">Pattern</div>
      <div className="whiteboard-choices">
        {BACKGROUND_PATTERNS.map((p: BackgroundPattern) => (
          <button key={p} type="button" aria-pressed={b.pattern === p} onClick={() => set({ pattern: p })} data-pattern-choice={p}>
            {PATTERN_LABELS[p]}
          </button>
        ))}
      </div>
      <div className="whiteboard-panel-title">Fill</div>
      <div className="whiteboard-choices">
        <button type="button" aria-pressed={b.color === null} onClick={() => set({ color: null })}>
          No fill
        </button>
        {PRESET_FILLS.map((c) => (
          <button key={c} type="button" className="whiteboard-swatch" aria-label={c} aria-pressed={b.color === c} style={{ backgroundColor: c }} onClick={() => set({ color: c })} data-fill-choice={c} />
        ))}
        <input type="color" aria-label="Custom fill" value={b.color ?? "#ffffff"} onChange={(e) => set({ color: e.target.value.toLowerCase() })} />
      </div>
      <label className="whiteboard-opacity">
        Opacity
        <input type="range" min={0} max={1} step={0.05} value={b.opacity} disabled={b.color === null} onChange={(e) => set({ opacity: Number(e.target.value) })} />
      </label>
      <button type="button" className="whiteboard-menu-item" onClick={() => store.setBackground(DEFAULT_BACKGROUND)}>
        Reset to default
      </button>
    </div>
  );
}

export function WhiteboardToolbar(props: ToolbarProps) {
  const { store, state, ready, locked, tools } = props;
  const drawing = ready && !locked;
  const now = Date.now();
  const current = state.sheets.find((s) => s.id === state.currentId);
  const [colour, setColour] = useState("#1e1e1e");
  return (
    <div className="whiteboard-toolbar" role="toolbar" aria-label="Whiteboard">
      <Menu label="Sheets" text="Sheets">
        {(close) => (
          <>
            {byRecentUpdate(state.sheets).map((s) => (
              <Item
                key={s.id}
                hint={sheetAge(s.updatedAt, now)}
                onClick={() => {
                  close();
                  if (s.id !== state.currentId) void store.open(s.id);
                }}
              >
                <span className="whiteboard-check">{s.id === state.currentId && <Check size={12} />}</span>
                <span data-sheet-item={s.id}>{s.name}</span>
                {s.locked && <Lock size={11} aria-label="Locked" />}
              </Item>
            ))}
            <div className="whiteboard-menu-separator" />
            <Item onClick={() => (close(), void store.newSheet())}>New sheet</Item>
            <Item onClick={() => (close(), void store.showInFolder())}>Show in folder</Item>
          </>
        )}
      </Menu>
      <SheetName store={store} state={state} />
      <Button label="New sheet" Icon={Plus} onClick={() => void store.newSheet()} disabled={!state.loaded} />
      <span className="whiteboard-separator" />
      <Button label="Select (V)" Icon={Cursor} pressed={props.activeTool === "selection"} disabled={!drawing} onClick={() => tools.setTool("selection")} />
      <Button label="Hand (H)" Icon={Hand} pressed={props.activeTool === "hand"} disabled={!drawing} onClick={() => tools.setTool("hand")} />
      <Button label={locked ? "Unlock sheet" : "Lock sheet"} Icon={locked ? Unlock : Lock} pressed={locked} disabled={!current} onClick={() => current && store.toggleLock(current.id)} />
      <Menu label="Font" Icon={TextFont} title="Font for new and selected text" disabled={!drawing}>
        {(close) =>
          props.fonts.map((f) => (
            <Item key={f.id} onClick={() => (close(), tools.applyFont(f.id))}>
              <span className="whiteboard-check">{f.id === props.font && <Check size={12} />}</span>
              {f.name}
            </Item>
          ))
        }
      </Menu>
      <Button label="Insert icon" title="Insert icon (Hugeicons)" Icon={SmilePlus} disabled={!drawing} onClick={tools.openIcons} />
      <label className="whiteboard-button whiteboard-colour" title="Text colour (any colour)">
        <span className="whiteboard-colour-dot" style={{ backgroundColor: colour }} />
        <input
          type="color"
          aria-label="Text colour (any colour)"
          value={colour}
          disabled={!drawing}
          onChange={(e) => {
            setColour(e.target.value);
            tools.applyTextColour(e.target.value);
          }}
        />
      </label>
      <Button label="Copy selection" Icon={Copy} disabled={!ready} onClick={() => void tools.copy(false)} />
      <Button label="Cut selection" Icon={Scissors} disabled={!drawing} onClick={() => void tools.copy(true)} />
      <span className="whiteboard-separator" />
      <Button label="Grid" Icon={Grid} pressed={props.grid} onClick={props.onGrid} />
      <Menu label="Sheet background" Icon={PaintBucket} disabled={!current}>
        {() => <BackgroundPanel store={store} state={state} />}
      </Menu>
      <Button label="Snap to objects" Icon={Magnet} pressed={props.snap} onClick={props.onSnap} />
      <span className="whiteboard-separator" />
      <Button label="Zoom out" Icon={ZoomOut} disabled={!ready} onClick={() => tools.zoomTo(props.zoom / 1.2)} />
      <Button label="Reset zoom" title="Reset zoom to 100 %" disabled={!ready} onClick={() => tools.zoomTo(1)}>
        <span className="whiteboard-zoom">{Math.round(props.zoom * 100)}%</span>
      </Button>
      <Button label="Zoom in" Icon={ZoomIn} disabled={!ready} onClick={() => tools.zoomTo(props.zoom * 1.2)} />
      <Button label="Fit to content" Icon={FitScreen} disabled={!ready} onClick={tools.fit} />
      <span className="whiteboard-spacer" />
      <Menu label="Export" Icon={Download} disabled={!ready}>
        {(close) => (
          <>
            <Item onClick={() => (close(), void tools.exportAs("png"))}>PNG image</Item>
            <Item onClick={() => (close(), void tools.exportAs("svg"))}>SVG image</Item>
            <Item onClick={() => (close(), void tools.exportAs("excalidraw"))}>Excalidraw file</Item>
          </>
        )}
      </Menu>
      <Menu label="More" Icon={MoreHorizontal}>
        {(close) => (
          <>
            <Item hint="Ctrl A" disabled={!ready} onClick={() => (close(), tools.selectAll())}>
              Select all
            </Item>
            <Item disabled={!drawing} onClick={() => (close(), void tools.clear())}>
              Clear canvas
            </Item>
            <Item disabled={!current} onClick={() => (close(), void tools.deleteSheet())}>
              Delete sheet
            </Item>
          </>
        )}
      </Menu>
      {props.chatOffered && <Button label={props.chatShown ? "Hide agent" : "Show agent"} Icon={AiChat} pressed={props.chatShown} onClick={props.onToggleChat} />}
      {props.onClose && <Button label="Close Whiteboard" Icon={X} onClick={props.onClose} />}
    </div>
  );
}
