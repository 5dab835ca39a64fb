// The Appearance page's "Chat background" card: a preview of the document's
// current chat background at its empty-chat strength, the image's buttons,
// and its effect, scope and visibility rows.

import { GradientBlurBackground } from "../../backgrounds";
import { ImagePlus, Loader } from "../../lib/icons";
import type { WallpaperEffect } from "../../lib/preferences";
import type { AppearanceState, AppearanceValues } from "../../backgrounds";
import { WALLPAPER_EFFECT_OPTIONS } from "../../backgrounds";
import { ControlError, Row, SecondaryButton, SectionCard, Slider } from "../views/controls";
import { Select } from "../views/Select";

const pct = (n: number) => `${Math.round(n)}%`;

export function ChatBackgroundSection({ state, v }: { state: AppearanceState; v: AppearanceValues }) {
  const has = !!v.chatBackgroundPath;
  const effect = WALLPAPER_EFFECT_OPTIONS.find((e) => e.value === v.newThreadBackgroundEffect) ?? WALLPAPER_EFFECT_OPTIONS[0];
  const empty = Math.round(v.chatBackgroundEmptyOpacity * 100);
  return (
    <SectionCard id="chat-background" title="Chat background" description="An image behind your chat panes. It stays on this device.">
      <div className="chat-background-preview" style={{ height: 144 }} data-chat-background-preview>
        {has ? (
          <>
            {v.newThreadBackgroundEffect === "gradient-blur" ? (
              <GradientBlurBackground className="gradient-blur-preview" style={{ position: "absolute", inset: 0, opacity: v.chatBackgroundEmptyOpacity, backgroundColor: "var(--color-background-base)" }} />
            ) : (
              <div className="chat-background-fade" style={{ position: "absolute", inset: 0, background: "var(--chat-background-image) center / cover no-repeat", opacity: v.chatBackgroundEmptyOpacity }} />
            )}
            <span className="chat-background-preview-caption">Empty chat preview at {empty}%</span>
          </>
        ) : (
          <button type="button" className="chat-background-choose" disabled={v.chatBackgroundBusy} onClick={() => void state.onChooseChatBackground()}>
            {v.chatBackgroundBusy ? <Loader size={18} className="animate-spin" /> : <ImagePlus size={18} />}
            <span>Choose an image</span>
          </button>
        )}
      </div>
      {has && (
        <div className="chat-background-actions">
          <SecondaryButton disabled={v.chatBackgroundBusy} onClick={() => void state.onChooseChatBackground()}>
            {v.chatBackgroundBusy && <Loader size={12} className="animate-spin" />}
            Change
          </SecondaryButton>
          <SecondaryButton disabled={v.chatBackgroundBusy} onClick={() => void state.onClearChatBackground()}>
            <span className="text-red-400">Remove</span>
          </SecondaryButton>
        </div>
      )}
      <ControlError text={v.chatBackgroundError} />
      {has && (
        <>
          <Row label="Background effect" description={effect.description}>
            <Select<WallpaperEffect> label="Background effect" value={v.newThreadBackgroundEffect} options={WALLPAPER_EFFECT_OPTIONS} onChange={state.onNewThreadBackgroundEffect} width="12rem" />
          </Row>
          <Row label="Show on" description="Empty sessions only, or every conversation.">
            <Select
              label="Show background on"
              value={v.chatBackgroundScope}
              options={[
                { value: "empty", label: "Empty only" },
                { value: "all", label: "All sessions" },
              ]}
              onChange={state.onChatBackgroundScope}
            />
          </Row>
          <Row label="Empty chat visibility" description="Background strength before a chat has messages.">
            <Slider label="Empty chat background visibility" min={5} max={65} value={empty} valueText={pct(empty)} onChange={state.onChatBackgroundEmptyOpacity} />
          </Row>
          <Row label="Session visibility" description="Background strength once the conversation has messages.">
            <Slider
              label="Session background visibility"
              min={5}
              max={65}
              value={Math.round(v.chatBackgroundSessionOpacity * 100)}
              valueText={pct(v.chatBackgroundSessionOpacity * 100)}
              onChange={state.onChatBackgroundSessionOpacity}
            />
          </Row>
        </>
      )}
    </SectionCard>
  );
}
