// The whiteboard's stored preferences: the tool lock and the chat dock's
// place and sizes.

import { definePreference } from "../lib/preferences";
import { readDockSizes, type DockPlace } from "./model";

/** A chosen tool stays active after use (anything but "false"). */
export const toolLock = definePreference<boolean>({
  key: "orvex.whiteboard.toolLock",
  read: (raw) => raw !== "false",
  write: (value) => (value ? "true" : "false"),
});

export const chatDock = definePreference<DockPlace>({
  key: "orvex.whiteboard.chatDock",
  read: (raw) => (raw === "bottom" ? "bottom" : "side"),
  write: (value) => value,
});

export const chatSize = definePreference<Record<DockPlace, number>>({
  key: "orvex.whiteboard.chatSize",
  read: readDockSizes,
  write: (value) => JSON.stringify(value),
});
