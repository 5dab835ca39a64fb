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

export function markdownRehypePlugins(allowRemoteMedia: boolean): PluggableList {
  if (allowRemoteMedia) {
    return [
      keepCodeMeta,
      rehypeRaw,
      [rehypeSanitize, { ...defaultSchema, attributes: schema.attributes }],
      [harden, { defaultOrigin: "https://orvex.invalid", allowedLinkPrefixes: ["*"], allowedImagePrefixes: ATTACHMENT_PREFIXES, allowDataImages: true }],
    ];
  }
  return [
    keepCodeMeta,
    rehypeRaw,
    [rehypeSanitize, schema],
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
  ];
}
