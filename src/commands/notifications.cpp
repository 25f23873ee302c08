/*
 * Turns the desktop notifications of other programs into payloads for the interface and emits each
 * new one. install_notification_listener marks the ids already listed as seen, then lets store
 * events, or a timed poll when subscribing fails, run poll_toast_notifications. That drops seen
 * ids, classifies the rest by substring tests on lower-cased names and texts, and adds a picture
 * to messages. Seeding and polling share the set of seen ids under the state's mutex. A payload's
 * aumid and web_site have the form open_notification_source takes, and test payloads bypass the
 * store and the set.
 */
#include "commands/notifications.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <span>

#include "log/log.h"
#include "util/base64.h"
#include "shell/thread.h"
#include "util/unicode.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kListenerTarget = "tirvane_lib::commands::notifications_listener";
constexpr std::string_view kHandlerTarget =
    "tirvane_lib::commands::notifications_listener::linux_impl";

using Words = std::span<const std::string_view>;

// Each entry is both the text searched for and the app_id given on a match. Entries must be lower
// case, as the searched text is lowered first, and the earliest entry in this order wins.
constexpr std::string_view kAppKeys[] = {"whatsapp", "telegram",  "discord", "slack",
                                         "signal",   "messenger", "teams",   "viber",
                                         "line",     "wechat",    "zoom",    "twitter"};
// Narrower than kPhoneLinkKinds: a name that matches only there, such as "dell mobile", gets a
// call or message kind but not the id "phonelink".
constexpr std::string_view kPhoneLinkIds[] = {"phone link", "your phone", "intel unison"};
constexpr std::string_view kPhoneLinkKinds[] = {"phone link", "your phone", "link to windows",
                                                "intel unison", "dell mobile"};
// The bare "calling" counts in a title only. A body such as "calling you later" is ordinary text,
// so kBodyCallWords asks for a longer phrase.
constexpr std::string_view kTitleCallWords[] = {"incoming call", "calling", "is calling"};
constexpr std::string_view kBodyCallWords[] = {"incoming call", "is calling"};
constexpr std::string_view kMeetingApps[] = {"teams", "zoom", "webex", "meet"};
// "invit" is a stem, so that invite, invitation and inviting all match.
constexpr std::string_view kMeetingWords[] = {"meeting", "invit", "join", "starts at", "starting"};
// Neither "teams" nor "zoom" is listed, so those names by themselves do not make a message;
// classify_toast tests them against kMeetingApps first.
constexpr std::string_view kMessagingKeys[] = {
    "whatsapp", "telegram", "discord",  "slack",   "signal", "messenger", "viber", "line",
    "wechat",   "skype",    "imessage", "twitter", "xcorp",  "message",   "chat"};
// "chromium" besides the others: the name Debian's build of Chrome sends.
constexpr std::string_view kBrowsers[] = {"edge",  "chrome", "chromium", "firefox",
                                          "brave", "opera",  "vivaldi"};

// The result follows the order of `words`, not the position in the text, and is a view into the
// word table. The comparison is case-sensitive, so callers pass lowered text.
std::optional<std::string_view> first_in(std::string_view text, Words words) {
  for (auto word : words)
    if (text.find(word) != std::string_view::npos) return word;
  return std::nullopt;
}
bool contains_any(std::string_view text, Words words) { return first_in(text, words).has_value(); }

