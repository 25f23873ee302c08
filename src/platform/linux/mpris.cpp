// MPRIS has no current player, so a tracker follows the bus and takes the player whose playback
// last changed as current.
#include "platform/linux/mpris.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/artwork.h"
#include "platform/linux/dbus.h"
#include "platform/linux/mpris.h"

namespace tirvane_lib::platform {
namespace {

// The final dot matters: the bare "org.mpris.MediaPlayer2" is not taken for a player.
constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";
// The path a player gives as track id when it has no current track. seek_ticks() must not send it
// as a real track.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Calls are addressed to the well-known name, while signals carry only the unique name, so both
// are kept.
struct Player {
  std::string name;   // org.mpris.MediaPlayer2.*
  std::string owner;  // its unique name, the sender of its signals
};

// App ids by unique name: a player's DesktopEntry does not change while it runs, and a unique
// name is never given twice on one bus.
struct AppIds {
  // Shared between the tracker and its sessions. It may be taken while the tracker's own mutex is
  // held, so code holding this one must not go for the tracker's.
  std::mutex mutex;
  std::map<std::string, std::string> by_owner;
};

// The time-out is kept apart from other errors because source_app_id() must not remember an answer
// that was merely late.
struct CallError {
  std::string text;
  bool timed_out = false;
};

CallError error_of(GError* error) {
  if (!error) return {"the player did not answer"};
  // The player never answered within the call's limit.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return {"media request timed out", true};
  return {error->message};
}

// The call's reply (caller unrefs), or why there is none.
std::expected<GVariant*, CallError> call(GDBusConnection* bus, const std::string& name,
                                         const char* iface, const char* method, GVariant* args,
                                         const GVariantType* reply_type, int timeout_ms) {
  // The call takes over a floating `args`, also when it fails, so callers must not release it
  // afterwards. Without auto-start, asking a player that has just quit does not launch it again.
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name.c_str(), kPath, iface, method, args, reply_type,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
  if (!reply) {
    CallError why = error_of(error);
    g_clear_error(&error);
    return std::unexpected(std::move(why));
  }
  return reply;
}

// What one GetAll of the player interface says.
struct PlayerState {
  // An empty optional means that the player did not send the property or sent it with a type not
  // accepted here. The can_ flags start as false, so a player that does not state an ability is
  // treated as lacking it.
  std::optional<std::string> status, loop;
  std::optional<bool> shuffle;
  std::optional<double> rate;
  std::optional<std::string> title, artist, album, track_id, art_url;
  std::optional<std::int64_t> length_us, position_us;
  bool can_control = false, can_seek = false, can_next = false, can_previous = false;
};

std::optional<std::string> string_of(GVariant* v) {
  // Track ids come as object paths from some players and as plain strings from others, and both
  // are accepted.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
    return std::string(g_variant_get_string(v, nullptr));
  return std::nullopt;
}

// Players disagree on the integer type of lengths and positions.
std::optional<std::int64_t> int_of(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) {
    const auto u = g_variant_get_uint64(v);
    // Values above the signed maximum are held at it; a plain cast would turn them negative.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(u, std::numeric_limits<std::int64_t>::max()));
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
    const double d = g_variant_get_double(v);
    // The limit lies just under 2^63, about 9.223e18, beyond which the cast is undefined. Negative
    // numbers and NaN fail the test and count as absent.
    if (d >= 0 && d < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

void read_metadata(GVariant* dict, PlayerState& s) {
  GVariantIter it;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&it, dict);
  // g_variant_iter_loop() frees `value` before each new round and at the end, so the loop must not
  // be left early and values must be copied out. string_of() and int_of() do so.
  while (g_variant_iter_loop(&it, "{&sv}", &key, &value)) {
    const std::string_view k(key);
    if (k == "xesam:title") {
      s.title = string_of(value);
    } else if (k == "xesam:album") {
      s.album = string_of(value);
    } else if (k == "xesam:artist") {
      // The artist is normally a list: "A" and "B" become "A, B". An empty list gives an empty
      // string, not a missing artist. A lone string is accepted as well.
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        std::string joined;
        GVariantIter names;
        const char* name = nullptr;
        g_variant_iter_init(&names, value);
        while (g_variant_iter_next(&names, "&s", &name)) {
          if (!joined.empty()) joined += ", ";
          joined += name;
        }
        s.artist = std::move(joined);
      } else {
        s.artist = string_of(value);
      }
    } else if (k == "mpris:length") {
      s.length_us = int_of(value);
    } else if (k == "mpris:trackid") {
      s.track_id = string_of(value);
    } else if (k == "mpris:artUrl") {
      s.art_url = string_of(value);
    }
  }
}

PlayerState read_state(GVariant* all) {
  PlayerState s;
  GVariantIter it;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&it, all);
  // A flag of the wrong type counts as false.
  const auto flag = [](GVariant* v) {
    return g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
  };
  // Keys may come in any order, and unknown ones are passed over. As in read_metadata(), the loop
  // owns `value` and must run to its end.
  while (g_variant_iter_loop(&it, "{&sv}", &key, &value)) {
    const std::string_view k(key);
    if (k == "PlaybackStatus") {
      s.status = string_of(value);
    } else if (k == "LoopStatus") {
      s.loop = string_of(value);
    } else if (k == "Shuffle" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      s.shuffle = g_variant_get_boolean(value);
    } else if (k == "Rate" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      s.rate = g_variant_get_double(value);
    } else if (k == "Position") {
      s.position_us = int_of(value);
    } else if (k == "Metadata" && g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
      read_metadata(value, s);
    } else if (k == "CanControl") {
      s.can_control = flag(value);
    } else if (k == "CanSeek") {
      s.can_seek = flag(value);
    } else if (k == "CanGoNext") {
      s.can_next = flag(value);
    } else if (k == "CanGoPrevious") {
      s.can_previous = flag(value);
    }
  }
  return s;
}

std::int64_t us_to_ticks(std::int64_t us) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 10;
  // A tick is 100 ns, so 3,000,000 us become 30,000,000 ticks. The value is clamped before the
  // multiplication, which could otherwise overflow on a player's absurd length.
  return std::clamp<std::int64_t>(us, -kMax, kMax) * 10;
}

