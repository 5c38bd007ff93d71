// The source views as the main view reads them: one per source, by id.
import type { Settings } from "../settings";
import { sourceViews, onMain, type SourceView } from "./cards";

export type ViewsById = Map<string, SourceView>;

/** The views of a snapshot, by source id. */
export function viewsById(snapshot: unknown, settings: Settings): ViewsById {
  return new Map(sourceViews(snapshot, settings, null, () => false).map((v) => [v.src.id, v]));
}

export function viewOf(views: ViewsById, id: string): SourceView | undefined {
  return views.get(id);
}

/** The source gets a card in the main view. */
export function mainShows(views: ViewsById, id: string): boolean {
  return onMain(views.get(id));
}

/** Some source is switched off although it is on this computer. */
export function offButFound(views: ViewsById): boolean {
  return [...views.values()].some((v) => v.visibility === "hide" && v.detected);
}