// Slash, colon and dot are left out because they belong inside an address; splitting on them would
// break up the word host_of has to read.
bool is_separator(UChar32 c) {
  return util::is_white_space(static_cast<char32_t>(c)) ||
         std::u32string_view(U"\"'(),;<>|").find(static_cast<char32_t>(c)) !=
             std::u32string_view::npos;
}
bool is_alphanumeric(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// The host a word names, by the steps a notification's text needs.
std::optional<std::string> host_of(std::string_view word) {
  // Trim what is neither alphabetic nor numeric at both ends.
  std::int32_t begin = 0, end = static_cast<std::int32_t>(word.size());
  // ICU's U8_NEXT moves `next` past a whole character and gives a negative value for ill-formed
  // bytes, which are trimmed like punctuation. `begin` moves only after a rejected character, so
  // it stops on the first one to keep.
  while (begin < end) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(word.data(), next, end, c);
    if (c >= 0 && is_alphanumeric(c)) break;
    begin = next;
  }
  // The same from the other end: "a.b." loses its last dot. A word of punctuation alone ends up
  // empty and fails the dot test below.
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(word.data(), begin, prev, c);
    if (c >= 0 && is_alphanumeric(c)) break;
    end = prev;
  }
  std::string_view host = word.substr(begin, end - begin);
  for (std::string_view scheme : {"https://", "http://"}) {
    if (host.starts_with(scheme)) {
      host.remove_prefix(scheme.size());
      break;
    }
  }
  host = host.substr(0, host.find_first_of("/?#"));
  host = host.substr(0, host.find(':'));
  // A host needs a dot, which turns away plain words. "a.b:1/x" has become "a.b" by now and
  // passes, while "now" gives none.
  if (host.find('.') == std::string_view::npos) return std::nullopt;
  std::string out;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
    if (!ok) return std::nullopt;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Expects the lower-case form host_of returns. The pointer goes into the static table and stays
// valid for the rest of the process.
const KnownSite* site_of_host(std::string_view host) {
  for (const auto& site : known_sites()) {
    if (host == site.domain) return &site;
    // The character before the suffix must be a dot. For a site "b.c" the host "a.b.c" is a
    // subdomain and matches, while "ab.c" merely ends in the same letters and does not. The size
    // test keeps the index from going below zero.
    if (host.size() > site.domain.size() && host.ends_with(site.domain) &&
        host[host.size() - site.domain.size() - 1] == '.')
      return &site;
  }
  return nullptr;
}

// The space between the parts stops a keyword from matching across the seam, half in one string
// and half in the other.
std::string joined(std::string_view a, std::string_view b) {
  return util::lower_utf8(std::string(a) + " " + std::string(b));
}

}  // namespace

void to_json(Json& json, const NotificationPayload& p) {
  // An absent value still gets its key in the object, with an empty Json value, so a reader finds
  // the same set of keys in each payload.
  const auto optional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
  json = Json{{"id", p.id},
              {"app_id", p.app_id},
              {"app_name", p.app_name},
              {"aumid", p.aumid},
              {"title", p.title},
              {"body", p.body},
              {"subtitle", p.subtitle},
              {"notif_kind", p.notif_kind},
              {"avatar_base64", optional(p.avatar_base64)},
              {"web_site", optional(p.web_site)}};
}

// `domain` is what site_of_host matches and what a payload carries as web_site;
// open_notification_source looks it up again by exact equality. Renaming a domain therefore
// affects both directions. The views refer to string literals, so copies of them stay valid.
const std::vector<KnownSite>& known_sites() {
  static const std::vector<KnownSite> sites{
      {"web.whatsapp.com", "whatsapp", "WhatsApp", "https://web.whatsapp.com/", {"whatsapp"}},
      {"x.com", "twitter", "X", "https://x.com/notifications", {"/ x", "/ twitter"}},
      {"twitter.com", "twitter", "X", "https://x.com/notifications", {"/ x", "/ twitter"}},
      {"web.telegram.org", "telegram", "Telegram", "https://web.telegram.org/", {"telegram"}},
      {"teams.microsoft.com",
       "teams",
       "Microsoft Teams",
       "https://teams.microsoft.com/",
       {"microsoft teams"}},
      {"teams.live.com",
       "teams",
       "Microsoft Teams",
       "https://teams.live.com/",
       {"microsoft teams"}},
      {"discord.com", "discord", "Discord", "https://discord.com/app", {"discord"}},
      {"slack.com", "slack", "Slack", "https://app.slack.com/", {"slack"}},
      {"messenger.com", "messenger", "Messenger", "https://www.messenger.com/", {"messenger"}},
  };
  return sites;
}

