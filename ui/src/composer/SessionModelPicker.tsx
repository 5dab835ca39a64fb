// The model picker bound to one chat: it shows the chat's agent tool, model,
// settings and project, and a pick goes through `setSessionModel`. The
// composer, the usage-limit notice and an orvo's settings each add their own
// placement, restrictions and account block.

import { ModelPicker, type ModelPickerProps } from "../models";
import type { Session } from "../workspace";
import { setSessionModel } from "./sessionChoices";

type BoundProps = "harness" | "modelId" | "settings" | "project" | "onChange" | "onSettingsChange";

export function SessionModelPicker({ session, ...rest }: { session: Session } & Omit<ModelPickerProps, BoundProps>) {
  return (
    <ModelPicker
      {...rest}
      harness={session.harness}
      modelId={session.model}
      settings={session.modelSettings ?? {}}
      project={session.cwd}
      onChange={(harness, id) => setSessionModel(session.id, id, undefined, harness)}
      onSettingsChange={(values) => setSessionModel(session.id, session.model ?? "", values)}
    />
  );
}
