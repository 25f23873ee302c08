// Every command of the core that the pages call, with its arguments and its result as the core
// answers them: a call site names the command, and the compiler checks the rest.
import { invoke, type Channel, type InvokeArgs } from './core';

export interface AudioInfo {
  /** Master volume of the default playback device, 0 to 1. */
  volume: number;
  muted: boolean;
  output_device: string;
  input_device: string;
}

export interface BatteryInfo {
  percent: number;
  is_charging: boolean;
  is_plugged_in: boolean;
  time_remaining_min: number | null;
  power_source: 'ac' | 'battery' | '';
}

export interface SystemStats {
  cpu_percent: number;
  ram_percent: number;
  ram_used_gb: number;
  ram_total_gb: number;
  /** The core reads no graphics load. */
  gpu_percent: number | null;
  /** Megabits per second since the sampler's previous sample, loopback left out. */
  net_download_mbps: number;
  net_upload_mbps: number;
}

export interface NetworkStatus {
  online: boolean;
  kind: 'wifi' | 'ethernet' | 'cellular' | 'other' | 'none';
  name: string | null;
}

export interface ConnectedDevice {
  /** "laptop" for the computer, else the system's identifier of the device. */
  id: string;
  name: string;
  /** Percent; 0 when not known. */
  battery: number;
  battery_known: boolean;
  device_type: string;
  /** The computer's own; always false for a Bluetooth device. */
  charging: boolean;
  connected: boolean;
}

export interface StockQuote {
  symbol: string;
  price: number | null;
  prev_close: number | null;
  change: number | null;
  change_pct: number | null;
  sparkline: number[];
  /** Unix seconds, one per sparkline point. */
  timestamps: number[];
  market_state: string;
  /** The currency the prices are in ("USD"), when the quote service names one. */
  currency?: string | null;
  /** The listing's exchange ("NasdaqGS"), when the quote service names one. */
  exchange?: string | null;
}

export interface ClipboardImage {
  /** "data:image/png;base64,…", at most 240 pixels wide. */
  dataUrl: string;
  /** 16 hex digits over the unscaled picture: equal pictures, equal hashes. */
  hash: string;
}

export interface FileServerInfo {
  /** "http://{ip}:{port}/?t={token}" */
  url: string;
  /** Base64 of the QR code's SVG document. */
  qr_base64: string;
  port: number;
}

export interface MediaInfo {
  title: string;
  artist: string;
  album: string;
  /** The artwork's bytes in standard base64, or null. */
  album_art_base64: string | null;
  is_playing: boolean;
  position_ms: number;
  duration_ms: number;
  /** The player's lower-cased app id, or "ytmusic", "youtube" or "apple music" for a browser. */
  source_app: string;
  is_shuffled: boolean;
  /** "" in the core's empty record. */
  repeat_mode: 'none' | 'all' | 'one' | '';
}

/** An update the shell's updater found; `rid` names it until it is closed. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
  rawJson: Record<string, unknown>;
}

/** What the updater sends on the channel of a download. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface GcalCalendar {
  id: string;
  name: string;
  /** "#" and six hexadecimal digits; absent when Google gives none. */
  color?: string;
  primary: boolean;
  selected: boolean;
}

/** Optional keys are left out, never null. */
export interface GcalStatus {
  /** The build carries Google OAuth client credentials. */
  configured: boolean;
  signedIn: boolean;
  email?: string;
  needsReauth: boolean;
  calendars: GcalCalendar[];
  /** Milliseconds since the epoch. */
  lastSyncAt?: number;
  eventCount: number;
  lastError?: string;
  notice?: string;
}

/** One cleaned Google event; optional keys are left out, never null. */
export interface GcalEvent {
  id: string;
  calendarId: string;
  title: string;
  /** Google's date-time text, or its date for an all-day event. */
  start: string;
  end: string;
  allDay: boolean;
  location?: string;
  organizer?: string;
  rsvp?: 'accepted' | 'declined' | 'tentative' | 'needsAction';
  attendeeCount?: number;
  meetUrl?: string;
  calendarColor?: string;
}

export interface GcalSyncResult {
  events: GcalEvent[];
  failedCalendarIds: string[];
  /** Milliseconds since the epoch. */
  syncedAt: number;
  calendars: GcalCalendar[];
  error?: string;
}

/** The result of one sync pass, also the payload of "gcal-synced". */
export interface GcalSyncOutcome {
  ok: boolean;
  needsReauth: boolean;
  error?: string;
  result?: GcalSyncResult;
}

/** GitHub's answer as it came: its status and its JSON body (null when it was not JSON). */
export interface GithubAnswer {
  status: number;
  body: unknown;
}

interface Spec<A, R> {
  args: A;
  result: R;
}
/** `A` is void for a command without arguments. The value is empty: only its type is read. */
const command = <A, R>() => ({}) as Spec<A, R>;

type Enabled = { enabled: boolean };

