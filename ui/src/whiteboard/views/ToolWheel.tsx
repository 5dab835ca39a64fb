// The tool wheel: fourteen tools on a circle around the pointer, picked by
// click, by letter or with the arrow keys.

import { useEffect, useRef, useState } from "react";
import { ArrowUpRight, Circle, Copy, Cursor, Diamond, Eraser, Frame, Hand, Image, Line, PencilDraw, Scissors, Square, TextTool, type IconComponent } from "../../lib/icons";

export const WHEEL_TOOLS: readonly { tool: string; label: string; key: string; Icon: IconComponent }[] = [
  { tool: "selection", label: "Select", key: "V", Icon: Cursor },
  { tool: "hand", label: "Hand", key: "H", Icon: Hand },
  { tool: "rectangle", label: "Rectangle", key: "R", Icon: Square },
  { tool: "diamond", label: "Diamond", key: "D", Icon: Diamond },
  { tool: "ellipse", label: "Ellipse", key: "O", Icon: Circle },
  { tool: "arrow", label: "Arrow", key: "A", Icon: ArrowUpRight },
  { tool: "line", label: "Line", key: "L", Icon: Line },
  { tool: "freedraw", label: "Draw", key: "P", Icon: PencilDraw },
  { tool: "text", label: "Text", key: "T", Icon: TextTool },
  { tool: "icons", label: "Icons", key: "I", Icon: Image },
  { tool: "eraser", label: "Eraser", key: "E", Icon: Eraser },
  { tool: "frame", label: "Frame", key: "F", Icon: Frame },
  { tool: "copy", label: "Copy", key: "C", Icon: Copy },
  { tool: "cut", label: "Cut", key: "X", Icon: Scissors },
];

const RADIUS = 98;
const BUTTON = 40;
const MARGIN = 4;

export function ToolWheel({ at, onPick, onClose }: { at: { x: number; y: number }; onPick(tool: string): void; onClose(): void }) {
  const [focus, setFocus] = useState(0);
  const ref = useRef<HTMLDivElement>(null);
  const reach = RADIUS + BUTTON / 2 + MARGIN;
  const cx = Math.min(Math.max(at.x, reach), window.innerWidth - reach);
  const cy = Math.min(Math.max(at.y, reach), window.innerHeight - reach);

  useEffect(() => {
    ref.current?.focus();
    const outside = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const leave = () => onClose();
    window.addEventListener("mousedown", outside, true);
    document.documentElement.addEventListener("mouseleave", leave);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      document.documentElement.removeEventListener("mouseleave", leave);
    };
  }, [onClose]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Escape") return onClose();
    if (e.key === "ArrowRight" || e.key === "ArrowDown") return setFocus((f) => (f + 1) % WHEEL_TOOLS.length);
    if (e.key === "ArrowLeft" || e.key === "ArrowUp") return setFocus((f) => (f + WHEEL_TOOLS.length - 1) % WHEEL_TOOLS.length);
    if (e.key === "Enter") return onPick(WHEEL_TOOLS[focus].tool);
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const hit = WHEEL_TOOLS.find((t) => t.key === e.key.toUpperCase());
    if (hit) onPick(hit.tool);
  };

  return (
    <div
      ref={ref}
      className="whiteboard-wheel"
      role="menu"
      aria-label="Tools"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
      style={{ left: cx - reach, top: cy - reach, width: reach * 2, height: reach * 2 }}
    >
      {WHEEL_TOOLS.map((t, i) => {
        const angle = (i / WHEEL_TOOLS.length) * Math.PI * 2 - Math.PI / 2;
        return (
          <button
            key={t.tool}
            type="button"
            role="menuitem"
            title={`${t.label} (${t.key})`}
            aria-label={`${t.label} (${t.key})`}
            data-wheel-tool={t.tool}
            data-focused={i === focus || undefined}
            style={{ left: reach + Math.cos(angle) * RADIUS - BUTTON / 2, top: reach + Math.sin(angle) * RADIUS - BUTTON / 2, width: BUTTON, height: BUTTON }}
            onClick={() => onPick(t.tool)}
          >
            <t.Icon size={18} />
          </button>
        );
      })}
    </div>
  );
}
