export * from "./theme";
export * from "./typography";
export * from "./workspaceThemes";
export { dismissBootSplash } from "./splash";
export { prefersReducedMotion } from "./root";
