// Files dragged from a desktop window onto the program's window, as from a
// file manager: drag_source.c built once into the e2e folder, its window
// found, and the pointer pressed there and carried over in steps by xdotool.
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { E2E_WORK, waitFor, X11 } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// An X window's place and size: {X, Y, WIDTH, HEIGHT}.
export function windowGeometry(id) {
  const out = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], X11);
  return Object.fromEntries(
    out
      .trim()
      .split("\n")
      .map((l) => l.split("="))
      .map(([k, v]) => [k, Number(v)]),
  );
}

// The window "Orvex drag source" offering `paths`: {id, child}; end it with child.kill().
export async function openDragSource(paths) {
  const binary = path.join(E2E_WORK, "drag_source");
  execFileSync("sh", ["-c", `cc "${path.join(here, "drag_source.c")}" -o "${binary}" $(pkg-config --cflags --libs gtk+-3.0)`]);
  const child = spawn(binary, paths, { env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY }, stdio: "ignore" });
  const [id] = await waitFor(() => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Orvex drag source$"], X11).trim().split("\n").filter(Boolean);
    } catch {
      return false;
    }
  }, { what: "the drag source window" });
  return { id, child };
}

// Moves the source window to the screen point `at`.
export async function placeDragSource(source, at) {
  execFileSync("xdotool", ["windowmove", source.id, String(at.x), String(at.y)], X11);
  await new Promise((r) => setTimeout(r, 300));
}

// Drags the source's files to the screen point `to`; `whileHeld` runs before the button is let go.
export async function dragFromSource(source, to, whileHeld = async () => {}) {
  const src = windowGeometry(source.id);
  const from = { x: src.X + 40, y: src.Y + 40 };
  const move = (p) => execFileSync("xdotool", ["mousemove", String(p.x), String(p.y)], X11);
  move(from);
  execFileSync("xdotool", ["mousedown", "1"], X11);
  for (let i = 1; i <= 20; i++) {
    move({ x: Math.round(from.x + ((to.x - from.x) * i) / 20), y: Math.round(from.y + ((to.y - from.y) * i) / 20) });
    await new Promise((r) => setTimeout(r, 40));
  }
  await whileHeld();
  execFileSync("xdotool", ["mouseup", "1"], X11);
}
