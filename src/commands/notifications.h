#pragma once
// The mirror of other programs' desktop notifications: reading and classifying them, the
// listener that emits each new one as "notification-incoming", our own notifications, and the
// made-up samples of each kind.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <unordered_set>
#include <vector>

#include "platform/notifications.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/opener.h"
#include "util/image.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct NotificationPayload {
  std::string id, app_id, app_name, aumid, title, body, subtitle, notif_kind;
  std::optional<std::string> avatar_base64, web_site;
  friend bool operator==(const NotificationPayload&, const NotificationPayload&) = default;
};
void to_json(Json& json, const NotificationPayload& payload);

struct KnownSite {
  std::string_view domain, app_id, app_name, url;
  std::vector<std::string_view> title_keywords;
};
const std::vector<KnownSite>& known_sites();

bool is_phone_link_app(std::string_view app_name);
bool is_messaging_app(std::string_view app_id, std::string_view app_name);
// The first host of `text` in the form a notification writes it ("(https://a.b:1/x?y)," gives
// "a.b"); none when no word is one.
std::optional<std::string> first_host(std::string_view text);
// The payload of a notification, or none when it has neither title nor body.
std::optional<NotificationPayload> classify_toast(const platform::ToastRecord& toast);

inline constexpr std::uint64_t kAvatarPixelCap = 1024 * 1024;
// A picture's size fitted into 64 x 64, enlarged or shrunk: both sides times
// min(64 / w, 64 / h), rounded, at least 1.
std::pair<std::uint32_t, std::uint32_t> avatar_size(std::uint32_t width, std::uint32_t height);
// RGBA rows of a notification's pixels; none when its fields do not describe its bytes or it
// has more than kAvatarPixelCap pixels.
std::optional<util::RgbaImage> rgba_from_pixels(const platform::ToastPixels& pixels);
// The sender's picture as base64 PNG, fitted into 64 x 64: the notification's own pixels, else
// the file it names, as the store reads it. Any failure: none.
std::optional<std::string> resolve_app_logo(platform::ToastStore& store,
                                            const platform::ToastRecord& toast);

// The ids already seen, only ever added to; one mutex over each whole seed or poll.
struct NotificationListenerState {
  std::mutex mutex;
  std::unordered_set<std::uint32_t> seen;
  // The polling fallback, when the store cannot tell of changes; stopped with the state.
  std::jthread poller;
};

// An identical failure is logged the first time, then at most once a minute.
class RepeatedFailureLog {
 public:
  bool should_log(const std::string& text, std::chrono::steady_clock::time_point now);

 private:
  std::string last_;
  std::optional<std::chrono::steady_clock::time_point> logged_at_;
};

// The new payloads of the store's list, in its order; `seen` is locked by the caller.
Result<std::vector<NotificationPayload>> poll_toast_notifications(
    platform::ToastStore& store, std::unordered_set<std::uint32_t>& seen);
void emit_notification(shell::App& app, const NotificationPayload& payload);
void install_notification_listener(
    const shell::AppHandle& app, platform::ToastStore& store, NotificationListenerState& state,
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(500));

// Null; only the first call in the process does anything.
void start_notification_listener(const shell::AppHandle& app);
bool request_notification_access(platform::ToastStore& store);
Result<void> show_notification(platform::Notifier& notifier, const std::string& title,
                               const std::string& body);
std::optional<std::string> validate_aumid(std::string_view aumid);
// A web site: its browser window brought forward, else its page in the browser; else the app
// by its desktop entry.
Result<void> open_notification_source(platform::AppLauncher& launcher,
                                      platform::BrowserWindowRaiser& browsers,
                                      shell::UrlOpener& opener, const std::string& aumid,
                                      const std::optional<std::string>& web_site);
NotificationPayload test_notification(std::string_view kind);
void fire_test_notification(shell::App& app, std::string_view kind);

inline constexpr std::array kNotificationCommands{
    shell::Command{"request_notification_access", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] {
                       return request_notification_access(platform::session_toast_store());
                     });
                   }},
    shell::Command{"start_notification_listener", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, [&] { start_notification_listener(r.app); });
                   }},
    shell::Command{"show_notification", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& title, const std::string& body) {
                           return show_notification(platform::session_notifier(), title, body);
                         },
                         shell::arg<std::string>("title"), shell::arg<std::string>("body"));
                   }},
    shell::Command{"open_notification_source", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::string& aumid, const std::optional<std::string>& site) {
                           return open_notification_source(
                               platform::desktop_app_launcher(), platform::system_browser_raiser(),
                               *shell::url_opener(*r.app), aumid, site);
                         },
                         shell::arg<std::string>("aumid"),
                         shell::arg<std::optional<std::string>>("webSite"));
                   }},
    shell::Command{"fire_test_notification", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [&](const std::string& kind) { fire_test_notification(*r.app, kind); },
                         shell::arg<std::string>("kind"));
                   }},
};

}  // namespace tirvane_lib::commands
