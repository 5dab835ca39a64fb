// Shows "Open folder on a machine" whenever "orvex:open-remote-project" is sent
// (the project rail's "Open folder on a machine…").

import { useEffect, useState } from "react";
import { OpenFolderOnMachineDialog } from "./OpenFolderOnMachineDialog";

export const OPEN_REMOTE_PROJECT_EVENT = "orvex:open-remote-project";

export function RemoteProjectDialogHost({ onOpened }: { onOpened(key: string): void }) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const show = () => setShown(true);
    window.addEventListener(OPEN_REMOTE_PROJECT_EVENT, show);
    return () => window.removeEventListener(OPEN_REMOTE_PROJECT_EVENT, show);
  }, []);
  if (!shown) return null;
  return (
    <OpenFolderOnMachineDialog
      onClose={() => setShown(false)}
      onOpened={(key) => {
        setShown(false);
        onOpened(key);
      }}
    />
  );
}
