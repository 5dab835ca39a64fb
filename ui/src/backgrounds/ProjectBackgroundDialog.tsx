// The "Background Image" dialog of a project's (or an orvo's) menu: the
// image of its own with its effect, scope and visibilities, shown over the
// global Appearance setting it overrides.

import { useState, type CSSProperties } from "react";
import "./backgrounds.css";
import { Dialog } from "../files";
import { prefs, type WallpaperEffect } from "../lib/preferences";
import { WALLPAPER_EFFECT_OPTIONS } from "./wallpaper";
import {
  chooseProjectChatBackground,
  clampVisibility,
  currentImageVersion,
  deleteProjectChatBackground,
  projectChatBackgroundUrl,
  readProjectChatBackground,
  removeProjectChatBackground,
  useBackgroundEffectImage,
  writeProjectChatBackground,
  type BackgroundScope,
} from "./projectBackgrounds";

const ORVO_LOOK = { emptyOpacity: 0.24, sessionOpacity: 0.24, scope: "all" as BackgroundScope, effect: "gradient-blur" as WallpaperEffect };
const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

/** The element that draws the "gradient-blur" (Haze) effect with styles. */
export function GradientBlurBackground({ className, style }: { className?: string; style?: CSSProperties }) {
  return (
    <div className={`gradient-blur-background${className ? ` ${className}` : ""}`} style={style} aria-hidden="true">
      <div className="gradient-blur-background-soft" />
      <div className="gradient-blur-background-strong" />
    </div>
  );
}

function globalLook() {
  return {
    emptyOpacity: clampVisibility(prefs.chatBackgroundEmptyOpacity.load()),
    sessionOpacity: clampVisibility(prefs.chatBackgroundSessionOpacity.load()),
    scope: prefs.chatBackgroundScope.load() as BackgroundScope,
    effect: "none" as WallpaperEffect,
  };
}

export function ProjectBackgroundDialog({ project, name, locked = false, onClose }: { project: string; name: string; locked?: boolean; onClose(): void }) {
  const [state, setState] = useState(() => {
    const entry = readProjectChatBackground(project);
    const look = locked ? ORVO_LOOK : entry ? { emptyOpacity: entry.emptyOpacity, sessionOpacity: entry.sessionOpacity, scope: entry.scope, effect: entry.effect } : globalLook();
    return { path: entry?.path ?? null, ...look, version: currentImageVersion() };
  });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const own = useBackgroundEffectImage(state.path, state.effect, state.version);
  const globalPath = prefs.chatBackgroundPath.load();
  const preview = state.path ? (own ?? projectChatBackgroundUrl(state.path, state.version)) : !locked && globalPath ? projectChatBackgroundUrl(globalPath) : null;
  const previewEffect = state.path || locked ? state.effect : prefs.newThreadBackgroundEffect.load();

  const change = (patch: Partial<typeof state>) => {
    const next = { ...state, ...patch };
    setState(next);
    if (next.path) writeProjectChatBackground(project, { path: next.path, emptyOpacity: next.emptyOpacity, sessionOpacity: next.sessionOpacity, scope: next.scope, effect: next.effect });
  };
  const choose = async () => {
    setBusy(true);
    setError(null);
    try {
      const path = await chooseProjectChatBackground(project);
      if (path) {
        writeProjectChatBackground(project, { path, emptyOpacity: state.emptyOpacity, sessionOpacity: state.sessionOpacity, scope: state.scope, effect: state.effect }, true);
        setState((s) => ({ ...s, path, version: currentImageVersion() }));
      }
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };
  const remove = async () => {
    setBusy(true);
    setError(null);
    try {
      await removeProjectChatBackground(project);
      deleteProjectChatBackground(project);
      setState((s) => ({ ...s, path: null, ...(locked ? {} : globalLook()), version: currentImageVersion() }));
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };
  const percent = (v: number) => `${Math.round(v * 100)}%`;
  const imageStyle = preview ? ({ ["--chat-background-image" as string]: `url(${JSON.stringify(preview)})`, opacity: state.emptyOpacity } as CSSProperties) : undefined;
  const effectInfo = WALLPAPER_EFFECT_OPTIONS.find((o) => o.value === state.effect);

  return (
    <Dialog title="Background Image" description={`Choose a background image for ${name}`} size="sm" onClose={onClose}>
      <div className="project-background-dialog" data-project-background-dialog={project}>
        <div className="project-background-preview" style={{ height: 160 }}>
          {!preview ? (
            <span className="project-background-empty">No background selected</span>
          ) : previewEffect === "gradient-blur" ? (
            <GradientBlurBackground className="gradient-blur-preview" style={imageStyle} />
          ) : (
            <img className="chat-background-fade" src={preview} alt="" style={{ opacity: state.emptyOpacity, objectFit: "cover", width: "100%", height: "100%" }} />
          )}
        </div>
        <button type="button" className="project-background-button" disabled={busy} onClick={() => void choose()}>
          {busy ? "…" : state.path ? "Change image" : "Choose image"}
        </button>
        <p className="project-background-hint">
          {locked
            ? `Shown behind ${name}'s chat, dimmed with the Haze effect.`
            : state.path
              ? "This image overrides the global background for this project."
              : "This project currently follows the global Appearance setting."}
        </p>
        {error && (
          <p className="project-background-error" role="alert">
            {error}
          </p>
        )}
        {!locked && state.path && (
          <label className="project-background-row">
            <span>
              Background effect
              <small>{effectInfo?.description}</small>
            </span>
            <select aria-label="Project background effect" value={state.effect} onChange={(e) => change({ effect: e.target.value as WallpaperEffect })}>
              {WALLPAPER_EFFECT_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
        )}
        {!locked && (
          <>
            <div className="project-background-row">
              <span>Show on</span>
              <div role="radiogroup" aria-label="Show project background on" className="project-background-radios">
                {(
                  [
                    ["empty", "Empty only"],
                    ["all", "All sessions"],
                  ] as const
                ).map(([value, label]) => (
                  <button key={value} type="button" role="radio" aria-checked={state.scope === value} onClick={() => change({ scope: value })}>
                    {label}
                  </button>
                ))}
              </div>
            </div>
            {(
              [
                ["emptyOpacity", "Empty chat visibility", "Project background visibility in empty chats"],
                ["sessionOpacity", "Session visibility", "Project background visibility in sessions"],
              ] as const
            ).map(([field, title, label]) => (
              <label key={field} className="project-background-row">
                <span>{title}</span>
                <input type="range" min={5} max={65} aria-label={label} value={Math.round(state[field] * 100)} onChange={(e) => change({ [field]: clampVisibility(Number(e.target.value) / 100) })} />
                <span className="project-background-percent">{percent(state[field])}</span>
              </label>
            ))}
          </>
        )}
        {state.path && (
          <button type="button" className="project-background-remove" disabled={busy} onClick={() => void remove()}>
            Remove background image
          </button>
        )}
      </div>
    </Dialog>
  );
}
