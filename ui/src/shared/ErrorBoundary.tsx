// Guards a page against render errors: a banner in place of what broke, and the error logged.
import { Component, type ErrorInfo, type ReactNode } from 'react';

import { PageLogger } from './logger';

interface Props {
  children: ReactNode;
  fallback?: ReactNode;
}

/** A render error below it replaces the page with a banner until the page reloads. */
export class ErrorBoundary extends Component<Props, { error: Error | null }> {
  override state = { error: null as Error | null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    const message = error instanceof Error ? error.message : String(error);
    PageLogger.error(`[Render Error] ${message}\n${info.componentStack ?? ''}`);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed',
          top: 0,
          left: 0,
          right: 0,
          zIndex: 2147483647,
          background: 'rgba(255,40,40,0.9)',
          color: '#fff',
          font: '11px monospace',
          padding: '8px 12px',
        }}
      >
        {`⚠ ${error.message}`}
      </div>
    );
  }
}
