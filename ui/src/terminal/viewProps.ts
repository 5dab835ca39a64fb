// What a terminal pane is given, shared by the pane and the emulator it loads lazily.

import type { TerminalMeta } from "./entries";

export interface TerminalViewProps {
  /** The terminal session id. */
  id: string;
  /** The folder the terminal starts in. */
  cwd: string;
  /** Whether this is the focused pane. */
  active: boolean;
  /** Hears title, folder and foreground changes. */
  onMetaChange?: (meta: TerminalMeta) => void;
}