bool is_phone_link_app(std::string_view app_name) {
  return contains_any(util::lower_utf8(app_name), kPhoneLinkKinds);
}

bool is_messaging_app(std::string_view app_id, std::string_view app_name) {
  return contains_any(joined(app_id, app_name), kMessagingKeys);
}

// Splits the text at separators and gives each word to host_of, stopping at the first that yields
// a host. In "New, a.b c.d" the word "New" has no dot, the empty word after the comma is skipped,
// and "a.b" is returned.
std::optional<std::string> first_host(std::string_view text) {
  std::int32_t i = 0, word = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  const auto try_word = [&](std::int32_t end) -> std::optional<std::string> {
    if (end <= word) return std::nullopt;
    return host_of(text.substr(word, end - word));
  };
  while (i < length) {
    // `at` is where this character starts and `i` will be where it ends: a word ends at the one
    // and the next begins at the other, which also holds for separators of several bytes.
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c >= 0 && is_separator(c)) {
      if (auto host = try_word(at)) return host;
      word = i;
    }
  }
  // The last word has no separator after it, so it is tried here.
  return try_word(length);
}

// Picks app_id first, since the kind tests search it together with the program's name, and applies
// a browser's site last, since that overrides both id and kind.
std::optional<NotificationPayload> classify_toast(const platform::ToastRecord& toast) {
  if (toast.title.empty() && toast.body.empty()) return std::nullopt;
  NotificationPayload p;
  p.id = std::to_string(toast.id);
  p.aumid = toast.aumid;
  p.title = toast.title;
  p.body = toast.body;
  p.subtitle = toast.subtitle;
  const std::string a = util::lower_utf8(toast.aumid);
  const std::string n = util::lower_utf8(toast.app_name);

  // The name and the aumid are both searched for each key before the next key is tried, so list
  // order outranks which of the two matched. With no match in any branch the lowered aumid itself
  // becomes the id.
  if (auto key = std::ranges::find_if(
          kAppKeys, [&](auto k) { return a.find(k) != a.npos || n.find(k) != n.npos; });
      key != std::end(kAppKeys))
    p.app_id = *key;
  else if (a.find("xcorp") != a.npos)
    p.app_id = "twitter";
  else if (contains_any(n, kPhoneLinkIds))
    p.app_id = "phonelink";
  else
    p.app_id = a;

  const std::string key_and_name = joined(p.app_id, toast.app_name);
  // The branches run from specific to general and the first match decides. A meeting program needs
  // a meeting word as well, and a messaging program with "calendar" in its name stays a message.
  if (is_phone_link_app(toast.app_name)) {
    const bool call = contains_any(util::lower_utf8(toast.title), kTitleCallWords) ||
                      contains_any(util::lower_utf8(toast.body), kBodyCallWords);
    p.notif_kind = call ? "call" : "message";
  } else if (contains_any(key_and_name, kMeetingApps) &&
             contains_any(util::lower_utf8(toast.title + " " + toast.body + " " + toast.subtitle),
                          kMeetingWords)) {
    p.notif_kind = "meeting";
  } else if (n.find("calendar") != n.npos && !is_messaging_app(p.app_id, toast.app_name)) {
    p.notif_kind = "calendar";
  } else {
    p.notif_kind = is_messaging_app(p.app_id, toast.app_name) ? "message" : "system";
  }
  p.app_name = toast.app_name.empty() ? "Unknown" : toast.app_name;

  // Only the browser's own attribution names the origin: the title and body are the page's
  // words, and a page must not pass itself off as a messaging site.
  if (contains_any(key_and_name, kBrowsers)) {
    if (auto host = first_host(toast.subtitle)) {
      if (const KnownSite* site = site_of_host(*host)) {
        p.app_id = site->app_id;
        p.app_name = site->app_name;
        // The table's domain is stored rather than the host found, so a subdomain still passes the
        // exact comparison in open_notification_source.
        p.web_site = std::string(site->domain);
        p.notif_kind = "message";
      }
    }
  }
  return p;
}

