export * from "./layers";
export * from "./placement";
export { dismissLayerStack } from "./dismissal";
export { attachSharedHoverHighlight, DEFAULT_HOVER_ITEM_SELECTOR, isDisabledHoverItem, setHoverHighlightReporter, type HoverHighlightKind, type HoverHighlightReporter } from "./hoverHighlight";
export {
  InsideDialogContext,
  Popover,
  PopoverBackdrop,
  PopoverHostContext,
  SharedHoverHighlight,
  type DismissReason,
  type PopoverAnchor,
  type PopoverProps,
} from "./Popover";
