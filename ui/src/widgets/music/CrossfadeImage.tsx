// An image that cross-fades to the next: the old one grows and blurs away while the new one
// comes in sharp; the first one is shown without the entry.
import { AnimatePresence, m } from 'motion/react';

const FADE = 0.55;

export function CrossfadeImage({ url, radius }: { url: string; radius: string }) {
  return (
    <AnimatePresence initial={false}>
      <m.img
        key={url}
        src={url}
        alt=""
        draggable={false}
        className="absolute inset-0 h-full w-full object-cover"
        style={{ borderRadius: radius }}
        initial={{ opacity: 0, scale: 0.82, filter: 'blur(18px)' }}
        animate={{ opacity: 1, scale: 1, filter: 'blur(0px)', transition: { duration: FADE, ease: 'easeOut' } }}
        exit={{ opacity: 0, scale: 1.18, filter: 'blur(18px)', transition: { duration: FADE, ease: 'easeIn' } }}
      />
    </AnimatePresence>
  );
}
