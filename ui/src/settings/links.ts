// Where the About pane and the rating prompt send the user; fixed in the build.
export const WEBSITE = 'https://tirvane.app';
export const RELEASE_REPOSITORY = 'https://github.com/tirvane/tirvane';
export const SUPPORT_EMAIL = 'support@tirvane.app';
export const STORE_PRODUCT_ID = '9PTIRVANE001';
export const STORE_REVIEW_URL = `ms-windows-store://review/?ProductId=${STORE_PRODUCT_ID}`;

const FIT = /^[A-Za-z0-9.+-]+$/;
const fits = (value: string | undefined, max: number) => {
  const v = value?.trim() ?? '';
  return v.length >= 1 && v.length <= max && FIT.test(v) ? v : null;
};

/** The feedback page, told the version and system only when they are plain short texts. */
export function feedbackUrl(version?: string, osTag?: string): string {
  const query: string[] = [];
  const v = fits(version, 20);
  const os = fits(osTag, 40);
  if (v) query.push(`v=${v}`);
  if (os) query.push(`os=${os}`);
  return `${WEBSITE}/feedback${query.length ? `?${query.join('&')}` : ''}`;
}