// Returns whether to log and records the text and time only when it does. Suppressed repeats do
// not extend the minute: a failure every half second is logged at 0 s and again at 60 s. A
// different text is logged at once and starts its own minute.
bool RepeatedFailureLog::should_log(const std::string& text,
                                    std::chrono::steady_clock::time_point now) {
  if (logged_at_ && text == last_ && now - *logged_at_ < std::chrono::minutes(1)) return false;
  last_ = text;
  logged_at_ = now;
  return true;
}

// 128 x 32 gives the factor min(0.5, 2) = 0.5 and so 64 x 16. For 1000 x 4 the factor is 0.064 and
// the height rounds to 0, which the minimum lifts to 1. Both sides must be above zero, as
// resolve_app_logo ensures.
std::pair<std::uint32_t, std::uint32_t> avatar_size(std::uint32_t width, std::uint32_t height) {
  const double factor = std::min(64.0 / width, 64.0 / height);
  const auto side = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * factor)));
  };
  return {side(width), side(height)};
}

std::optional<util::RgbaImage> rgba_from_pixels(const platform::ToastPixels& p) {
  // Sizes are checked for sign before the casts to unsigned below, where a negative one would turn
  // into a huge value; `h - 1` also relies on a height of at least 1.
  if (p.width <= 0 || p.height <= 0 || p.bits_per_sample != 8 ||
      p.channels != (p.has_alpha ? 4 : 3))
    return std::nullopt;
  const auto w = static_cast<std::uint64_t>(p.width), h = static_cast<std::uint64_t>(p.height);
  const auto row = w * static_cast<std::uint64_t>(p.channels);
  // The last row need not carry padding. For 2 x 2 RGB with a stride of 8, a row is 6 bytes and 8
  // + 6 = 14 bytes are enough, not 16.
  if (w * h > kAvatarPixelCap || p.rowstride < 0 || static_cast<std::uint64_t>(p.rowstride) < row ||
      p.data.size() < static_cast<std::uint64_t>(p.rowstride) * (h - 1) + row)
    return std::nullopt;
  util::RgbaImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  image.pixels.reserve(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y) {
    // Rows start a stride apart, not a row's width apart, so padding bytes are stepped over.
    // Pixels without alpha become opaque.
    const auto* line = reinterpret_cast<const std::uint8_t*>(p.data.data()) + y * p.rowstride;
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::uint8_t* px = line + x * p.channels;
      image.pixels.insert(image.pixels.end(), {px[0], px[1], px[2], p.has_alpha ? px[3] : std::uint8_t(255)});
    }
  }
  return image;
}

std::optional<std::string> resolve_app_logo(platform::ToastStore& store,
                                            const platform::ToastRecord& toast) {
  std::optional<util::RgbaImage> image;
  // Pixels sent with the notification take precedence. If they are rejected the result is none;
  // the file path is not tried after them.
  if (toast.image_data)
    image = rgba_from_pixels(*toast.image_data);
  else if (!toast.image_path.empty())
    image = store.read_picture(toast.image_path);
  // Repeats the pixel cap because a picture read from a file has not been through
  // rgba_from_pixels. Zero sides must be turned away before avatar_size divides by them.
  if (!image || image->width == 0 || image->height == 0 || !util::dimensions_fit(*image) ||
      std::uint64_t(image->width) * image->height > kAvatarPixelCap)
    return std::nullopt;
  const auto [w, h] = avatar_size(image->width, image->height);
  auto png = util::encode_png(util::resize_triangle(*image, w, h));
  if (!png) return std::nullopt;
  return util::to_base64(*png);
}

