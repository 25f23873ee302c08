#pragma once
// The self-updater of a direct installation: the release feed, the signed download, the atomic
// replacement of the executable, and the plugin commands through which the pages drive it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "shell/ipc.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::shell {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // release feeds, tried in this order
  std::string public_key;              // minisign; empty: the updater is unavailable
  std::string current_version;
  std::filesystem::path executable;  // the file an install replaces
  std::string target = "";           // the feed's platform key; empty: this machine's
  std::chrono::milliseconds feed_timeout{30'000};
  std::chrono::milliseconds download_timeout{15 * 60'000};
  std::chrono::milliseconds stall_timeout{30'000};
  std::size_t max_feed = 1 << 20;
  std::size_t max_download = 512u << 20;
};

// One release as the feed describes it.
struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;  // the minisign signature file's text
  Json raw;               // the feed document
};

// "linux-x86_64", "linux-aarch64", ...: the key of this machine's build in a feed.
std::string_view this_target();

// The release in a feed document for `target`. Errors name what is missing.
Result<UpdateInfo> parse_feed(std::string_view body, std::string_view target);

// True when `candidate` is a higher semantic version than `current`; leading "v"s are ignored.
// Errors when either is no semantic version.
Result<bool> is_newer(std::string_view candidate, std::string_view current);

// Replaces `target` with `bytes` in one step: a temporary file beside it, flushed, given the
// old file's mode, then renamed over it. On any failure the old file is untouched. Leftovers of
// an install that was killed are removed first. `before_rename` is a test seam.
Result<void> replace_executable(const std::filesystem::path& target, std::string_view bytes,
                                const std::function<void()>& before_rename = {});

class Updater {
 public:
  struct Progress {
    std::function<void(std::uint64_t content_length)> started{};
    std::function<void(std::size_t chunk)> chunk{};
    std::function<void()> finished{};
  };

  explicit Updater(UpdaterConfig config,
                   std::shared_ptr<net::HttpClient> http = net::make_http_client());

  const UpdaterConfig& config() const { return config_; }

  // The newer release, or none when the feed offers nothing above the running version.
  Result<std::optional<UpdateInfo>> check();
  // Downloads the release and checks its signature; the verified bytes.
  Result<std::string> download(const UpdateInfo& update, const Progress& progress);
  // download, then replace_executable.
  Result<void> download_and_install(const UpdateInfo& update, const Progress& progress,
                                    const std::function<void()>& before_rename = {});

  // The pages hold found updates by id until they close them.
  std::uint32_t keep(UpdateInfo update);
  std::optional<UpdateInfo> find(std::uint32_t rid) const;
  bool close(std::uint32_t rid);

 private:
  Result<void> available() const;

  UpdaterConfig config_;
  std::shared_ptr<net::HttpClient> http_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, UpdateInfo> kept_;
  std::uint32_t next_rid_ = 1;
};

// The plugin commands: "plugin:updater|check" (null or {rid, currentVersion, version, date,
// body, rawJson}), "plugin:updater|download_and_install" {rid, onEvent} with Started,
// Progress and Finished on channel onEvent and a restart afterwards, "plugin:resources|close"
// {rid}. They use the Updater the application manages; without one, updates are unavailable.
Result<Json> updater_check(Request& request);
Result<Json> updater_download_and_install(Request& request);
Result<Json> resources_close(Request& request);

}  // namespace tirvane_lib::shell
