// The text spinner of live rows: braille frames, one every 80 ms.

import { useEffect, useState } from "react";

export const BRAILLE_FRAMES = ["⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"] as const;
export const BRAILLE_FRAME_MS = 80;

export function BrailleSpinner({ className = "" }: { className?: string }) {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    const id = setInterval(() => setFrame((f) => (f + 1) % BRAILLE_FRAMES.length), BRAILLE_FRAME_MS);
    return () => clearInterval(id);
  }, []);
  return (
    <span aria-hidden className={`inline-block w-[1ch] font-mono ${className}`} data-braille-spinner>
      {BRAILLE_FRAMES[frame]}
    </span>
  );
}