// The app id of a player without DesktopEntry: its bus name's suffix, without the instance.
std::string name_suffix(std::string_view name) {
  // "org.mpris.MediaPlayer2.vlc.instance42" becomes "vlc".
  name.remove_prefix(std::min(name.size(), kPrefix.size()));
  if (const auto cut = name.find(".instance"); cut != std::string_view::npos)
    name = name.substr(0, cut);
  return std::string(name);
}

// One player, read at most once per request: a player that does not answer costs one time-out,
// not one per question.
class MprisSession final : public MediaSession {
 public:
  // Takes its own reference to the connection, so a session already handed out stays usable as an
  // object after the tracker has dropped the bus.
  MprisSession(GDBusConnection* bus, const Player& player, std::shared_ptr<AppIds> app_ids,
               const MprisSettings& settings)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
        name_(player.name),
        owner_(player.owner),
        app_ids_(std::move(app_ids)),
        settings_(settings) {}
  ~MprisSession() override { g_object_unref(bus_); }

  std::optional<PlaybackStatus> status() override {
    const auto* s = state();
    if (!s || !s->status) return std::nullopt;
    if (*s->status == "Playing") return PlaybackStatus::Playing;
    if (*s->status == "Paused") return PlaybackStatus::Paused;
    if (*s->status == "Stopped") return PlaybackStatus::Stopped;
    // A word outside the three is reported as unknown, not as stopped.
    return std::nullopt;
  }

