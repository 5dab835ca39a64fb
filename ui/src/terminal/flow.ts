// Flow control between the window's terminal output and the emulator. The
// core sends output as fast as the program makes it and cannot be paused
// from here, while the emulator parses at its own pace and refuses to queue
// more than it can hold. The pump keeps a bounded number of bytes in the
// emulator at a time and holds the rest in order; past its own bound it
// drops the oldest held output, which lies far beyond what the scrollback
// could show by the time the emulator reached it.

export type EmulatorWrite = (data: string | Uint8Array, parsed: () => void) => void;

/** Bytes handed to the emulator and not yet parsed, at most. */
export const IN_FLIGHT_BYTES = 2 * 1024 * 1024;
/** Bytes held back, at most; older held output is dropped beyond it. */
export const HELD_BYTES = 32 * 1024 * 1024;

export class OutputPump {
  private readonly held: Array<string | Uint8Array> = [];
  private heldBytes = 0;
  private inFlight = 0;
  private waiting: Array<() => void> = [];
  /** Bytes dropped because the emulator fell too far behind. */
  dropped = 0;

  constructor(
    private readonly write: EmulatorWrite,
    private readonly limits = { inFlight: IN_FLIGHT_BYTES, held: HELD_BYTES },
  ) {}

  put(data: string | Uint8Array): void {
    if (data.length === 0) return;
    if (this.held.length === 0 && this.inFlight < this.limits.inFlight) {
      this.send(data);
      return;
    }
    this.held.push(data);
    this.heldBytes += data.length;
    while (this.heldBytes > this.limits.held && this.held.length > 1) {
      const oldest = this.held.shift()!;
      this.heldBytes -= oldest.length;
      this.dropped += oldest.length;
    }
  }

  /** Resolves once everything put so far has been parsed. */
  drained(): Promise<void> {
    return new Promise((resolve) => {
      if (this.held.length === 0) this.write("", resolve);
      else this.waiting.push(resolve);
    });
  }

  /** Forgets the held output (the screen is being cleared). */
  clear(): void {
    this.held.length = 0;
    this.heldBytes = 0;
    this.flushWaiting();
  }

  private send(data: string | Uint8Array): void {
    const size = data.length;
    this.inFlight += size;
    this.write(data, () => {
      this.inFlight -= size;
      this.pump();
    });
  }

  private pump(): void {
    while (this.held.length > 0 && this.inFlight < this.limits.inFlight) {
      const next = this.held.shift()!;
      this.heldBytes -= next.length;
      this.send(next);
    }
    if (this.held.length === 0) this.flushWaiting();
  }

  private flushWaiting(): void {
    if (this.waiting.length === 0) return;
    const waiting = this.waiting;
    this.waiting = [];
    for (const resolve of waiting) this.write("", resolve);
  }
}
