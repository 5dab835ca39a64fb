// Sound cues: short tones synthesised with the page's Web Audio interface for
// a few events, gated by the sound preference and, for event cues, by the
// project's notification preferences. A cue that occurred before sounds were
// last switched on is not played.

import { projectNotificationAllowed, type NotificationContext } from "./projectPrefs";

export type SoundCue = "turnFinished" | "inputRequested" | "inboxUnseen" | "linkedActivity" | "updateAvailable" | "switch" | "copy";

export const SOUNDS_KEY = "orvex.sounds";
export const SOUNDS_ENABLED_AT_KEY = "orvex.soundsEnabledAt";
export const SOUNDS_EVENT = "orvex:sounds-change";
export const SOUND_VOLUME = 0.55;
export const SUSPEND_AFTER_MS = 4_000;

interface Tone { kind: "tone"; type: OscillatorType; freq: number; detune?: number; glideTo?: number; glide?: number; offset?: number; attack: number; decay: number; peak: number }
interface Noise { kind: "noise"; filter: BiquadFilterType; freq: number; q?: number; offset?: number; attack: number; decay: number; peak: number }
interface Shimmer { delay: number; feedback: number; wet: number; lowpass: number }
export interface SoundRecipe { master: number; layers: (Tone | Noise)[]; shimmer?: Shimmer }

const tone = (freq: number, attack: number, decay: number, peak: number, more: Partial<Tone> = {}): Tone => ({ kind: "tone", type: "sine", freq, attack, decay, peak, ...more });
const noise = (filter: BiquadFilterType, freq: number, q: number, attack: number, decay: number, peak: number, offset = 0): Noise => ({ kind: "noise", filter, freq, q, offset, attack, decay, peak });

export const SOUNDS: Record<string, SoundRecipe> = {
  success: { master: 0.5, layers: [tone(880, 0.004, 0.09, 0.06), tone(1108.73, 0.004, 0.1, 0.06, { offset: 0.06 }), tone(1318.51, 0.004, 0.18, 0.07, { offset: 0.12 })], shimmer: { delay: 0.1, feedback: 0.22, wet: 0.16, lowpass: 4500 } },
  arrival: {
    master: 0.44,
    layers: [noise("lowpass", 900, 0.8, 0.05, 0.24, 0.035), tone(220, 0.04, 0.34, 0.055, { glideTo: 440, glide: 0.32 }), tone(659.25, 0.045, 0.32, 0.04, { offset: 0.12 }), tone(987.77, 0.045, 0.34, 0.032, { offset: 0.19 })],
    shimmer: { delay: 0.16, feedback: 0.28, wet: 0.18, lowpass: 3200 },
  },
  bloom: { master: 0.5, layers: [tone(528, 0.06, 0.32, 0.06), tone(528, 0.06, 0.34, 0.05, { detune: 12 })], shimmer: { delay: 0.15, feedback: 0.2, wet: 0.12, lowpass: 2500 } },
  chime: { master: 0.5, layers: [tone(1046.5, 0.006, 0.22, 0.09), tone(1568, 0.006, 0.26, 0.08, { offset: 0.09 })], shimmer: { delay: 0.12, feedback: 0.25, wet: 0.18, lowpass: 4000 } },
  toggle: { master: 0.4, layers: [noise("bandpass", 2200, 1.6, 0.001, 0.016, 0.12), noise("bandpass", 3800, 1.6, 0.001, 0.02, 0.1, 0.024)] },
  scan: { master: 0.4, layers: [tone(740, 0.002, 0.055, 0.05), tone(1110, 0.002, 0.055, 0.045, { offset: 0.045 }), tone(1665, 0.002, 0.07, 0.04, { offset: 0.09 })], shimmer: { delay: 0.065, feedback: 0.16, wet: 0.1, lowpass: 4200 } },
};

export const CUE_SOUNDS: Record<SoundCue, string> = {
  turnFinished: "success", inputRequested: "arrival", inboxUnseen: "bloom", linkedActivity: "chime", updateAvailable: "arrival", switch: "toggle", copy: "scan",
};

