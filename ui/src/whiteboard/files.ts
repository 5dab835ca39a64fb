// The whiteboard's files through the core's file commands. The folder's path
// is asked once per run; a failure is asked again next time.

import { ensureWhiteboardDir, movePath, readTextFile, revealPath, statFiles, writeTextFile } from "../files";
import type { WhiteboardFiles } from "./store";

let folder: Promise<string> | null = null;

export const coreWhiteboardFiles: WhiteboardFiles = {
  ensureDir() {
    folder ??= ensureWhiteboardDir().catch((error: unknown) => {
      folder = null;
      throw error;
    });
    return folder;
  },
  exists: async (path) => (await statFiles([path]))[0]?.mtimeMs != null,
  readText: (path) => readTextFile(path),
  writeText: async (path, content) => {
    await writeTextFile(path, content);
  },
  move: async (path, destination) => {
    await movePath(path, destination);
  },
  reveal: async (path) => {
    await revealPath(path);
  },
};
