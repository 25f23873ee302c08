// What every group of settings is made of: its persisted fields, each with its default and the
// test a stored value must pass, and its actions on its own part of the store.

export interface Field<T> {
  initial: T;
  /** The stored value when it is fit to replace the current one, else undefined. */
  check(stored: unknown): T | undefined;
}

export type Fields<D> = { [K in keyof D]: Field<D[K]> };
export type DataOf<F> = { [K in keyof F]: F[K] extends Field<infer T> ? T : never };

export type SliceSet<S> = (partial: Partial<S>) => void;

export const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const isString = (v: unknown): v is string => typeof v === 'string';
export const isBool = (v: unknown): v is boolean => typeof v === 'boolean';

export const field = <T>(initial: T, check: (stored: unknown) => T | undefined): Field<T> => ({
  initial,
  check,
});
const kept =
  <T>(test: (v: unknown) => v is T) =>
  (v: unknown) =>
    test(v) ? v : undefined;
export const flag = (initial: boolean) => field(initial, kept(isBool));
export const text = (initial: string) => field(initial, kept(isString));
export const number = (initial: number) => field(initial, kept(isNumber));
export const positive = (initial: number) => field(initial, (v) => (isNumber(v) && v > 0 ? v : undefined));

export function initialOf<D>(fields: Fields<D>): D {
  return Object.fromEntries(Object.entries(fields).map(([k, f]) => [k, (f as Field<unknown>).initial])) as D;
}

/** The action that sets one field to the value it is given. */
export const setterOf =
  <D>(set: SliceSet<D>) =>
  <K extends keyof D>(key: K) =>
  (value: D[K]) =>
    set({ [key]: value } as unknown as Partial<D>);
