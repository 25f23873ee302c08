// The banner's size for each item, which the lintel's collapsed shape takes on.
import type { Size } from '../lintel/geometry';
import type { AlertItem } from './types';

// Code points, as the dedupe key counts them.
const length = (text: string) => Array.from(text).length;

export function bannerSize(item: AlertItem, bannerExpanded: boolean): Size {
  switch (item.type) {
    case 'alert':
      return item.actions && item.actions.length > 0 ? { w: 310, h: 108 } : { w: 300, h: 82 };
    case 'message': {
      if (bannerExpanded) return { w: 340, h: 128 };
      const n = length(item.body);
      return { w: 340, h: n < 45 ? 102 : n < 100 ? 115 : 128 };
    }
    case 'call':
      return { w: 330, h: 88 };
    case 'meeting':
      return { w: 350, h: 100 };
    case 'system':
      return { w: 310, h: 66 };
    case 'calendar':
      return { w: 340, h: 82 };
  }
}
