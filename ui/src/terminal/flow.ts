// Flow control between the window's terminal output and the emulator. The
// emulator parses at its own pace and refuses to queue more than it can
// hold, so the pump keeps a bounded number of bytes in the emulator at a time
// and holds the rest in order. Nothing is ever dropped: the core stops
// reading a terminal while this window is far behind (see the client's
// acknowledgements), which bounds what is held here.

export type EmulatorWrite = (data: string | Uint8Array, parsed: () => void) => void;

/** Bytes handed to the emulator and not yet parsed, at most. */
export const IN_FLIGHT_BYTES = 2 * 1024 * 1024;

interface Held {
  data: string | Uint8Array;
  parsed?: () => void;
}

export class OutputPump {
  private readonly held: Held[] = [];
  private inFlight = 0;
  private waiting: Array<() => void> = [];

  constructor(
    private readonly write: EmulatorWrite,
    private readonly limits = { inFlight: IN_FLIGHT_BYTES },
  ) {}

  /** Queues output for the emulator; `parsed` runs once the emulator has parsed it. */
  put(data: string | Uint8Array, parsed?: () => void): void {
    if (data.length === 0) {
      parsed?.();
      return;
    }
    if (this.held.length === 0 && this.inFlight < this.limits.inFlight) {
      this.send({ data, parsed });
      return;
    }
    this.held.push({ data, parsed });
  }

  /** Resolves once everything put so far has been parsed. */
  drained(): Promise<void> {
    return new Promise((resolve) => {
      if (this.held.length === 0) this.write("", resolve);
      else this.waiting.push(resolve);
    });
  }

  /** Forgets the held output (the screen is being cleared); it counts as parsed. */
  clear(): void {
    const held = this.held.splice(0);
    for (const item of held) item.parsed?.();
    this.flushWaiting();
  }

  private send(item: Held): void {
    const size = item.data.length;
    this.inFlight += size;
    this.write(item.data, () => {
      this.inFlight -= size;
      item.parsed?.();
      this.pump();
    });
  }

  private pump(): void {
    while (this.held.length > 0 && this.inFlight < this.limits.inFlight) this.send(this.held.shift()!);
    if (this.held.length === 0) this.flushWaiting();
  }

  private flushWaiting(): void {
    if (this.waiting.length === 0) return;
    const waiting = this.waiting;
    this.waiting = [];
    for (const resolve of waiting) this.write("", resolve);
  }
}
