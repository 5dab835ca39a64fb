// Keeps one view's failure inside that view: when something below throws
// while rendering, a short card with the error and a Reload button takes its
// place, and the rest of the window stays as it was. Reload mounts the view
// afresh.

import { Component, type ErrorInfo, type ReactNode } from "react";

interface ErrorBoundaryProps {
  children: ReactNode;
  /** Names the view in the log line. */
  name?: string;
}

interface ErrorBoundaryState {
  error: unknown;
  /** Bumped by Reload so the children mount again. */
  generation: number;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.name && !error.message.startsWith(error.name) ? `${error.name}: ${error.message}` : error.message;
  return String(error);
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error: error ?? new Error("Unknown error") };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`${this.props.name ?? "A view"} failed:`, error, info.componentStack);
  }

  private reload = () => this.setState((s) => ({ error: null, generation: s.generation + 1 }));

  render() {
    if (this.state.error === null) return <ErrorBoundaryChildren key={this.state.generation}>{this.props.children}</ErrorBoundaryChildren>;
    return (
      <div className="view-failed" role="alert" data-view-failed>
        <div className="view-failed-title">This view failed</div>
        <div className="view-failed-error">{errorText(this.state.error)}</div>
        <button type="button" className="view-failed-reload" onClick={this.reload}>
          Reload
        </button>
      </div>
    );
  }
}

function ErrorBoundaryChildren({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
