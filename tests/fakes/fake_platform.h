/*
 * Each double implements one interface over public fields that the test sets and reads back
 * directly. The panel and audio doubles check their failure switch first, so their lists hold
 * accepted writes only. Some failures are returned and others thrown; the counters' throw is spent
 * after one call, while the audio and profile ones last until the test clears them. The HTTP
 * double uses up one queued answer per request.
 */
#pragma once
// In-memory doubles of the platform layer: each answers what a test scripts and records what
// was asked of it.
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "net/http_client.h"
#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/counters.h"
#include "platform/network.h"
#include "platform/power.h"

namespace tirvane_lib::fakes {

class FakePower final : public platform::PowerSource {
 public:
  Result<platform::PowerStatus> answer = platform::PowerStatus{};
  Result<platform::PowerStatus> status() override { return answer; }
};

class FakePanel final : public platform::PanelOpener {
 public:
  bool present = true;
  std::optional<platform::BrightnessRecord> record = platform::BrightnessRecord{1, 50, 50};
  bool accept = true;
  std::vector<platform::BrightnessRecord> written;

  std::unique_ptr<platform::PanelDevice> open() override {
    if (!present) return nullptr;
    // The device keeps a reference to this object and no state of its own. The panel must
    // therefore outlive every device it opens, and devices open at the same time see each other's
    // writes.
    return std::make_unique<Device>(*this);
  }

 private:
  struct Device final : platform::PanelDevice {
    explicit Device(FakePanel& p) : panel(p) {}
    std::optional<platform::BrightnessRecord> query() override { return panel.record; }
    bool set(const platform::BrightnessRecord& r) override {
      if (!panel.accept) return false;
      panel.written.push_back(r);
      // An accepted write becomes the next query's answer: after a set of {1, 50, 80}, query()
      // returns that instead of the initial {1, 50, 50}.
      panel.record = r;
      return true;
    }
    FakePanel& panel;
  };
};

class FakeCounters final : public platform::SystemCounters {
 public:
  platform::CpuTimes cpu_times{};
  platform::MemInfo mem{};
  std::vector<platform::IfCounters> list;
  bool throw_next = false;

  platform::CpuTimes cpu() override {
    std::lock_guard lock(mutex_);
    if (throw_next) {
      // Cleared before throwing, so the next call succeeds, which lets a test check recovery after
      // one bad sample. Only cpu() looks at this flag.
      throw_next = false;
      throw std::runtime_error("counter read failed");
    }
    return cpu_times;
  }
  platform::MemInfo memory() override {
    std::lock_guard lock(mutex_);
    return mem;
  }
  std::vector<platform::IfCounters> interfaces() override {
    std::lock_guard lock(mutex_);
    return list;
  }

 private:
  std::mutex mutex_;
};

class FakeAudio final : public platform::AudioEndpoints {
 public:
  std::expected<platform::EndpointReading, platform::AudioFailure> reading =
      platform::EndpointReading{};
  std::optional<platform::AudioFailure> write_failure;
  std::vector<float> set_levels;
  bool throw_on_read = false;

  std::expected<platform::EndpointReading, platform::AudioFailure> read_default() override {
    if (throw_on_read) throw std::runtime_error("endpoint vanished");
    return reading;
  }
  std::expected<void, platform::AudioFailure> set_master_volume(float level) override {
    if (write_failure) return std::unexpected(*write_failure);
    // The level is only recorded; reading does not follow it, so a test that expects the new
    // volume to be read back has to change reading itself.
    set_levels.push_back(level);
    return {};
  }
};

class FakeProfiles final : public platform::ProfileSource {
 public:
  std::optional<platform::ProfileSnapshot> profile;
  bool throw_on_read = false;
  std::optional<platform::ProfileSnapshot> internet_profile() override {
    if (throw_on_read) throw std::runtime_error("profile query failed");
    return profile;
  }
};

// Answers requests in order from a script and records them.
class FakeHttp final : public net::HttpClient {
 public:
  std::deque<Result<net::HttpResponse>> script;
  std::vector<net::HttpRequest> requests;

  Result<net::HttpResponse> get(const net::HttpRequest& request) override {
    // Recorded before the script is consulted, so a request that finds no answer left still counts
    // as made.
    requests.push_back(request);
    if (script.empty()) return fail("no answer scripted");
    // Moved out before the pop, because pop_front destroys the element that front() refers to.
    auto answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  static net::HttpResponse ok(std::string body, net::Headers headers = {}, int status = 200) {
    return net::HttpResponse{status, "", std::move(headers), std::move(body)};
  }
};

}  // namespace tirvane_lib::fakes