export const COMMANDS = {
  // The lintel window
  quit_app: command<void, null>(),
  hide_window: command<void, null>(),
  resize_window: command<{ width: number; height: number }, null>(),
  set_window_position: command<{ position: string }, null>(),
  start_dragging: command<void, null>(),
  set_hit_rect: command<{ x: number; y: number; w: number; h: number }, null>(),
  fullscreen_app_active: command<void, boolean>(),
  set_fullscreen_hide_enabled: command<Enabled, null>(),
  set_hotkey_enabled: command<Enabled, null>(),
  set_usage_meter_hotkey_enabled: command<Enabled, null>(),
  // The settings window
  open_control_center: command<void, null>(),
  control_center_ready: command<void, null>(),
  close_control_center: command<void, null>(),
  // The tray's update item and launch at login
  set_update_tray: command<{ version: string | null }, null>(),
  autostart_is_enabled: command<void, boolean>(),
  autostart_set: command<Enabled, null>(),
  // Sound, light, power and load
  get_audio_info: command<void, AudioInfo>(),
  set_volume: command<{ level: number }, null>(),
  get_brightness: command<void, number>(),
  set_brightness: command<{ level: number }, null>(),
  get_battery_info: command<void, BatteryInfo>(),
  get_system_stats: command<void, SystemStats>(),
  get_network_status: command<void, NetworkStatus>(),
  get_os_tag: command<void, string>(),
  install_kind: command<void, 'store' | 'direct'>(),
  /** The computer first, then the connected Bluetooth devices. */
  get_connected_devices: command<void, ConnectedDevice[]>(),
  // The media session
  get_media_info: command<void, MediaInfo>(),
  media_play_pause: command<void, null>(),
  media_next: command<void, null>(),
  media_prev: command<void, null>(),
  media_seek: command<{ positionMs: number }, null>(),
  media_toggle_shuffle: command<{ active: boolean }, null>(),
  media_set_repeat: command<{ mode: string }, null>(),
  // Web lookups of the widgets
  fetch_stock_quote: command<{ symbol: string; range: string }, StockQuote | null>(),
  fetch_artist_pic: command<{ artist: string }, string | null>(),
  // Desktop notifications: the mirror of other programs' notifications, and our own
  request_notification_access: command<void, boolean>(),
  start_notification_listener: command<void, null>(),
  show_notification: command<{ title: string; body: string }, null>(),
  open_notification_source: command<{ aumid: string; webSite?: string | null }, null>(),
  fire_test_notification: command<{ kind: string }, null>(),
  get_app_icon: command<{ aumid: string }, string | null>(),
  // The clipboard and the delayed paste
  get_clipboard_sequence: command<void, number>(),
  get_clipboard_text: command<void, string>(),
  get_clipboard_image: command<void, ClipboardImage>(),
  set_clipboard_text: command<{ text: string; secret?: boolean }, null>(),
  paste_after_delay: command<{ delayMs: number; scheme?: string }, null>(),
  // The file share of dropped files
  start_file_server: command<{ paths: string[] }, FileServerInfo>(),
  stop_file_server: command<void, null>(),
  // Calendars
  fetch_ical: command<{ url: string }, string>(),
  gcal_status: command<void, GcalStatus>(),
  gcal_open_meeting: command<{ url: string }, null>(),
  gcal_sign_in: command<void, GcalStatus>(),
  gcal_cancel_sign_in: command<void, null>(),
  gcal_sign_out: command<void, GcalStatus>(),
  gcal_sync: command<void, GcalSyncOutcome>(),
  gcal_set_fast_poll: command<{ fast: boolean }, null>(),
  gcal_last_result: command<void, GcalSyncResult | null>(),
  gcal_set_calendar_selected: command<{ id: string; selected: boolean }, GcalStatus>(),
  // A feed's secret address, sealed for this user
  protect_ical_url: command<{ url: string }, string>(),
  unprotect_ical_url: command<{ blob: string }, string>(),
  // The GitHub token, sealed for this user
  protect_github_token: command<{ token: string }, string>(),
  unprotect_github_token: command<{ blob: string }, string>(),
  // GitHub's device sign-in, whose endpoints send no CORS headers: the core posts for the page
  github_sign_in_available: command<void, boolean>(),
  github_device_code: command<void, GithubAnswer>(),
  github_device_token: command<{ deviceCode: string }, GithubAnswer>(),
  // Claude Code's settings
  set_claude_hooks: command<Enabled, null>(),
  set_claude_statusline: command<Enabled, null>(),
  get_claude_config_dir: command<void, string | null>(),
  // The shell's own plugins
  'plugin:app|version': command<void, string>(),
  'plugin:opener|open_url': command<{ url: string }, null>(),
  'plugin:log|log': command<{ level: number; message: string; location?: string }, null>(),
  'plugin:window|set_drawn_area': command<{ x: number; y: number; w: number; h: number; radius: number }, null>(),
  'plugin:updater|check': command<void, UpdateMetadata | null>(),
  'plugin:updater|download_and_install': command<{ rid: number; onEvent: Channel<DownloadEvent> }, null>(),
  'plugin:resources|close': command<{ rid: number }, null>(),
  'plugin:window|start_dragging': command<void, null>(),
};

export type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'] extends void
  ? []
  : [args: Commands[K]['args']];
export type ResultOf<K extends CommandName> = Commands[K]['result'];

/** Resolves with the command's result; rejects with the core's error text (a string). */
export function call<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): Promise<ResultOf<K>> {
  return invoke<ResultOf<K>>(cmd, args[0] as InvokeArgs | undefined);
}

/** The shape of `call`, for code that takes it as a parameter so that tests can answer. */
export type Call = typeof call;
