/*
 * A test fills in public fields, then the code under test asks the platform for a manager and
 * reaches the sessions through it. Reads hand back those fields, while the control calls go
 * through one private recorder that logs the request as text and returns the scripted verdict.
 * Within a session only the request log is behind a mutex, so the answer fields have to be set
 * before another thread starts calling. Gates stop a call partway on the calling thread until the
 * test opens them.
 */
#pragma once
// In-memory media sessions and browser windows: each session answers what the test scripts,
// records the requests it gets, and can hold a reading until the test lets it go.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media.h"

namespace tirvane_lib::fakes {

// A gate that holds whoever waits on it until it is opened; opened for good on destruction.
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so a waiter that has just found the gate shut cannot miss the wake-up
      // that follows. Nothing sets it back, so a gate works once.
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class FakeMediaSession final : public platform::MediaSession {
 public:
  std::optional<platform::PlaybackStatus> status_answer = platform::PlaybackStatus::Paused;
  std::optional<std::string> app_id = "spotify.exe";
  Result<platform::MediaProps> props = platform::MediaProps{"Song", "Artist", "Album"};
  Result<platform::PlaybackSnap> snap = platform::PlaybackSnap{};
  std::optional<platform::TimelineSnap> line;
  std::optional<std::string> art;
  Result<bool> accept = true;
  // When set, properties() waits for it to open.
  std::shared_ptr<Gate> hold_properties;
  std::shared_ptr<Gate> hold_requests;

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t art_cap_asked = 0;

  std::optional<platform::PlaybackStatus> status() override { return status_answer; }
  std::optional<std::string> source_app_id() override { return app_id; }
  Result<platform::MediaProps> properties() override {
    // The local copy keeps the gate alive for as long as this thread waits on it.
    if (auto gate = hold_properties) gate->wait();
    return props;
  }
  Result<platform::PlaybackSnap> playback() override {
    auto s = snap;
    // A snapshot without its own status borrows status_answer, so playback() and status() agree by
    // default. Only the copy is filled in; snap stays as the test left it.
    if (s && !s->status) s->status = status_answer;
    return s;
  }
  std::optional<platform::TimelineSnap> timeline() override { return line; }
  std::optional<std::string> thumbnail(std::size_t max_bytes) override {
    art_cap_asked = max_bytes;
    // Art exactly at the cap still passes: 100 bytes are returned for a cap of 100 and refused for
    // 99.
    if (art && art->size() > max_bytes) return std::nullopt;
    return art;
  }
  Result<bool> toggle_play_pause() override { return record("play_pause"); }
  Result<bool> next() override { return record("next"); }
  Result<bool> previous() override { return record("previous"); }
  Result<bool> seek_ticks(std::int64_t ticks) override {
    return record("seek " + std::to_string(ticks));
  }
  Result<bool> set_shuffle(bool active) override {
    return record(std::string("shuffle ") + (active ? "true" : "false"));
  }
  Result<bool> set_repeat(platform::AutoRepeat mode) override {
    // Indexed by the enum's numeric value, so value 1 is logged as "repeat Track". The order must
    // match AutoRepeat, and values must stay within 0 to 2.
    const char* names[] = {"None", "Track", "List"};
    return record(std::string("repeat ") + names[static_cast<int>(mode)]);
  }

 private:
  Result<bool> record(std::string request) {
    // Waits before taking the lock, so requests() stays callable while a request is held, and the
    // held request is missing from the log until the gate opens.
    if (auto gate = hold_requests) gate->wait();
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    // The request is logged even when the scripted answer is false or an error.
    return accept;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

class FakeMediaPlatform final : public platform::MediaPlatform {
 public:
  std::shared_ptr<FakeMediaSession> current;
  std::vector<std::shared_ptr<FakeMediaSession>> sessions;
  std::optional<std::string> failure;  // request_manager fails with it

  // A playing or paused session, added to the list.
  std::shared_ptr<FakeMediaSession> add(platform::PlaybackStatus status) {
    auto s = std::make_shared<FakeMediaSession>();
    s->status_answer = status;
    // Leaves current alone; a test that wants this to be the current session assigns it as well.
    sessions.push_back(s);
    return s;
  }

  Result<std::shared_ptr<platform::MediaManager>> request_manager() override {
    if (failure) return fail(*failure);
    // The manager copies the pointers, so later changes to current or sessions show only in
    // managers requested afterwards. The sessions themselves are shared, and edits to them show at
    // once.
    return std::make_shared<Manager>(current, sessions);
  }

 private:
  struct Manager final : platform::MediaManager {
    Manager(std::shared_ptr<FakeMediaSession> c, std::vector<std::shared_ptr<FakeMediaSession>> l)
        : cur(std::move(c)), list(std::move(l)) {}
    std::shared_ptr<platform::MediaSession> current() override { return cur; }
    std::shared_ptr<platform::MediaSession> at(std::size_t i) override {
      return i < list.size() ? list[i] : nullptr;
    }
    std::shared_ptr<FakeMediaSession> cur;
    std::vector<std::shared_ptr<FakeMediaSession>> list;
  };
};

class FakeWindowLister final : public platform::BrowserWindows {
 public:
  std::vector<std::string> titles;
  int asked = 0;
  std::vector<std::string> visible_browser_titles() override {
    ++asked;
    return titles;
  }
};

}  // namespace tirvane_lib::fakes
