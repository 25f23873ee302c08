// What the file drop shows of a file and of the device that connected.
export type FileKind = 'image' | 'video' | 'audio' | 'document' | 'archive' | 'code' | 'other';

const KINDS: [FileKind, string[], string][] = [
  ['image', ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg', 'heic', 'avif'], '#FF9F0A'],
  ['video', ['mp4', 'mov', 'avi', 'mkv', 'webm'], '#BF5AF2'],
  ['audio', ['mp3', 'wav', 'flac', 'aac', 'ogg', 'm4a'], '#30D158'],
  ['document', ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx'], '#FF6B6B'],
  ['archive', ['zip', 'rar', '7z', 'tar', 'gz'], '#FF9500'],
  ['code', ['js', 'ts', 'tsx', 'jsx', 'py', 'rs', 'go', 'cpp', 'c', 'java', 'swift', 'kt'], '#64D2FF'],
];
const OTHER_COLOUR = '#0A84FF';

/** The text after the last ".", lower-cased; empty without one. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function fileKind(name: string): { kind: FileKind; colour: string } {
  const ext = extensionOf(name);
  for (const [kind, exts, colour] of KINDS) {
    if (exts.includes(ext)) return { kind, colour };
  }
  return { kind: 'other', colour: OTHER_COLOUR };
}

export type FileIcon = 'pdf' | 'video' | 'audio' | 'archive' | 'code' | 'document' | { label: string };

const ICON_SETS: [Exclude<FileIcon, { label: string }>, string[]][] = [
  ['pdf', ['pdf']],
  ['video', ['mp4', 'mov', 'avi', 'mkv', 'webm', 'm4v']],
  ['audio', ['mp3', 'wav', 'flac', 'aac', 'ogg', 'm4a', 'opus']],
  ['archive', ['zip', 'rar', '7z', 'tar', 'gz', 'bz2']],
  ['code', ['js', 'ts', 'tsx', 'jsx', 'py', 'rs', 'go', 'cpp', 'c', 'java', 'swift', 'kt', 'h', 'rb',
    'php', 'cs', 'html', 'css', 'json', 'yaml', 'yml', 'toml', 'sh']],
  ['document', ['doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'csv', 'md']],
];

export function fileIcon(name: string): FileIcon {
  const ext = extensionOf(name);
  for (const [icon, exts] of ICON_SETS) {
    if (exts.includes(ext)) return icon;
  }
  const label = name.includes('.') ? name.slice(name.lastIndexOf('.') + 1) : name;
  return { label: label.toUpperCase().slice(0, 4) };
}

const THUMBNAILED = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'avif', 'heic'];
export const hasThumbnail = (name: string) => THUMBNAILED.includes(extensionOf(name));
/** The shell's asset scheme serves dropped pictures, and nothing else. */
export const thumbnailUrl = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

export function deviceLabel(agent: string): string {
  if (agent.includes('iPhone')) return 'iPhone';
  if (agent.includes('iPad')) return 'iPad';
  if (agent.includes('Android')) return agent.includes('Chrome') ? 'Chrome on Android' : 'Android device';
  if (agent.includes('Macintosh')) return 'Mac';
  if (agent.includes('Windows')) return 'Windows PC';
  return 'Device';
}

export const files = (n: number) => `${n} file${n === 1 ? '' : 's'}`;
