// Switches that the native side carries out on its worker threads (the meter window, the
// window-list entry) could be carried out in another order than the user clicked them, and end
// in the state of an earlier click. Each such command is sent only after the one before it of
// the same name has answered, so the last click always decides.
import { invoke } from "../bridge";
import type { CommandArgs, CommandName } from "../commands";

// The last call of each command, settled either way.
const last = new Map<CommandName, Promise<unknown>>();

/** Runs the command after the earlier calls of the same command have settled. */
export function invokeInTurn<K extends CommandName>(cmd: K, ...args: CommandArgs<K>): Promise<unknown> {
  const before = last.get(cmd) ?? Promise.resolve();
  const mine = before.then(() => invoke(cmd, ...args));
  last.set(
    cmd,
    mine.catch(() => undefined),
  );
  return mine;
}
