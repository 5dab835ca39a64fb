// Error kinds the adapters raise and the turn driver tells apart.

export class HarnessRemoteControlError extends Error {
  readonly status: string;
  constructor(status: string, message: string) {
    super(message);
    this.name = "HarnessRemoteControlError";
    this.status = status;
  }
}

export class HarnessNotActiveError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HarnessNotActiveError";
  }
}

export class HarnessAttentionError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HarnessAttentionError";
  }
}

export class NativeForkError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NativeForkError";
  }
}

export class NativeResumeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NativeResumeError";
  }
}

export class HelperUnavailableError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HelperUnavailableError";
  }
}

/** A helper-only prompt made the tool start a tool; `detail` is the tool's name as the tool reported it. */
export class HelperToolAttemptError extends Error {
  readonly tool: string;
  constructor(harness: string, detail: string) {
    const word = (detail.trim().split(/\s+/)[0] ?? "").slice(0, 80) || "unknown";
    super(`AI helper tried to use a tool (${harness}: ${word})`);
    this.name = "HelperToolAttemptError";
    this.tool = word;
  }
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
