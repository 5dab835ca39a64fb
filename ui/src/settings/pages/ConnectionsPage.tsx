// The settings page "Connections": the blocks other features register
// (remote machines, phones, the aside browser), 40 px apart.

import { Fragment, useEffect, useReducer } from "react";
import { CONNECTIONS_BLOCKS, connectionsBlock, subscribeConnectionsBlocks } from "../connectionsBlocks";
import type { SettingsPageProps } from "../registry";

export function ConnectionsPage(_props: SettingsPageProps) {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => subscribeConnectionsBlocks(rerender), []);
  return (
    <div className="settings-connections">
      {CONNECTIONS_BLOCKS.map((id) => {
        const Block = connectionsBlock(id);
        return Block ? (
          <Fragment key={id}>
            <Block />
          </Fragment>
        ) : null;
      })}
    </div>
  );
}
