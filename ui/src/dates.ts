// Date texts from the tools, read by the same rules as the native side reads them, so that a
// reset time is the same instant on both sides in every web engine: RFC 3339 first, then a
// date-time without a zone in the local time zone, then a bare date at 00:00 UTC.

const RFC3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;
const LOCAL = /^(\d{4})-(\d{1,2})-(\d{1,2})T(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d+))?)?$/;
const DATE = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;

const DAY_S = 86400;

/** Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar. */
function daysFromCivil(y: number, m: number, d: number): number {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function daysIn(y: number, m: number): number {
  if (m === 2) return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(m) ? 30 : 31;
}

interface Fields {
  y: number;
  mo: number;
  d: number;
  h: number;
  mi: number;
  s: number;
  ms: number;
}

/** The first three digits of a fraction of a second as whole milliseconds. */
function fractionMs(digits: string | undefined): number {
  return digits ? Number((digits + "00").slice(0, 3)) : 0;
}

/** Seconds since the epoch of the fields read as UTC; none when they name no time. A leap
 * second (60) counts as the first second of the next minute. */
function wallSecs(f: Fields): number | undefined {
  if (f.mo < 1 || f.mo > 12 || f.d < 1 || f.d > daysIn(f.y, f.mo)) return undefined;
  if (f.h > 23 || f.mi > 59 || f.s > 60) return undefined;
  return daysFromCivil(f.y, f.mo, f.d) * DAY_S + f.h * 3600 + f.mi * 60 + f.s;
}

function fields(m: RegExpExecArray): Fields {
  const n = (i: number) => (m[i] === undefined ? 0 : Number(m[i]));
  return { y: n(1), mo: n(2), d: n(3), h: n(4), mi: n(5), s: n(6), ms: fractionMs(m[7]) };
}

/** The time of an RFC 3339 date-time in ms since the epoch, or none when it is not one. */
export function parseRfc3339(text: string): number | undefined {
  const m = RFC3339.exec(text);
  if (!m) return undefined;
  const f = fields(m);
  let offset = 0;
  if (!m[8]) {
    const oh = Number(m[10]);
    const om = Number(m[11]);
    if (oh > 23 || om > 59) return undefined;
    offset = (m[9] === "-" ? -1 : 1) * (oh * 3600 + om * 60);
  }
  const secs = wallSecs(f);
  return secs === undefined ? undefined : (secs - offset) * 1000 + f.ms;
}

/** A wall time of the local time zone as seconds since the epoch: the earlier instant when
 * the wall time occurs twice, none when it does not occur. */
function localWallToUnix(wall: number): number | undefined {
  const w = new Date(wall * 1000);
  const at = new Date(0);
  at.setFullYear(w.getUTCFullYear(), w.getUTCMonth(), w.getUTCDate());
  at.setHours(w.getUTCHours(), w.getUTCMinutes(), w.getUTCSeconds(), 0);
  const same =
    at.getFullYear() === w.getUTCFullYear() &&
    at.getMonth() === w.getUTCMonth() &&
    at.getDate() === w.getUTCDate() &&
    at.getHours() === w.getUTCHours() &&
    at.getMinutes() === w.getUTCMinutes() &&
    at.getSeconds() === w.getUTCSeconds();
  return same ? at.getTime() / 1000 : undefined;
}

/** A date text to ms since the epoch; none when it does not parse. */
export function parseDate(text: unknown): number | undefined {
  if (typeof text !== "string") return undefined;
  const strict = parseRfc3339(text);
  if (strict !== undefined) return strict;
  const local = LOCAL.exec(text);
  if (local) {
    const f = fields(local);
    if (local[6] === undefined) f.ms = 0;
    const wall = wallSecs(f);
    const secs = wall === undefined ? undefined : localWallToUnix(wall);
    return secs === undefined ? undefined : secs * 1000 + f.ms;
  }
  const date = DATE.exec(text);
  if (date) {
    const secs = wallSecs(fields(date));
    return secs === undefined ? undefined : secs * 1000;
  }
  return undefined;
}
