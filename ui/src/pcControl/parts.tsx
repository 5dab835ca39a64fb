// The pieces both PC-control sections draw: an app's row with its remove
// button, the loading placeholder and the error line.

import type { ReactNode } from "react";
import { X } from "../lib/icons";

export function AppRow(props: { icon?: ReactNode; name: string; detail: string; detailTitle?: string; removeTitle: string; disabled: boolean; onRemove: () => void }) {
  return (
    <li className="phones-row">
      {props.icon}
      <div className="min-w-0 phones-row-text">
        <div className="phones-name">{props.name}</div>
        <div className="phones-detail" title={props.detailTitle}>
          {props.detail}
        </div>
      </div>
      <button type="button" className="phones-icon-button" aria-label={`Remove ${props.name}`} title={props.removeTitle} disabled={props.disabled} onClick={props.onRemove}>
        <X size={14} aria-hidden />
      </button>
    </li>
  );
}

export const LoadingApps = () => <div className="phones-placeholder" aria-busy="true" aria-label="Loading apps" />;

export function ErrorLine({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p className="phones-error" role="alert">
      {error}
    </p>
  );
}