function readStored(key: string): string | null {
  return window.localStorage.getItem(key);
}

export function soundsEnabled(): boolean {
  try {
    const raw = readStored(SOUNDS_KEY);
    return raw === null || raw === "1" || raw === "true";
  } catch {
    return true;
  }
}

export function setSoundsEnabled(on: boolean): void {
  const was = soundsEnabled();
  try {
    if (on && !was) window.localStorage.setItem(SOUNDS_ENABLED_AT_KEY, String(Date.now()));
    window.localStorage.setItem(SOUNDS_KEY, on ? "1" : "0");
  } catch {
    // Without storage the choice lasts for this page only.
  }
  player.enabled = on;
  window.dispatchEvent(new CustomEvent(SOUNDS_EVENT, { detail: on }));
}

/** The tail a shimmer's feedback adds after the last layer, in seconds. */
export function shimmerTail(shimmer: Shimmer | undefined): number {
  if (!shimmer || shimmer.feedback <= 0) return 0;
  if (shimmer.feedback >= 1) return shimmer.delay;
  return shimmer.delay * (1 + Math.ceil(Math.log(0.001) / Math.log(shimmer.feedback)));
}

type AudioContextLike = BaseAudioContext & { resume?: () => Promise<void>; suspend?: () => Promise<void> };

/** Builds one sound's graph on the context at time t0; used by the player and by the offline rendering check. */
export function scheduleSound(ctx: BaseAudioContext, destination: AudioNode, recipe: SoundRecipe, loudness: number, t0: number): number {
  const out = ctx.createGain();
  out.gain.value = recipe.master * loudness;
  out.connect(destination);
  const nodes: AudioNode[] = [out];
  if (recipe.shimmer) {
    const delay = ctx.createDelay(1);
    delay.delayTime.value = Math.min(recipe.shimmer.delay, 1);
    const filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = recipe.shimmer.lowpass;
    const feedback = ctx.createGain();
    feedback.gain.value = recipe.shimmer.feedback;
    const wet = ctx.createGain();
    wet.gain.value = recipe.shimmer.wet;
    out.connect(delay);
    delay.connect(filter);
    filter.connect(feedback);
    feedback.connect(delay);
    filter.connect(wet);
    wet.connect(destination);
    nodes.push(delay, filter, feedback, wet);
  }
  let end = 0;
  for (const layer of recipe.layers) {
    const s = t0 + (layer.offset ?? 0);
    const stop = s + layer.attack + layer.decay + 0.05;
    end = Math.max(end, (layer.offset ?? 0) + layer.attack + layer.decay + 0.05);
    const env = ctx.createGain();
    env.gain.setValueAtTime(0.0001, s);
    env.gain.exponentialRampToValueAtTime(layer.peak, s + layer.attack);
    env.gain.exponentialRampToValueAtTime(0.0001, s + layer.attack + layer.decay);
    env.connect(out);
    if (layer.kind === "tone") {
      const osc = ctx.createOscillator();
      osc.type = layer.type;
      osc.frequency.setValueAtTime(layer.freq, s);
      if (layer.detune) osc.detune.value = layer.detune;
      if (layer.glideTo) osc.frequency.exponentialRampToValueAtTime(layer.glideTo, s + (layer.glide ?? layer.attack + layer.decay));
      osc.connect(env);
      osc.start(s);
      osc.stop(stop);
    } else {
      const length = Math.max(1, Math.round((layer.attack + layer.decay + 0.05) * ctx.sampleRate));
      const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < length; i++) data[i] = Math.random() * 2 - 1;
      const src = ctx.createBufferSource();
      src.buffer = buffer;
      const filter = ctx.createBiquadFilter();
      filter.type = layer.filter;
      filter.frequency.value = layer.freq;
      if (layer.q !== undefined) filter.Q.value = layer.q;
      src.connect(filter);
      filter.connect(env);
      src.start(s);
    }
  }
  return end + shimmerTail(recipe.shimmer) + 0.05;
}

