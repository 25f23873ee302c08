#pragma once
// Event "filedrop://dropped"; start step "file drop" (the lintel window's drop handler). The
// set of dropped paths is the gate of the file share: only what the user dropped can be shared.
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/window.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kFileDropEvent = "filedrop://dropped";
inline constexpr std::size_t kDroppedPathLimit = 1000;

// A path's identity, compared component by component: repeated "/" and "." components do not
// count, letter case does, and ".." is kept as it stands, never resolved, so "/dropped/../x"
// is not "/x".
std::string path_key(std::string_view path);

// A path's bytes as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_text(std::string_view path);

class DroppedPaths {
 public:
  // The set as one holder sees it.
  class Members {
   public:
    bool contains(std::string_view path) const { return keys_.contains(path_key(path)); }
    std::size_t size() const { return keys_.size(); }

   private:
    friend class DroppedPaths;
    explicit Members(const std::set<std::string, std::less<>>& keys) : keys_(keys) {}
    const std::set<std::string, std::less<>>& keys_;
  };

  // Records one drop: empties the set first when it would pass the limit, then inserts.
  // Nothing is recorded once the set is unusable.
  void record(const std::vector<std::string>& paths);
  // Runs `read` with the lock held; false, without running it, when the set is unusable.
  bool read(const std::function<void(const Members&)>& read) const;

  // An insert that threw left the set in doubt: from then on nothing is recorded or shared.
  bool usable() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> keys_;
  mutable bool poisoned_ = false;
};

// The set of this run.
DroppedPaths& dropped_paths();

// Records a completed drop and emits "filedrop://dropped" with its paths as text, duplicates
// kept, in delivery order. Other phases are ignored. Main thread.
void on_file_drop(const shell::AppHandle& app, DroppedPaths& set, const shell::FileDrop& drop);

// The start step: hooks the drop events of the lintel window `main`.
void start_file_drop(const shell::AppHandle& app);

}  // namespace tirvane_lib::commands
