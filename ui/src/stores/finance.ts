// The finance widget's ticker symbols, shared by both windows through web storage.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { isRecord, recordStorage, registerSyncedStore } from './persisted';

export interface FinanceState {
  symbols: string[];
  /** Upper-cased; nothing when five are stored or it is already there. */
  addSymbol(symbol: string): void;
  removeSymbol(symbol: string): void;
}

export const FINANCE_KEY = 'tirvane-finance';
export const FINANCE_VERSION = 0;
export const MAX_SYMBOLS = 5;
export const DEFAULT_SYMBOLS = ['TSLA'];

/** Stored symbols as the store keeps them: texts, upper case, each once, at most five. */
export function sanitiseFinance(stored: unknown): Partial<Pick<FinanceState, 'symbols'>> {
  if (!isRecord(stored) || !Array.isArray(stored.symbols)) return {};
  const symbols: string[] = [];
  for (const raw of stored.symbols) {
    if (typeof raw !== 'string') continue;
    const symbol = raw.trim().toUpperCase();
    if (symbol && !symbols.includes(symbol) && symbols.length < MAX_SYMBOLS) symbols.push(symbol);
  }
  return { symbols };
}

export function createFinanceStore() {
  return create<FinanceState>()(
    persist(
      (set, get) => ({
        symbols: [...DEFAULT_SYMBOLS],
        addSymbol: (raw) => {
          const symbol = raw.trim().toUpperCase();
          const { symbols } = get();
          if (!symbol || symbols.length >= MAX_SYMBOLS || symbols.includes(symbol)) return;
          set({ symbols: [...symbols, symbol] });
        },
        removeSymbol: (symbol) => set({ symbols: get().symbols.filter((s) => s !== symbol) }),
      }),
      {
        name: FINANCE_KEY,
        version: FINANCE_VERSION,
        storage: recordStorage<Pick<FinanceState, 'symbols'>>(),
        partialize: ({ symbols }) => ({ symbols }),
        merge: (stored, current) => ({ ...current, ...sanitiseFinance(stored) }),
      },
    ),
  );
}

export const useFinanceStore = createFinanceStore();
registerSyncedStore(FINANCE_KEY, useFinanceStore);
