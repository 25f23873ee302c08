// Imported first by the lintel page, so that the mark sees web storage before any store writes.
import { markFreshInstall } from './persisted';

markFreshInstall();
