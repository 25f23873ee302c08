// Set around a widget that the settings window shows as a preview: widgets with outside effects
// (polls, event listeners, the camera) hold them back inside it.
import { createContext, useContext } from 'react';

export const WidgetPreviewContext = createContext(false);

export const useIsPreview = () => useContext(WidgetPreviewContext);
