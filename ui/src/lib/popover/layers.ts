// The stacking layers every overlay of the front end takes its z-index from.

export const StackLayer = {
  peek: 70,
  popover: 80,
  submenu: 81,
  dialog: 90,
  dialogPopover: 91,
  toast: 100,
} as const;

export type StackLayerName = keyof typeof StackLayer;

/** The z-index of a popover: inside a dialog, everything below the dialog layer moves above it. */
export function popoverLayerFor(layer: number | undefined, insideDialog: boolean): number {
  const requested = layer ?? StackLayer.popover;
  if (!insideDialog) return requested;
  if (requested >= StackLayer.dialog) return requested;
  return StackLayer.dialogPopover + (requested - StackLayer.popover);
}
