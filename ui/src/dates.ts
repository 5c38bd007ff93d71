// Date texts from the tools. RFC 3339 texts are read here, the same in every web engine;
// only texts of another form are left to the engine's own reader.

const RFC3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

function daysIn(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The time of an RFC 3339 date-time in ms since the epoch, or none when it is not one. */
export function parseRfc3339(text: string): number | undefined {
  const m = RFC3339.exec(text);
  if (!m) return undefined;
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 || s > 60) {
    return undefined;
  }
  const ms = m[7] ? Math.floor(Number("0." + m[7]) * 1000) : 0;
  let offset = 0;
  if (!m[8]) {
    const oh = Number(m[10]);
    const om = Number(m[11]);
    if (oh > 23 || om > 59) return undefined;
    offset = (m[9] === "-" ? -1 : 1) * (oh * 60 + om);
  }
  // A leap second reads as the last moment of its minute.
  const base = Date.UTC(y, mo - 1, d, h, mi, Math.min(s, 59), s === 60 ? 999 : ms);
  return base - offset * 60000;
}

/** A date text to ms since the epoch; none when it does not parse. */
export function parseDate(text: unknown): number | undefined {
  if (typeof text !== "string") return undefined;
  const strict = parseRfc3339(text.trim());
  if (strict !== undefined) return strict;
  const loose = Date.parse(text);
  return Number.isFinite(loose) ? loose : undefined;
}