Result<std::vector<NotificationPayload>> poll_toast_notifications(
    platform::ToastStore& store, std::unordered_set<std::uint32_t>& seen) {
  // A failed listing returns before `seen` is touched, so the next poll can still report what this
  // one missed.
  auto toasts = store.list();
  if (!toasts) return fail(toasts.error());
  std::vector<NotificationPayload> out;
  for (const auto& toast : *toasts) {
    // The id is recorded before classification, so a notification without title and body is
    // skipped for good and not examined at each poll.
    if (!seen.insert(toast.id).second) continue;
    auto payload = classify_toast(toast);
    if (!payload) continue;
    // Only messages get a picture, which spares the other kinds the reading, scaling and encoding.
    // A picture that fails leaves the field empty and the payload is still sent.
    if (payload->notif_kind == "message") payload->avatar_base64 = resolve_app_logo(store, toast);
    out.push_back(std::move(*payload));
  }
  return out;
}

void emit_notification(shell::App& app, const NotificationPayload& payload) {
  app.emit("notification-incoming", Json(payload));
}

// The callbacks keep references to `store` and `state`, so both must outlive the subscription and
// the poller; the app handle is copied.
void install_notification_listener(const shell::AppHandle& app, platform::ToastStore& store,
                                   NotificationListenerState& state,
                                   std::chrono::milliseconds poll_interval) {
  {
    // Held for this block only: poll_and_emit takes the same mutex, which is not recursive, so it
    // must be free before subscribing.
    std::lock_guard lock(state.mutex);
    if (auto toasts = store.list())
      for (const auto& toast : *toasts) state.seen.insert(toast.id);
    logging::info(kListenerTarget, "Notification listener: seeded {} existing notification IDs",
                  state.seen.size());
  }
  // Emits everything new, under the lock, so that no id is emitted twice.
  const auto poll_and_emit = [app, &store, &state](std::string_view failure_target,
                                                   std::string_view failure_prefix,
                                                   RepeatedFailureLog* repeats) {
    std::lock_guard lock(state.mutex);
    auto payloads = poll_toast_notifications(store, state.seen);
    if (!payloads) {
      if (!repeats || repeats->should_log(payloads.error(), std::chrono::steady_clock::now()))
        logging::warn(failure_target, "{}{}", failure_prefix, payloads.error());
      return;
    }
    for (const auto& payload : *payloads) emit_notification(*app, payload);
  };
  // The change serves as a signal only: the handler lists everything and lets the seen ids sort
  // out what is new. One run may pick up several additions, and the later events then find
  // nothing. Without a RepeatedFailureLog each failure here is logged.
  auto subscribed = store.subscribe([poll_and_emit](platform::ToastChange change) {
    if (change != platform::ToastChange::Added) return;
    poll_and_emit(kHandlerTarget, "Notification poll in event handler: ", nullptr);
  });
  if (subscribed) {
    logging::info(kListenerTarget, "Notification listener: event-driven mode active");
    return;
  }
  logging::warn(kListenerTarget, "Event listener failed ({}), falling back to polling",
                subscribed.error());
  state.poller = std::jthread([poll_and_emit, poll_interval](std::stop_token stop) {
    RepeatedFailureLog repeats;
    std::mutex sleep_mutex;
    std::condition_variable_any wake;
    for (;;) {
      std::unique_lock sleep(sleep_mutex);
      // The predicate never holds, so this waits out the interval, and a stop request ends it
      // early. The call returns false either way, which is why the token is asked separately. The
      // condition variable needs a lock, but no other thread uses this one.
      if (wake.wait_for(sleep, stop, poll_interval, [] { return false; }) || stop.stop_requested())
        return;
      poll_and_emit(kListenerTarget, "Notification poll error: ", &repeats);
    }
  });
}

void start_notification_listener(const shell::AppHandle& app) {
  static std::once_flag once;
  // Callers that arrive during the first installation wait for it to finish. If it throws, the
  // flag stays unset and the next call tries again with the same state object.
  std::call_once(once, [&] {
    // Lives as long as the process, as the subscription and the poller do.
    static auto* state = new NotificationListenerState();
    install_notification_listener(app, platform::session_toast_store(), *state);
  });
}

bool request_notification_access(platform::ToastStore& store) { return store.can_read(); }

Result<void> show_notification(platform::Notifier& notifier, const std::string& title,
                               const std::string& body) {
  return notifier.show(title, body);
}

