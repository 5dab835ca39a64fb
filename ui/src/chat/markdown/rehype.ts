// The rehype chain of agent markdown: raw HTML parsed, then sanitised and
// hardened so that scripts, event handlers and unsafe links go while tel:
// links and project-image sources stay.

import rehypeRaw from "rehype-raw";
import rehypeSanitize, { defaultSchema } from "rehype-sanitize";
import { harden } from "rehype-harden";
import type { PluggableList } from "unified";

/** The part of a hast node the transcript's own rehype steps read. */
export interface HastNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  data?: { meta?: string };
  children?: HastNode[];
}

/** Keeps a fence's meta data as the code element's `metastring`, which the sanitiser lets through. */
function keepCodeMeta() {
  return (tree: HastNode) => {
    const walk = (node: HastNode) => {
      if (node.tagName === "code" && node.data?.meta) node.properties = { ...node.properties, metastring: node.data.meta };
      node.children?.forEach(walk);
    };
    walk(tree);
  };
}

export const PROJECT_IMAGE_PROTOCOL = "orvex-project-image";

/** Hosts whose attachments may be fetched when remote media is allowed. */
export const ATTACHMENT_PREFIXES = [
  "https://github.com/user-attachments/",
  "https://user-images.githubusercontent.com/",
  "https://private-user-images.githubusercontent.com/",
  "https://uploads.linear.app/",
];

const schema = {
  ...defaultSchema,
  attributes: {
    ...defaultSchema.attributes,
    code: [...(defaultSchema.attributes?.code ?? []), "metastring"],
  },
  protocols: {
    ...defaultSchema.protocols,
    href: [...(defaultSchema.protocols?.href ?? []), "tel"],
    src: [...(defaultSchema.protocols?.src ?? []), PROJECT_IMAGE_PROTOCOL],
  },
};

/** A blank image that hardening lets through, standing in for a source set aside. */
const ASIDE_PLACEHOLDER = "data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==";

/**
 * The hardening step allows no image protocol but http(s), data and blob, and
 * rebuilds the nodes it visits, so sources it must not touch (project images,
 * whose protocol the sanitiser has already vetted, and every source of a
 * previewed document, which the document image rule checks itself) are
 * carried past it in an attribute behind a placeholder and put back after it.
 */
function imageSourcesAside(all: boolean): [() => (tree: HastNode) => void, () => (tree: HastNode) => void] {
  const images = (node: HastNode, visit: (img: HastNode) => void) => {
    if (node.tagName === "img" && node.properties) visit(node);
    node.children?.forEach((c) => images(c, visit));
  };
  const setAside = () => (tree: HastNode) =>
    images(tree, (img) => {
      const props = img.properties!;
      delete props.dataAsideSrc;
      const src = props.src;
      if (typeof src !== "string" || !(all || src.startsWith(`${PROJECT_IMAGE_PROTOCOL}:`))) return;
      props.dataAsideSrc = src;
      props.src = ASIDE_PLACEHOLDER;
    });
  const putBack = () => (tree: HastNode) =>
    images(tree, (img) => {
      const props = img.properties!;
      const src = props.dataAsideSrc;
      delete props.dataAsideSrc;
      if (typeof src === "string" && props.src === ASIDE_PLACEHOLDER) props.src = src;
    });
  return [setAside, putBack];
}

/** Drops `source` elements (a previewed document shows its images through the document image rule only). */
function dropSources() {
  return (tree: HastNode) => {
    const walk = (node: HastNode) => {
      if (!node.children) return;
      node.children = node.children.filter((c) => c.tagName !== "source");
      node.children.forEach(walk);
    };
    walk(tree);
  };
}

export function markdownRehypePlugins(allowRemoteMedia: boolean, documentImages = false): PluggableList {
  if (allowRemoteMedia) {
    return [
      keepCodeMeta,
      rehypeRaw,
      [rehypeSanitize, { ...defaultSchema, attributes: schema.attributes }],
      [harden, { defaultOrigin: "https://orvex.invalid", allowedLinkPrefixes: ["*"], allowedImagePrefixes: ATTACHMENT_PREFIXES, allowDataImages: true }],
    ];
  }
  const [setAside, putBack] = imageSourcesAside(documentImages);
  return [
    keepCodeMeta,
    rehypeRaw,
    [rehypeSanitize, schema],
    ...(documentImages ? [dropSources] : []),
    setAside,
    [
      harden,
      {
        allowedLinkPrefixes: ["*"],
        allowedImagePrefixes: ["*"],
        allowedProtocols: [`${PROJECT_IMAGE_PROTOCOL}:`, "tel:"],
        allowDataImages: true,
        imageBlockPolicy: "remove",
      },
    ],
    putBack,
  ];
}

const BREAK_CONTAINERS = new Set(["p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "td", "th", "dt", "dd"]);
const NO_BREAKS = new Set(["pre", "code", "kbd", "samp", "textarea", "script"]);

/** Single line breaks in the text of paragraphs, list items, headings, cells and definitions become line-break elements. */
export function rehypeHardBreaks() {
  return (tree: HastNode) => {
    const walk = (node: HastNode, inText: boolean) => {
      if (!node.children) return;
      const here = inText || BREAK_CONTAINERS.has(node.tagName ?? "");
      const out: HastNode[] = [];
      for (const child of node.children) {
        // Text of white space only lies between elements (a loose list's paragraphs): it stays.
        if (child.type === "text" && here && child.value?.includes("\n") && child.value.trim()) {
          child.value.split("\n").forEach((part, i) => {
            if (i > 0) out.push({ type: "element", tagName: "br", properties: {}, children: [] });
            if (part) out.push({ type: "text", value: part });
          });
          continue;
        }
        if (child.type === "element" && !NO_BREAKS.has(child.tagName ?? "")) walk(child, here);
        out.push(child);
      }
      node.children = out;
    };
    walk(tree, false);
  };
}
