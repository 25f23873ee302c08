// The clipboard shelf: what was copied, newest first, to pin, search and copy back.
import { Clipboard, Pin, Search, Trash2, X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useState } from 'react';

import { call } from '../../bridge/commands';
import { ThemeColors, ThemeFonts } from '../../shared/theme';
import { FULL_AT, unpinnedCount, useClipboardStore, type ClipboardItem } from '../../stores/clipboard';
import { ageText, BADGE_COLOURS, contentType, shownItems } from './logic';

const GLOW_MS = 700;
const PURPLE = '#AF52DE';
const RED = '#FF3B30';

function Badge({ label }: { label: keyof typeof BADGE_COLOURS }) {
  const colour = BADGE_COLOURS[label];
  return (
    <span
      data-badge={label}
      className="shrink-0 rounded px-1 font-semibold"
      style={{ fontSize: 8, color: colour, background: `${colour}22`, letterSpacing: '0.04em' }}
    >
      {label}
    </span>
  );
}

function ItemRow({ item, now, glowing, onChoose }: {
  item: ClipboardItem;
  now: number;
  glowing: boolean;
  onChoose(item: ClipboardItem): void;
}) {
  const { togglePin, removeItem } = useClipboardStore.getState();
  const age = <span style={{ fontSize: 9, color: ThemeColors.t2 }}>{ageText(now, item.timestamp)}</span>;
  const glow = glowing ? { boxShadow: '0 0 0 1px #30D158, 0 0 12px rgba(48,209,88,0.45)' } : {};
  if (item.type === 'image') {
    return (
      <div data-item={item.id} className="group relative shrink-0 overflow-hidden rounded-lg"
        style={{ background: ThemeColors.bg2, ...glow }}>
        {item.imageDataUrl ? (
          <>
            <img src={item.imageDataUrl} alt="Copied image" className="block w-full cursor-pointer object-cover"
              style={{ maxHeight: 90 }} onClick={() => onChoose(item)} />
            <button type="button" aria-label="Delete" title="Delete"
              className="absolute right-1 top-1 hidden rounded bg-black/70 p-1 group-hover:block"
              onClick={() => removeItem(item.id)}>
              <Trash2 size={10} color={ThemeColors.t1} />
            </button>
          </>
        ) : (
          <div className="flex items-center gap-2 px-2 py-1.5" style={{ fontSize: 11, color: ThemeColors.t2 }}>
            <span className="flex-1">Image (expired)</span>
            <button type="button" aria-label="Delete" title="Delete" onClick={() => removeItem(item.id)}>
              <Trash2 size={10} color={ThemeColors.t2} />
            </button>
          </div>
        )}
        <div className="flex items-center gap-1.5 px-2 pb-1 pt-0.5">
          <Badge label="Image" />
          {age}
        </div>
      </div>
    );
  }
  const kind = contentType(item.text ?? '');
  return (
    <div data-item={item.id} className="group flex shrink-0 cursor-pointer items-center gap-1.5 rounded-lg px-2 py-1.5"
      style={{ background: ThemeColors.bg2, transition: 'box-shadow 0.2s', ...glow }}
      onClick={() => onChoose(item)}>
      {item.pinned && <Pin size={9} fill={ThemeColors.t1} color={ThemeColors.t1} aria-label="Pinned" />}
      {/* Copied text is shown as text, never as markup. */}
      <span className="min-w-0 flex-1 truncate"
        style={{ fontSize: 11, color: ThemeColors.t0, fontFamily: kind === 'Code' ? ThemeFonts.mono : ThemeFonts.ui }}>
        {item.text}
      </span>
      {kind !== 'Text' && <Badge label={kind} />}
      {age}
      <span className="hidden items-center gap-1 group-hover:flex">
        <button type="button" aria-label={item.pinned ? 'Unpin' : 'Pin'} title={item.pinned ? 'Unpin' : 'Pin'}
          onClick={(e) => {
            e.stopPropagation();
            togglePin(item.id);
          }}>
          <Pin size={10} color={ThemeColors.t1} />
        </button>
        <button type="button" aria-label="Delete" title="Delete"
          onClick={(e) => {
            e.stopPropagation();
            removeItem(item.id);
          }}>
          <Trash2 size={10} color={ThemeColors.t1} />
        </button>
      </span>
    </div>
  );
}

