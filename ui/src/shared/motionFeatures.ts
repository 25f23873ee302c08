// Motion's animations, gestures and layout animations, apart from its components, which draw
// without them.
import { domMax } from 'motion/react';

export default domMax;
