export * from "./effects";
export { TurnCelebration } from "./TurnCelebration";
