// The twenty quotations, all in the public domain, in a fixed order; the day picks one.

export interface Quote {
  id: string;
  quote: string;
  author: string;
  accent: string;
}

export const QUOTES: readonly Quote[] = [
  { id: 'q01', quote: 'The unexamined life is not worth living.', author: 'Socrates', accent: '#E8E8E8' },
  { id: 'q02', quote: 'A journey of a thousand miles begins with a single step.', author: 'Laozi', accent: '#C8922A' },
  { id: 'q03', quote: 'The best way out is always through.', author: 'Robert Frost', accent: '#30D158' },
  { id: 'q04', quote: 'Well done is better than well said.', author: 'Benjamin Franklin', accent: '#5AC8FA' },
  { id: 'q05', quote: 'Hitch your wagon to a star.', author: 'Ralph Waldo Emerson', accent: '#C8860A' },
  { id: 'q06', quote: 'Hope is the thing with feathers.', author: 'Emily Dickinson', accent: '#FF375F' },
  { id: 'q07', quote: 'To strive, to seek, to find, and not to yield.', author: 'Alfred, Lord Tennyson', accent: '#FF453A' },
  { id: 'q08', quote: 'A thing of beauty is a joy for ever.', author: 'John Keats', accent: '#D4AF37' },
  { id: 'q09', quote: 'Simplify, simplify.', author: 'Henry David Thoreau', accent: '#64D2FF' },
  { id: 'q10', quote: 'Nothing great was ever achieved without enthusiasm.', author: 'Ralph Waldo Emerson', accent: '#30D158' },
  { id: 'q11', quote: 'The mind is its own place.', author: 'John Milton', accent: '#BF5AF2' },
  { id: 'q12', quote: 'Knowing is not enough; we must apply.', author: 'Johann Wolfgang von Goethe', accent: '#FF9F0A' },
  { id: 'q13', quote: 'Fortune favours the brave.', author: 'Terence', accent: '#FF6B35' },
  { id: 'q14', quote: 'I think, therefore I am.', author: 'René Descartes', accent: '#EBEBF5' },
  { id: 'q15', quote: 'Be not afraid of greatness.', author: 'William Shakespeare', accent: '#0A84FF' },
  { id: 'q16', quote: 'Whatever is worth doing at all is worth doing well.', author: 'Lord Chesterfield', accent: '#34C759' },
  { id: 'q17', quote: 'Hope springs eternal in the human breast.', author: 'Alexander Pope', accent: '#FF375F' },
  { id: 'q18', quote: 'Energy is Eternal Delight.', author: 'William Blake', accent: '#FFD60A' },
  { id: 'q19', quote: 'I dwell in Possibility.', author: 'Emily Dickinson', accent: '#64D2FF' },
  { id: 'q20', quote: 'The only thing we have to fear is fear itself.', author: 'Franklin D. Roosevelt', accent: '#FF9F0A' },
];

export const DAY_MS = 86_400_000;

/** Whole days since 1970-01-01 UTC, mod 20: the entry changes at midnight UTC. */
export const dayIndex = (epochMs: number) => ((Math.floor(epochMs / DAY_MS) % QUOTES.length) + QUOTES.length) % QUOTES.length;
