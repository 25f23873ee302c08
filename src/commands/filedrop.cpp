/*
 * Keeps the set of paths the user has dropped on the window and tells the pages about each
 * completed drop. Paths go through path_key both when stored and when looked up, so different
 * spellings of one path meet. One mutex guards the set, and an exception while recording or
 * reading closes it for good.
 */
#include "commands/filedrop.h"

#include <glib.h>

#include <exception>

#include "shell/asset_scheme.h"
#include "util/json.h"

namespace tirvane_lib::commands {

std::string path_key(std::string_view path) {
  std::string key;
  if (path.starts_with('/')) key = "/";
  while (!path.empty()) {
    // Without a further slash the rest of the text is the component. "/a//./b/" becomes "/a/b",
    // and "/" stays "/".
    const auto end = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += part;
  }
  return key;
}

std::string lossy_text(std::string_view path) {
  gchar* valid = g_utf8_make_valid(path.data(), gssize(path.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

namespace {

// Marks the set unusable when its holder leaves by an exception.
class Holder {
 public:
  Holder(std::mutex& mutex, bool& poisoned)
      : lock_(mutex), poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
  ~Holder() {
    // Compared with the count at entry, so an exception already unwinding then doesn't count. This
    // body runs before lock_ is released, so the flag is written under the mutex.
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }
  bool poisoned() const { return poisoned_; }

 private:
  std::lock_guard<std::mutex> lock_;
  bool& poisoned_;
  int exceptions_;
};

}  // namespace

void DroppedPaths::record(const std::vector<std::string>& paths) {
  Holder holder(mutex_, poisoned_);
  if (holder.poisoned()) return;
  if (keys_.size() + paths.size() > kDroppedPathLimit) keys_.clear();
  for (const auto& path : paths) keys_.insert(path_key(path));
}

bool DroppedPaths::read(const std::function<void(const Members&)>& read) const {
  Holder holder(mutex_, poisoned_);
  if (holder.poisoned()) return false;
  read(Members(keys_));
  return true;
}

bool DroppedPaths::usable() const {
  std::lock_guard lock(mutex_);
  return !poisoned_;
}

DroppedPaths& dropped_paths() {
  static DroppedPaths set;
  return set;
}

void on_file_drop(const shell::AppHandle& app, DroppedPaths& set, const shell::FileDrop& drop) {
  if (drop.phase != shell::FileDrop::Phase::Drop) return;
  Json payload = Json::array();
  for (const auto& path : drop.paths) payload.push_back(lossy_text(path));
  // Recorded before the event goes out, so a page that reacts at once finds the paths in the set.
  set.record(drop.paths);
  app->emit(kFileDropEvent, payload);
}

void start_file_drop(const shell::AppHandle& app) {
  // The pages show thumbnails of dropped pictures, and of nothing else.
  shell::set_asset_scope([](std::string_view path) {
    bool dropped = false;
    dropped_paths().read([&](const DroppedPaths::Members& members) { dropped = members.contains(path); });
    return dropped;
  });
  auto main = app->window("main");
  if (!main) return;
  // Held weakly so that the handler doesn't keep the app alive; once the app is gone, a drop does
  // nothing.
  main->on_file_drop([weak = std::weak_ptr(app)](const shell::FileDrop& drop) {
    if (auto app = weak.lock()) on_file_drop(app, dropped_paths(), drop);
  });
}

}  // namespace tirvane_lib::commands
