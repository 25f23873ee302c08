// A synchronous, time-bounded client over libpulse's callback interface.
#include "platform/linux/pulse_audio.h"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace tirvane_lib::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string pulse_error(int code) {
  const char* text = pa_strerror(code);
  const auto hex = fmt::format("0x{:08X}", static_cast<unsigned>(code));
  return text && *text ? fmt::format("{} ({})", text, hex) : hex;
}

struct SinkReading {
  bool done = false, found = false;
  std::string name;
  pa_cvolume volume{};
  bool muted = false;
};

struct SourceReading {
  bool done = false, found = false;
  std::string name;
  bool monitor = false;
};

class PulseEndpoints final : public AudioEndpoints {
 public:
  explicit PulseEndpoints(PulseSettings settings) : settings_(std::move(settings)) {}
  ~PulseEndpoints() override { disconnect(); }

  std::expected<EndpointReading, AudioFailure> read_default() override {
    std::lock_guard lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.timeout_ms);
    if (auto ok = connect(deadline); !ok) return std::unexpected(ok.error());
    // On a machine without a microphone the default source is the monitor of a sink. Both
    // questions go out together: one round trip.
    SourceReading source;
    pa_operation* op = pa_context_get_source_info_by_name(
        context_, "@DEFAULT_SOURCE@",
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          auto* r = static_cast<SourceReading*>(data);
          if (eol) {
            r->done = true;
          } else if (info && !r->found) {
            r->found = true;
            r->name = info->name ? info->name : "";
            r->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
          }
        },
        &source);
    SinkReading sink;
    if (auto ok = read_sink(sink, deadline); !ok) {
      if (op) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
      }
      return std::unexpected(ok.error());
    }
    EndpointReading reading;
    reading.volume = std::min(1.0f, static_cast<float>(pa_cvolume_max(&sink.volume)) /
                                        static_cast<float>(PA_VOLUME_NORM));
    reading.muted = sink.muted;
    reading.render_id = endpoint_id(sink.name);
    if (wait(op, deadline) && source.found && !source.monitor) {
      reading.capture_id = endpoint_id(source.name);
    }
    return reading;
  }

  std::expected<void, AudioFailure> set_master_volume(float level) override {
    std::lock_guard lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.timeout_ms);
    if (auto ok = connect(deadline); !ok) return std::unexpected(ok.error());
    SinkReading sink;
    if (auto ok = read_sink(sink, deadline); !ok) return std::unexpected(ok.error());
    // Scaling keeps the balance between the channels.
    pa_cvolume volume = sink.volume;
    pa_cvolume_scale(&volume, static_cast<pa_volume_t>(std::lround(level * PA_VOLUME_NORM)));
    int success = -1;
    pa_operation* op = pa_context_set_sink_volume_by_name(
        context_, sink.name.c_str(), &volume,
        [](pa_context*, int ok, void* data) { *static_cast<int*>(data) = ok; }, &success);
    if (!wait(op, deadline) || success != 1) {
      return std::unexpected(AudioFailure{AudioStep::WriteVolume, last_error()});
    }
    return {};
  }

 private:
  std::expected<void, AudioFailure> read_sink(SinkReading& sink, Clock::time_point deadline) {
    pa_operation* op = pa_context_get_sink_info_by_name(
        context_, "@DEFAULT_SINK@",
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
          auto* r = static_cast<SinkReading*>(data);
          if (eol) {
            r->done = true;
          } else if (info && !r->found) {
            r->found = true;
            r->name = info->name ? info->name : "";
            r->volume = info->volume;
            r->muted = info->mute != 0;
          }
        },
        &sink);
    if (!wait(op, deadline) || !sink.found) {
      return std::unexpected(AudioFailure{AudioStep::DefaultRender, last_error()});
    }
    return {};
  }

  std::string last_error() {
    if (timed_out_) return pulse_error(PA_ERR_TIMEOUT);
    return pulse_error(context_ ? pa_context_errno(context_) : lost_errno_);
  }

  // Runs the loop until `op` completes; false (and the connection dropped) on a timeout or a
  // broken connection.
  bool wait(pa_operation* op, Clock::time_point deadline) {
    if (!op) return false;
    bool ok = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (!iterate(deadline)) {
        pa_operation_cancel(op);
        ok = false;
        break;
      }
    }
    if (ok && pa_operation_get_state(op) != PA_OPERATION_DONE) ok = false;
    pa_operation_unref(op);
    if (!ok && pa_context_get_state(context_) != PA_CONTEXT_READY) {
      lost_errno_ = pa_context_errno(context_);
      disconnect();
    }
    return ok;
  }

  // One bounded turn of the loop; false once the deadline passed or the connection broke.
  bool iterate(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out_ = true;
      return false;
    }
    if (pa_mainloop_prepare(loop_, static_cast<int>(left)) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0)
      return false;
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
  }

  std::expected<void, AudioFailure> connect(Clock::time_point deadline) {
    timed_out_ = false;
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return {};
    disconnect();
    loop_ = pa_mainloop_new();
    if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tirvane");
    if (!context_) {
      disconnect();
      return std::unexpected(AudioFailure{AudioStep::CreateClient, pulse_error(PA_ERR_INTERNAL)});
    }
    // No sound server means no playback device: that is the step the caller hears about.
    const char* server = settings_.server.empty() ? nullptr : settings_.server.c_str();
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      auto failure = AudioFailure{AudioStep::DefaultRender, last_error()};
      disconnect();
      return std::unexpected(std::move(failure));
    }
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!iterate(deadline)) {
        auto failure = AudioFailure{AudioStep::DefaultRender, last_error()};
        disconnect();
        return std::unexpected(std::move(failure));
      }
    }
    return {};
  }

  void disconnect() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    if (loop_) {
      pa_mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

  PulseSettings settings_;
  std::mutex mutex_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool timed_out_ = false;
  int lost_errno_ = PA_ERR_CONNECTIONREFUSED;
};