/** The master chain of a context: a gain of 4 into a compressor into the output. */
export function masterChain(ctx: BaseAudioContext): AudioNode {
  const gain = ctx.createGain();
  gain.gain.value = 4;
  const comp = ctx.createDynamicsCompressor();
  comp.threshold.value = -8;
  comp.knee.value = 6;
  comp.ratio.value = 12;
  comp.attack.value = 0.002;
  comp.release.value = 0.08;
  gain.connect(comp);
  comp.connect(ctx.destination);
  return gain;
}

const player = {
  enabled: true,
  volume: SOUND_VOLUME,
  ctx: null as AudioContextLike | null,
  master: null as AudioNode | null,
  suspendTimer: undefined as ReturnType<typeof setTimeout> | undefined,
};

function userActivated(): boolean {
  const activation = (navigator as Navigator & { userActivation?: { hasBeenActive: boolean } }).userActivation;
  return activation ? activation.hasBeenActive : false;
}

function playSound(name: string): void {
  const recipe = SOUNDS[name];
  if (!player.enabled || !recipe || !userActivated()) return;
  const loudness = Math.min(1, Math.max(0, player.volume));
  if (loudness === 0) return;
  if (!player.ctx) {
    const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    try {
      player.ctx = Ctor ? new Ctor() : null;
    } catch {
      player.ctx = null;
    }
    if (!player.ctx) return;
    player.master = masterChain(player.ctx);
  }
  const ctx = player.ctx;
  const go = () => {
    if (player.enabled && player.master) scheduleSound(ctx, player.master, recipe, loudness, ctx.currentTime);
  };
  if (ctx.state === "suspended" && ctx.resume) void ctx.resume().then(go, () => {});
  else go();
}

function scheduleSuspend(): void {
  if (player.suspendTimer !== undefined) clearTimeout(player.suspendTimer);
  player.suspendTimer = setTimeout(() => {
    player.suspendTimer = undefined;
    if (player.ctx && player.ctx.state === "running" && player.ctx.suspend) void player.ctx.suspend().catch(() => {});
  }, SUSPEND_AFTER_MS);
}

/** Applies the preference and the volume to the player; called when the page starts. */
export function initSounds(): void {
  player.enabled = soundsEnabled();
  player.volume = SOUND_VOLUME;
}

/** Plays a cue when the preferences allow it; true when it went ahead (even if the page may not sound yet). */
export function playCue(cue: SoundCue, context?: NotificationContext): boolean {
  if (!soundsEnabled()) return false;
  if (context && !projectNotificationAllowed(context)) return false;
  if (context?.occurredAt !== undefined) {
    try {
      const since = Number(readStored(SOUNDS_ENABLED_AT_KEY) ?? 0);
      if (context.occurredAt < (Number.isFinite(since) ? since : 0)) return false;
    } catch {
      // Unreadable storage skips the check.
    }
  }
  initSounds();
  playSound(CUE_SOUNDS[cue]);
  scheduleSuspend();
  return true;
}

let lastUpdateVersion: string | null = null;

/** Plays `updateAvailable` once per version found (true when it went ahead); nothing, and the version is forgotten, without one. */
export function announceUpdate(version?: string | null): boolean {
  if (!version) {
    lastUpdateVersion = null;
    return false;
  }
  if (version === lastUpdateVersion) return false;
  lastUpdateVersion = version;
  return playCue("updateAvailable");
}

/** Only for tests: the player's audio context. */
export function soundContextForTest(): AudioContextLike | null {
  return player.ctx;
}

/** The sound preference as a settings switch. */
export const soundSwitch = {
  load: soundsEnabled,
  save: setSoundsEnabled,
  subscribe(listener: (on: boolean) => void): () => void {
    const onChange = () => listener(soundsEnabled());
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === SOUNDS_KEY) onChange();
    };
    window.addEventListener(SOUNDS_EVENT, onChange);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(SOUNDS_EVENT, onChange);
      window.removeEventListener("storage", onStorage);
    };
  },
};