  std::optional<std::string> source_app_id() override {
    {
      // The lock covers only the lookup, never the bus call below, so one slow player does not
      // block questions about others. Two sessions may therefore ask at the same time and store
      // the same answer.
      std::lock_guard lock(app_ids_->mutex);
      if (auto it = app_ids_->by_owner.find(owner_); it != app_ids_->by_owner.end())
        return it->second;
    }
    auto reply = call(bus_, name_, kProps, "Get", g_variant_new("(ss)", kRoot, "DesktopEntry"),
                      G_VARIANT_TYPE("(v)"), settings_.call_timeout_ms);
    std::string entry;
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(*reply, "(v)", &value);
      // A DesktopEntry that is not a string is treated like an empty one.
      entry = string_of(value).value_or("");
      g_variant_unref(value);
      g_variant_unref(*reply);
    } else if (reply.error().timed_out) {
      return name_suffix(name_);  // asked again next time
    }
    // Errors other than a time-out, such as a player without the property, end here too: the
    // suffix is stored and the player is not asked again while the entry lasts.
    if (entry.empty()) entry = name_suffix(name_);
    std::lock_guard lock(app_ids_->mutex);
    app_ids_->by_owner[owner_] = entry;
    return entry;
  }

  Result<MediaProps> properties() override {
    const auto* s = state();
    // state() sets error_ in the same step in which it fails, so the text is there whenever it
    // returns null.
    if (!s) return fail(error_);
    return MediaProps{s->title, s->artist, s->album};
  }

  Result<PlaybackSnap> playback() override {
    const auto* s = state();
    if (!s) return fail(error_);
    // status() calls state() again, but the answer is already loaded, so this costs no second bus
    // call. An unknown loop word leaves the repeat mode empty.
    PlaybackSnap snap{status(), s->shuffle, std::nullopt, s->rate};
    if (s->loop == "None") snap.repeat = AutoRepeat::None;
    if (s->loop == "Track") snap.repeat = AutoRepeat::Track;
    if (s->loop == "Playlist") snap.repeat = AutoRepeat::List;
    return snap;
  }

  std::optional<TimelineSnap> timeline() override {
    const auto* s = state();
    if (!s) return std::nullopt;
    TimelineSnap t;
    t.start = 0;
    // A missing length or position leaves its field as TimelineSnap sets it up; it is not turned
    // into 0 here.
    if (s->length_us) t.end = us_to_ticks(*s->length_us);
    if (s->position_us) t.position = us_to_ticks(*s->position_us);
    // The position was read just now, so nothing needs to be added for time passed.
    t.last_updated = filetime_now_ticks();
    return t;
  }

  std::optional<std::string> thumbnail(std::size_t max_bytes) override {
    const auto* s = state();
    if (!s || !s->art_url) return std::nullopt;
    return linux_media::read_artwork(*s->art_url, max_bytes);
  }

  Result<bool> toggle_play_pause() override {
    // PlayPause has no flag of its own among those read, so the general CanControl decides.
    return method("PlayPause", nullptr, &PlayerState::can_control);
  }
  Result<bool> next() override { return method("Next", nullptr, &PlayerState::can_next); }
  Result<bool> previous() override {
    return method("Previous", nullptr, &PlayerState::can_previous);
  }

  Result<bool> seek_ticks(std::int64_t ticks) override {
    const auto* s = state();
    if (!s) return fail(error_);
    // Ticks to microseconds, with negative targets moved to the start: 50,000,000 ticks are
    // 5,000,000 us.
    const std::int64_t target = std::max<std::int64_t>(ticks, 0) / 10;
    // The path is checked because g_variant_new() accepts only a valid object path for "o", and a
    // track id that came as a string may hold anything.
    if (s->track_id && *s->track_id != kNoTrack && g_variant_is_object_path(s->track_id->c_str()))
      return method("SetPosition", g_variant_new("(ox)", s->track_id->c_str(), target),
                    &PlayerState::can_seek);
    // Without a track id only a relative seek is possible.
    const std::int64_t from = s->position_us.value_or(0);
    // With a target of 5,000,000 us and a position of 2,000,000 us, the player is told to move
    // 3,000,000 us forward. A negative difference moves it back. An unknown position counts as 0.
    return method("Seek", g_variant_new("(x)", target - from), &PlayerState::can_seek);
  }

  Result<bool> set_shuffle(bool active) override {
    const auto* s = state();
    if (!s) return fail(error_);
    // An absent property means unsupported, which is a plain false and not an error.
    if (!s->shuffle) return false;  // the player has no shuffle
    return set("Shuffle", g_variant_new_boolean(active));
  }

  Result<bool> set_repeat(AutoRepeat mode) override {
    const auto* s = state();
    if (!s) return fail(error_);
    if (!s->loop) return false;  // the player has no repeat
    const char* word = mode == AutoRepeat::Track  ? "Track"
                       : mode == AutoRepeat::List ? "Playlist"
                                                  : "None";
    return set("LoopStatus", g_variant_new_string(word));
  }

 private:
  // Loads the player's state on the first call and returns the same snapshot from then on, or null
  // if that one load failed. The pointer stays valid for the session's life, since state_ is not
  // replaced once set. Changes made through this session do not show in it.
  const PlayerState* state() {
    // Held during the bus call, so a second thread waits for the first one's answer and does not
    // send its own request.
    std::lock_guard lock(mutex_);
    if (!loaded_) {
      // Set before the call, so that a failure is remembered as well and not paid for again with
      // another time-out.
      loaded_ = true;
      auto reply = call(bus_, name_, kProps, "GetAll", g_variant_new("(s)", kPlayer),
                        G_VARIANT_TYPE("(a{sv})"), settings_.call_timeout_ms);
      if (reply) {
        GVariant* all = g_variant_get_child_value(*reply, 0);
        state_ = read_state(all);
        g_variant_unref(all);
        g_variant_unref(*reply);
      } else {
        error_ = reply.error().text;
      }
    }
    return state_ ? &*state_ : nullptr;
  }

  // Sends `member` when the player says it can; false when it says it cannot.
  Result<bool> method(const char* member, GVariant* args, bool PlayerState::*can) {
    const auto* s = state();
    if (!s || !(s->*can)) {
      // The arguments were built before the check and are still floating. Here nobody takes them
      // over, so they are sunk and freed by hand.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      if (!s) return fail(error_);
      return false;
    }
    // No reply type is demanded, so whatever the player returns on success is accepted and
    // discarded.
    auto reply = call(bus_, name_, kPlayer, member, args, nullptr, settings_.transport_timeout_ms);
    if (!reply) return fail(reply.error().text);
    g_variant_unref(*reply);
    return true;
  }

  Result<bool> set(const char* property, GVariant* value) {
    // Callers must have seen state() return non-null first. It cannot become null later, so it is
    // used here without a check.
    if (!state()->can_control) {
      g_variant_unref(g_variant_ref_sink(value));
      return false;
    }
    // The "v" in the format wraps the value and takes over its floating reference, so only the
    // early return above has to free it.
    auto reply = call(bus_, name_, kProps, "Set", g_variant_new("(ssv)", kPlayer, property, value),
                      nullptr, settings_.transport_timeout_ms);
    if (!reply) return fail(reply.error().text);
    g_variant_unref(*reply);
    return true;
  }

  GDBusConnection* bus_;
  std::string name_, owner_;
  std::shared_ptr<AppIds> app_ids_;
  MprisSettings settings_;
  // Guards loaded_, state_ and error_.
  std::mutex mutex_;
  bool loaded_ = false;
  std::optional<PlayerState> state_;
  std::string error_;
};