export function Shelf() {
  const history = useClipboardStore((s) => s.history);
  const [query, setQuery] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [glowing, setGlowing] = useState<string | null>(null);

  if (history.length === 0) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-1.5" data-shelf="empty">
        <Clipboard size={20} color={ThemeColors.t2} />
        <div style={{ fontSize: 12, color: ThemeColors.t1 }}>Nothing copied yet</div>
        <div style={{ fontSize: 10, color: ThemeColors.t2 }}>Items appear here as you copy</div>
      </div>
    );
  }

  const full = unpinnedCount(history) >= FULL_AT;
  const items = shownItems(history, query);
  const choose = async (item: ClipboardItem) => {
    if (item.type === 'text') {
      try {
        await call('set_clipboard_text', { text: item.text ?? '' });
      } catch {
        // The shelf keeps the item either way.
      }
    }
    useClipboardStore.getState().promoteItem(item.id);
    setGlowing(item.id);
    setTimeout(() => setGlowing((id) => (id === item.id ? null : id)), GLOW_MS);
  };
  const at = Date.now();

  return (
    <div className="flex h-full flex-col gap-1.5" data-shelf="items">
      <div className="flex items-center gap-2 px-1">
        <span style={{ fontSize: 12, fontWeight: 600, color: ThemeColors.t0 }}>Clipboard</span>
        <span data-count className="flex items-center gap-1 rounded-full px-1.5"
          style={{ fontSize: 9, color: '#fff', background: full ? RED : PURPLE }}>
          {full && <span className="inline-block size-1.5 rounded-full bg-white" style={{ boxShadow: `0 0 6px ${RED}` }} />}
          {history.length}
        </span>
        <span className="flex-1" />
        {unpinnedCount(history) > 0 &&
          (confirming ? (
            <span className="flex items-center gap-1.5" style={{ fontSize: 10, color: ThemeColors.t1 }}>
              Clear all?
              <button type="button" style={{ color: RED }} onClick={() => {
                useClipboardStore.getState().clearAll();
                setConfirming(false);
              }}>Yes</button>
              <button type="button" onClick={() => setConfirming(false)}>No</button>
            </span>
          ) : (
            <button type="button" style={{ fontSize: 10, color: ThemeColors.t1 }} onClick={() => setConfirming(true)}>
              Clear
            </button>
          ))}
      </div>
      {history.length > 3 && (
        <label className="mx-1 flex items-center gap-1.5 rounded-md px-2 py-1" style={{ background: ThemeColors.bg2 }}>
          <Search size={10} color={ThemeColors.t2} />
          <input value={query} onChange={(e) => setQuery(e.target.value)} placeholder="Search clips..."
            className="min-w-0 flex-1 bg-transparent outline-none" style={{ fontSize: 11, color: ThemeColors.t0 }} />
          {query && (
            <button type="button" aria-label="Clear search" onClick={() => setQuery('')}>
              <X size={10} color={ThemeColors.t2} />
            </button>
          )}
        </label>
      )}
      <div className="flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto px-1">
        {items.length === 0 ? (
          <div className="py-4 text-center" style={{ fontSize: 11, color: ThemeColors.t2 }}>No matches</div>
        ) : (
          <AnimatePresence initial={false}>
            {items.map((item) => (
              <m.div key={item.id} layout initial={{ opacity: 0, y: -4 }} animate={{ opacity: 1, y: 0 }}
                exit={{ opacity: 0 }} transition={{ duration: 0.15 }}>
                <ItemRow item={item} now={at} glowing={glowing === item.id} onChoose={(i) => void choose(i)} />
              </m.div>
            ))}
          </AnimatePresence>
        )}
      </div>
    </div>
  );
}
