/// <reference types="vite/client" />
// The file-icon theme's maps and pictures, loaded on first use as a chunk of
// its own: the Material Icon Theme's name, extension and folder tables, and
// the address of each of its SVG icons.

import {
  file,
  fileExtensions,
  fileNames,
  folder,
  folderExpanded,
  folderNames,
  folderNamesExpanded,
  rootFolder,
  rootFolderExpanded,
  rootFolderNames,
  rootFolderNamesExpanded,
} from "material-icon-theme/dist/material-icons.json";

const pictures = import.meta.glob("../../../node_modules/material-icon-theme/icons/*.svg", {
  query: "?url",
  import: "default",
  eager: true,
}) as Record<string, string>;

const urls = new Map<string, string>();
for (const [path, url] of Object.entries(pictures)) urls.set(path.slice(path.lastIndexOf("/") + 1, -4), url);

export const iconTheme = {
  file,
  folder,
  folderExpanded,
  rootFolder,
  rootFolderExpanded,
  fileNames: fileNames as Record<string, string>,
  fileExtensions: fileExtensions as Record<string, string>,
  folderNames: folderNames as Record<string, string>,
  folderNamesExpanded: folderNamesExpanded as Record<string, string>,
  rootFolderNames: rootFolderNames as Record<string, string>,
  rootFolderNamesExpanded: rootFolderNamesExpanded as Record<string, string>,
  /** The address of an icon by its id, or undefined. */
  url: (id: string) => urls.get(id),
};

export type IconTheme = typeof iconTheme;