// Where the server's socket will appear, when it is a local one: the folder can be watched.
std::optional<std::filesystem::path> socket_path(std::string server) {
  if (server.empty()) {
    if (const char* env = std::getenv("PULSE_SERVER")) server = env;
  }
  if (!server.empty()) {
    if (server.find(' ') != std::string::npos) return std::nullopt;  // a list: try them in turn
    if (server.starts_with("unix:")) return server.substr(5);
    if (server.starts_with("/")) return server;
    return std::nullopt;
  }
  if (const char* dir = std::getenv("PULSE_RUNTIME_PATH"); dir && *dir) {
    return std::filesystem::path(dir) / "native";
  }
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
    return std::filesystem::path(dir) / "pulse" / "native";
  }
  return std::nullopt;
}

using Answer = std::expected<EndpointReading, AudioFailure>;

class PulseWatch final : public AudioEndpoints {
 public:
  explicit PulseWatch(PulseSettings settings)
      : settings_(std::move(settings)),
        writer_(make_pulse_endpoints(settings_)),
        socket_(socket_path(settings_.server)),
        answer_(std::unexpected(
            AudioFailure{AudioStep::DefaultRender, pulse_error(PA_ERR_CONNECTIONREFUSED)})) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
      answer_ = std::unexpected(AudioFailure{AudioStep::CreateClient, pulse_error(PA_ERR_INTERNAL)});
      settled_ = true;
      return;
    }
    pa_threaded_mainloop_set_name(loop_, "pulse-watch");
    api_ = pa_threaded_mainloop_get_api(loop_);
    if (socket_) {
      inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (inotify_ >= 0) {
        inotify_event_ = api_->io_new(api_, inotify_, PA_IO_EVENT_INPUT, &PulseWatch::on_inotify, this);
        watch_folders();
      }
    }
    connect();
    if (pa_threaded_mainloop_start(loop_) < 0) {
      publish(std::unexpected(AudioFailure{AudioStep::CreateClient, pulse_error(PA_ERR_INTERNAL)}));
    }
  }

  ~PulseWatch() override {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    drop_context();
    if (retry_) api_->time_free(retry_);
    if (inotify_event_) api_->io_free(inotify_event_);
    if (inotify_ >= 0) ::close(inotify_);
    pa_threaded_mainloop_free(loop_);
  }

  Answer read_default() override {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(settings_.timeout_ms), [&] { return settled_; });
    return answer_;
  }

  std::expected<void, AudioFailure> set_master_volume(float level) override {
    // The change notice that follows brings the new level into the reading.
    return writer_->set_master_volume(level);
  }

 private:
  // Everything below runs on the loop's thread (or before it starts).

  void connect() {
    drop_context();
    context_ = pa_context_new(api_, "Tirvane");
    if (!context_) {
      publish(std::unexpected(AudioFailure{AudioStep::CreateClient, pulse_error(PA_ERR_INTERNAL)}));
      return;
    }
    pa_context_set_state_callback(context_, &PulseWatch::on_state, this);
    pa_context_set_subscribe_callback(context_, &PulseWatch::on_change, this);
    const char* server = settings_.server.empty() ? nullptr : settings_.server.c_str();
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
  }

  void drop_context() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pending_ = 0;
    again_ = false;
  }

  static void on_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseWatch*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->attempts_left_ = 0;
        pa_operation_unref(pa_context_subscribe(
            context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                PA_SUBSCRIPTION_MASK_SOURCE |
                                                PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        self->refresh();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->lost();
        break;
      default:
        break;
    }
  }

  // The server is gone or never came: no reading outlives it. The context is dropped on the
  // loop's next turn, outside its own callback.
  void lost() {
    const int code = context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
    publish(std::unexpected(AudioFailure{AudioStep::DefaultRender,
                                         pulse_error(code ? code : PA_ERR_CONNECTIONREFUSED)}));
    pa_mainloop_api_once(api_, [](pa_mainloop_api*, void* data) {
      auto* self = static_cast<PulseWatch*>(data);
      self->drop_context();
      // A socket seen at once may not listen yet; one more try shortly after.
      if (self->attempts_left_ > 0) {
        --self->attempts_left_;
        self->retry_after(std::chrono::milliseconds(500));
      } else if (!self->socket_) {
        self->retry_after(std::chrono::seconds(30));  // nothing to watch: ask now and then
      }
    }, this);
  }

  void retry_after(std::chrono::microseconds delay) {
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(delay.count()));
    if (retry_) {
      api_->time_restart(retry_, &when);
      return;
    }
    retry_ = api_->time_new(api_, &when, [](pa_mainloop_api*, pa_time_event*, const timeval*,
                                            void* data) {
      auto* self = static_cast<PulseWatch*>(data);
      if (!self->context_) self->connect();
    }, this);
  }

  static void on_inotify(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data) {
    auto* self = static_cast<PulseWatch*>(data);
    alignas(inotify_event) char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    self->watch_folders();
    std::error_code ec;
    if (!self->context_ && std::filesystem::exists(*self->socket_, ec)) {
      self->attempts_left_ = 1;
      self->connect();
    }
  }

  // The socket's folder; while it is missing, its parent, for the folder appearing.
  void watch_folders() {
    const auto folder = socket_->parent_path();
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
      inotify_add_watch(inotify_, folder.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR);
      if (parent_watch_ >= 0) inotify_rm_watch(inotify_, std::exchange(parent_watch_, -1));
    } else if (parent_watch_ < 0) {
      parent_watch_ =
          inotify_add_watch(inotify_, folder.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    }
  }

  static void on_change(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
    static_cast<PulseWatch*>(data)->refresh();
  }

  // Both defaults asked together; notices that come meanwhile make one more round.
  void refresh() {
    if (!context_) return;
    if (pending_ > 0) {
      again_ = true;
      return;
    }
    next_ = {};
    pa_operation* sink = pa_context_get_sink_info_by_name(
        context_, "@DEFAULT_SINK@",
        [](pa_context* c, const pa_sink_info* info, int eol, void* data) {
          auto* self = static_cast<PulseWatch*>(data);
          if (eol == 0 && info && !self->next_.sink_found) {
            self->next_.sink_found = true;
            self->next_.reading.render_id = endpoint_id(info->name ? info->name : "");
            self->next_.reading.volume = std::min(
                1.0f, static_cast<float>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM);
            self->next_.reading.muted = info->mute != 0;
          } else if (eol != 0) {
            if (eol < 0) self->next_.sink_error = pa_context_errno(c);
            self->answered();
          }
        },
        this);
    pa_operation* source = pa_context_get_source_info_by_name(
        context_, "@DEFAULT_SOURCE@",
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          auto* self = static_cast<PulseWatch*>(data);
          // On a machine without a microphone the default source is the monitor of a sink.
          if (eol == 0 && info && !self->next_.reading.capture_id &&
              info->monitor_of_sink == PA_INVALID_INDEX) {
            self->next_.reading.capture_id = endpoint_id(info->name ? info->name : "");
          } else if (eol != 0) {
            self->answered();
          }
        },
        this);
    pending_ = (sink ? 1 : 0) + (source ? 1 : 0);
    if (sink) pa_operation_unref(sink);
    if (source) pa_operation_unref(source);
  }

  void answered() {
    if (pending_ == 0 || --pending_ > 0) return;
    if (next_.sink_found) {
      publish(next_.reading);
    } else {
      const int code = next_.sink_error ? next_.sink_error : PA_ERR_NOENTITY;
      publish(std::unexpected(AudioFailure{AudioStep::DefaultRender, pulse_error(code)}));
    }
    if (std::exchange(again_, false)) refresh();
  }

  void publish(Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answer_ = std::move(answer);
      settled_ = true;
    }
    changed_.notify_all();
  }

  struct Round {
    EndpointReading reading;
    bool sink_found = false;
    int sink_error = 0;
  };

  PulseSettings settings_;
  std::unique_ptr<AudioEndpoints> writer_;
  std::optional<std::filesystem::path> socket_;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  pa_io_event* inotify_event_ = nullptr;
  int inotify_ = -1;
  int parent_watch_ = -1;
  int attempts_left_ = 0;
  int pending_ = 0;
  bool again_ = false;
  Round next_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
  bool settled_ = false;
};

}  // namespace

std::string endpoint_id(std::string_view name) {
  std::string device(name);
  std::ranges::replace(device, '.', '_');
  std::ranges::replace(device, '\\', '_');
  return std::string(name) + '\\' + device;
}

std::unique_ptr<AudioEndpoints> make_pulse_endpoints(PulseSettings settings) {
  return std::make_unique<PulseEndpoints>(std::move(settings));
}

std::unique_ptr<AudioEndpoints> make_watched_pulse_endpoints(PulseSettings settings) {
  return std::make_unique<PulseWatch>(std::move(settings));
}

AudioEndpoints& system_audio() {
  static const auto endpoints = make_watched_pulse_endpoints();
  return *endpoints;
}

}  // namespace tirvane_lib::platform
