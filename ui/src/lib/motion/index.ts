export * from "./effects";
export { TurnCelebration } from "./TurnCelebration";
export * from "./scenes";
export { WelcomeScene, type WelcomeSceneProps } from "./WelcomeScene";
export { SideQuestionBurst, BURST_MS } from "./SideQuestionBurst";
export { cubicBezier, tween, type Tween, type TweenOptions } from "./tween";
export { SparkleBurst, SPARKLE_BURST_MS } from "./SparkleBurst";
export * from "./dissolve";
