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

export class HelperToolAttemptError extends Error {
  constructor(message = "The helper tried to use a tool") {
    super(message);
    this.name = "HelperToolAttemptError";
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
