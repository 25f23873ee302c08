// A synchronous, time-bounded client over libpulse's callback interface.
#include "platform/linux/pulse_audio.h"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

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

AudioEndpoints& system_audio() {
  static const auto endpoints = make_pulse_endpoints();
  return *endpoints;
}

}  // namespace tirvane_lib::platform
