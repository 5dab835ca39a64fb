// The AI helper: the runner that asks a tool for one reply, and the texts it writes for the user.
export * from "./runner";
export * from "./texts";
