// The outside web services the pages call, by their base URLs. The build fixes them: the same
// list makes the core's connect-src. A test build also lets a page on loopback stand in for any
// of them (set under TEST_SERVICES_KEY before the page loads); a release build cannot.
import origins from './services.json';

export type Service = keyof typeof origins;
export type Services = Record<Service, string>;

export const TEST_SERVICES_KEY = 'tirvane-test-services';

const LOOPBACK = /^http:\/\/127\.0\.0\.1:\d{1,5}$/;

/** The production URLs, with loopback stand-ins taken from `stored` in a test build only. */
export function resolveServices(testBuild: boolean, stored: string | null): Services {
  const services: Services = { ...origins };
  if (!testBuild || !stored) return services;
  let overrides: unknown;
  try {
    overrides = JSON.parse(stored);
  } catch {
    return services;
  }
  if (typeof overrides !== 'object' || overrides === null) return services;
  for (const [name, url] of Object.entries(overrides)) {
    if (name in services && typeof url === 'string' && LOOPBACK.test(url)) services[name as Service] = url;
  }
  return services;
}

function storedOverrides(): string | null {
  try {
    return window.localStorage.getItem(TEST_SERVICES_KEY);
  } catch {
    return null;
  }
}

// A bundle built without the project's configuration (a page test's harness) is no test build.
const testBuild = typeof __TIRVANE_TEST_SERVICES__ !== 'undefined' && __TIRVANE_TEST_SERVICES__;

export const SERVICES: Services = resolveServices(testBuild, testBuild ? storedOverrides() : null);