// Returns the reason for refusal, or none when the id is acceptable. A backslash may stand inside
// an id but not at its start, and "/" fails in the character loop.
std::optional<std::string> validate_aumid(std::string_view aumid) {
  if (aumid.empty()) return "empty aumid";
  if (aumid.size() > 512) return "aumid too long";
  if (aumid.find("..") != aumid.npos || aumid.starts_with('\\') || aumid.find(':') != aumid.npos)
    return "invalid aumid";
  constexpr std::string_view kAllowed = " !&()+,-.\\_{}";
  // Bytes are read as unsigned and compared with ASCII ranges, so any UTF-8 character beyond ASCII
  // is refused.
  for (unsigned char c : aumid) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    kAllowed.find(static_cast<char>(c)) != kAllowed.npos;
    if (!ok) return "invalid characters in aumid";
  }
  return std::nullopt;
}

Result<void> open_notification_source(platform::AppLauncher& launcher,
                                      platform::BrowserWindowRaiser& browsers,
                                      shell::UrlOpener& opener, const std::string& aumid,
                                      const std::optional<std::string>& web_site) {
  // A given site decides alone: the aumid is ignored, and an unknown site is an error rather than
  // a reason to try the app. The caller's text only selects a table row, and the page opened is
  // that row's url.
  if (web_site) {
    const auto& sites = known_sites();
    const auto site =
        std::ranges::find_if(sites, [&](const KnownSite& s) { return s.domain == *web_site; });
    if (site == sites.end()) return fail("Unknown website.");
    if (browsers.raise_browser_window(site->title_keywords)) return {};
    if (!opener.open(site->url)) return fail("Couldn't open the website.");
    return {};
  }
  if (auto invalid = validate_aumid(aumid)) return fail(*invalid);
  if (!launcher.launch(aumid)) return fail("Couldn't open the app.");
  return {};
}

// Ids are fixed and an unknown kind gets the general system sample at the end. These payloads
// never enter the seen set, so the same sample can be fired repeatedly.
NotificationPayload test_notification(std::string_view kind) {
  const auto row = [](std::string id, std::string app_id, std::string app_name, std::string aumid,
                      std::string title, std::string body, std::string subtitle,
                      std::string notif_kind) {
    return NotificationPayload{std::move(id),       std::move(app_id),     std::move(app_name),
                               std::move(aumid),    std::move(title),      std::move(body),
                               std::move(subtitle), std::move(notif_kind), std::nullopt,
                               std::nullopt};
  };
  if (kind == "call")
    return row("test-call-1", "phonelink", "Phone Link", "Microsoft.YourPhone_8wekyb3d8bbwe!App",
               "Incoming call", "Sarah Miller", "", "call");
  if (kind == "system")
    return row("test-sys-1", "edge", "Microsoft Edge", "MSEdge", "Download complete",
               "tirvane-v2.1.0-setup.exe", "", "system");
  if (kind == "meeting")
    return row("test-meet-1", "teams", "Microsoft Teams", "MSTeams_8wekyb3d8bbwe!MSTeams",
               "Q3 Product Review", "Starts at 3:00 PM", "David Park", "meeting");
  if (kind == "message")
    return row("test-msg-1", "whatsapp", "WhatsApp", "5319275A.WhatsAppDesktop_cv1g1gvanyjgm!App",
               "Emma Johnson", "Hey! Are you free this evening? Wanted to grab coffee \u2615", "",
               "message");
  if (kind == "calendar")
    return row("test-cal-1", "calendar", "Calendar",
               "microsoft.windowscommunicationsapps_8wekyb3d8bbwe!microsoft.windowslive.calendar",
               "Design Review", "Tomorrow at 2:30 PM", "", "calendar");
  return row("test-sys-2", "windows", "Windows", "Microsoft.Windows.Explorer", "Test notification",
             "", "", "system");
}

void fire_test_notification(shell::App& app, std::string_view kind) {
  emit_notification(app, test_notification(kind));
}

}  // namespace tirvane_lib::commands