// A fixed picture of the players at the time of the request: later arrivals and departures do not
// change it. The current index, when present, must lie within the list, as current() does not
// check it.
class MprisManager final : public MediaManager {
 public:
  MprisManager(std::vector<std::shared_ptr<MediaSession>> sessions, std::optional<std::size_t> cur)
      : sessions_(std::move(sessions)), current_(cur) {}
  std::shared_ptr<MediaSession> current() override {
    return current_ ? sessions_[*current_] : nullptr;
  }
  std::shared_ptr<MediaSession> at(std::size_t i) override {
    return i < sessions_.size() ? sessions_[i] : nullptr;
  }

 private:
  std::vector<std::shared_ptr<MediaSession>> sessions_;
  std::optional<std::size_t> current_;
};

// Follows the players on the bus from a thread of its own, where its signals are delivered.
class PlayerTracker final : public MediaPlatform {
 public:
  explicit PlayerTracker(MprisSettings settings) : settings_(std::move(settings)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Started in the body and not in the initializer list, because the thread uses members
    // declared after thread_, such as the mutex, which must be built first.
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "mpris-tracker");
      // GDBus delivers signals to the context that is the thread's default when they are
      // subscribed, so this has to precede connect().
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      // Done on this thread after the loop has ended, so no handler is running while it is
      // removed.
      disconnect();
      g_main_context_pop_thread_default(context_);
    });
  }
  ~PlayerTracker() override {
    // Through the context, so that a loop not yet running still hears it.
    g_main_context_invoke(context_, &PlayerTracker::quit_cb, loop_);
    // The thread uses the loop and the context to its very end, so both are released only after
    // the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  PlayerTracker(const PlayerTracker&) = delete;
  PlayerTracker& operator=(const PlayerTracker&) = delete;

  Result<std::shared_ptr<MediaManager>> request_manager() override {
    std::unique_lock lock(mutex_);
    // Also true after a failed attempt or a closed bus, so the next request tries to connect
    // again.
    if (!bus_) {
      // Connecting happens on the tracker's thread; a bus that does not answer is waited for
      // only so long.
      if (!connecting_) {
        connecting_ = true;
        g_main_context_invoke(context_, &PlayerTracker::connect_cb, this);
      }
      // Waiting releases the mutex, which connect() needs to publish its result.
      changed_.wait_for(lock, std::chrono::milliseconds(settings_.call_timeout_ms),
                        [this] { return !connecting_; });
      // If connecting_ is still set, the wait ran out and the attempt goes on; a later request can
      // profit from it. Otherwise the attempt ended and left its error.
      if (!bus_) return fail(connecting_ ? "the session bus does not answer" : last_error_);
    }
    std::vector<std::shared_ptr<MediaSession>> sessions;
    std::optional<std::size_t> current;
    for (const auto& p : players_) {
      // An index is taken now because the manager knows its sessions by position only. An empty
      // current_ equals no player's name, which leaves the index unset.
      if (p.name == current_) current = sessions.size();
      sessions.push_back(std::make_shared<MprisSession>(bus_, p, app_ids_, settings_));
    }
    return std::make_shared<MprisManager>(std::move(sessions), current);
  }

  bool known_idle() override {
    std::lock_guard lock(mutex_);
    // False without a bus: then nothing is known, which is not the same as no player.
    return bus_ && players_.empty();
  }

 private:
  static gboolean quit_cb(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }

  static gboolean connect_cb(gpointer self) {
    static_cast<PlayerTracker*>(self)->connect();
    return G_SOURCE_REMOVE;
  }

  // On the tracker's thread.
  void connect() {
    // The bus calls run before the mutex is taken, so known_idle() and waiting requests are not
    // blocked by a slow bus.
    auto bus = linux_dbus::connect_bus(settings_.bus_address, G_BUS_TYPE_SESSION);
    std::vector<Player> found;
    if (bus) {
      g_signal_connect(*bus, "closed", G_CALLBACK(&PlayerTracker::on_closed), this);
      // Subscribed before the players are listed, so one that appears in between is not missed.
      // Its signal is handled after this function returns; if the list already has the player,
      // only its owner is set again.
      owner_sub_ = g_dbus_connection_signal_subscribe(
          *bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
          "/org/freedesktop/DBus", "org.mpris.MediaPlayer2",
          G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, &PlayerTracker::on_owner_changed, this,
          nullptr);
      // No sender is given, so one subscription covers all players; the signal's first argument
      // limits it to the player interface.
      props_sub_ = g_dbus_connection_signal_subscribe(
          *bus, nullptr, kProps, "PropertiesChanged", kPath, kPlayer, G_DBUS_SIGNAL_FLAGS_NONE,
          &PlayerTracker::on_properties_changed, this, nullptr);
      found = list_players(*bus);
    }
    std::lock_guard lock(mutex_);
    // Cleared on success and failure alike. Left set, it would make later requests wait without
    // starting a new attempt.
    connecting_ = false;
    if (bus) {
      // The reference from connect_bus() is kept here until disconnect() drops it.
      bus_ = *bus;
      players_ = std::move(found);
      // Nothing is known of who played last before we came: the first player stands in.
      current_ = players_.empty() ? std::string() : players_.front().name;
    } else {
      last_error_ = bus.error();
    }
    changed_.notify_all();
  }

  std::vector<Player> list_players(GDBusConnection* bus) {
    std::vector<Player> players;
    GVariant* names = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, settings_.call_timeout_ms, nullptr,
        nullptr);
    // A failed listing is not an error: the tracker starts empty and learns of later players from
    // the signals.
    if (!names) return players;
    GVariantIter* it = nullptr;
    const char* name = nullptr;
    g_variant_get(names, "(as)", &it);
    while (g_variant_iter_next(it, "&s", &name)) {
      if (std::string_view(name).substr(0, kPrefix.size()) != kPrefix) continue;
      GVariant* owner = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
          settings_.call_timeout_ms, nullptr, nullptr);
      // The player may have left the bus since the names were listed.
      if (!owner) continue;
      const char* unique = nullptr;
      g_variant_get(owner, "(&s)", &unique);
      // Both names are borrowed from the replies and are copied into the Player before those are
      // released.
      players.push_back({name, unique});
      g_variant_unref(owner);
    }
    g_variant_iter_free(it);
    g_variant_unref(names);
    return players;
  }

  void disconnect() {
    std::lock_guard lock(mutex_);
    // Runs both when the bus closes and when the thread ends, so the second call must find nothing
    // left to do.
    if (!bus_) return;
    // Handlers and subscriptions go first, as they need the connection that the clear below
    // releases. Sessions still in use hold references of their own.
    g_signal_handlers_disconnect_by_data(bus_, this);
    g_dbus_connection_signal_unsubscribe(bus_, owner_sub_);
    g_dbus_connection_signal_unsubscribe(bus_, props_sub_);
    g_clear_object(&bus_);
    players_.clear();
    current_.clear();
  }

  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    auto* tracker = static_cast<PlayerTracker*>(self);
    // disconnect() locks the same mutex, which is not recursive, so the lock for the message is
    // taken only after it returns.
    tracker->disconnect();
    std::lock_guard lock(tracker->mutex_);
    tracker->last_error_ = "the session bus closed";
  }

  static void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* params, gpointer self) {
    auto* tracker = static_cast<PlayerTracker*>(self);
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The subscription also matches the bare root name, which has no player suffix and is dropped
    // here.
    if (std::string_view(name).substr(0, kPrefix.size()) != kPrefix) return;
    std::lock_guard lock(tracker->mutex_);
    auto& players = tracker->players_;
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player& p) { return p.name == name; });
    // An empty new owner means that the name has left the bus. Otherwise it is new or has passed
    // to another connection, for instance from ":1.5" to ":1.9", and keeps its place in the list.
    if (*new_owner) {
      if (it != players.end()) {
        it->owner = new_owner;
      } else {
        players.push_back({name, new_owner});
        // A newcomer becomes current only when there is no other; beyond that it has to report a
        // playback change.
        if (tracker->current_.empty()) tracker->current_ = name;
      }
    } else if (it != players.end()) {
      {
        std::lock_guard ids(tracker->app_ids_->mutex);
        // Must come before players.erase(), which invalidates `it`.
        tracker->app_ids_->by_owner.erase(it->owner);
      }
      players.erase(it);
      // The newest of those left takes over.
      if (tracker->current_ == name)
        tracker->current_ = players.empty() ? std::string() : players.back().name;
    }
  }

  static void on_properties_changed(GDBusConnection*, const char* sender, const char*, const char*,
                                    const char*, GVariant* params, gpointer self) {
    auto* tracker = static_cast<PlayerTracker*>(self);
    // The signal carries the interface, the changed values and the invalidated names; child 1 is
    // the dictionary of changed values.
    GVariant* changed = g_variant_get_child_value(params, 1);
    GVariant* status = g_variant_lookup_value(changed, "PlaybackStatus", nullptr);
    const bool playback = status != nullptr;
    if (status) g_variant_unref(status);
    g_variant_unref(changed);
    // Changes of volume, metadata and the like do not make a player current; only a message that
    // carries PlaybackStatus does, whatever the new status is.
    if (!playback || !sender) return;
    std::lock_guard lock(tracker->mutex_);
    // The sender is a unique name, so it is compared with the owner. A sender that is not in the
    // list changes nothing.
    for (const auto& p : tracker->players_)
      if (p.owner == sender) tracker->current_ = p.name;
  }

  MprisSettings settings_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  // Guards the connection state, the player list, the current name and the last error, which the
  // tracker's thread writes and callers read.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool connecting_ = false;
  // Null while not connected, which is how the rest of the class tells.
  GDBusConnection* bus_ = nullptr;
  guint owner_sub_ = 0, props_sub_ = 0;
  std::vector<Player> players_;  // in order of appearance
  std::shared_ptr<AppIds> app_ids_ = std::make_shared<AppIds>();
  // A name and not an index, since positions shift when a player is erased. Empty when there are
  // no players.
  std::string current_;
  std::string last_error_;
};

}  // namespace

std::int64_t filetime_now_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Counts 100 ns steps from the start of 1601, as Windows file times do: the constant is the
  // distance to the Unix epoch. One second after that epoch gives 116,444,736,010,000,000.
  return static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100 +
         116'444'736'000'000'000;
}

std::shared_ptr<MediaPlatform> make_mpris_platform(MprisSettings settings) {
  return std::make_shared<PlayerTracker>(std::move(settings));
}

std::shared_ptr<MediaPlatform> system_media() {
  // Leaked on purpose: workers of late calls may still use it while statics are destroyed.
  static auto* media = new std::shared_ptr<MediaPlatform>(make_mpris_platform());
  return *media;
}

}  // namespace tirvane_lib::platform
