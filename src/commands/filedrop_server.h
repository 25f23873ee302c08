#pragma once
// Commands start_file_server, stop_file_server; event "file-server-connection"; no start step
// (run() registers FileServerState). The share serves files dropped on the lintel to devices on
// the local network, behind a one-time token carried in the URL and its QR code.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/filedrop.h"
#include "net/http_server.h"
#include "platform/local_address.h"
#include "shell/app.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kFileServerConnectionEvent = "file-server-connection";
inline constexpr std::string_view kNoFilesToServe = "No valid files to serve";
inline constexpr std::string_view kSharingUnavailable = "File sharing is unavailable";
inline constexpr std::string_view kNoLanAddress =
    "The Local IP Address wasn't available in the network interfaces list/table";
// The device label that reaches the lintel is cut to this many bytes.
inline constexpr std::size_t kDeviceLabelLimit = 256;

struct SharedFile {
  std::string name;  // the path's last component
  std::string path;  // as dropped
};

// What a running share's handlers share.
struct FileShare {
  shell::AppHandle app;
  std::vector<SharedFile> files;
  std::string token;  // 32 lower-case hex digits; never logged
  std::atomic<std::uint32_t> refused{0};
  std::atomic<bool> connected{false};
};

struct FileServerInfo {
  std::string url;
  std::string qr_base64;
  std::uint16_t port = 0;
};
void to_json(Json& json, const FileServerInfo& info);

// The slot of the running share. Starts and stops hold `mutex` throughout; they run on the
// blocking pool, so waiting for it holds no worker.
struct FileServerState {
  std::mutex mutex;
  std::shared_ptr<net::HttpServer> running;
  // Where the share listens: the computer's address on the local network; tests bind loopback.
  std::function<Result<boost::asio::ip::address_v4>()> local_address;
};

// The first IPv4 address, in adapter order, of an interface with a default route.
Result<boost::asio::ip::address_v4> choose_lan_address(
    const std::vector<std::string>& default_interfaces,
    const std::vector<platform::InterfaceAddress>& addresses);
Result<boost::asio::ip::address_v4> lan_address(platform::LocalNetwork& network);

// 16 random bytes as 32 lower-case hex digits.
Result<std::string> new_share_token();

Result<FileServerInfo> start_file_server(const shell::AppHandle& app, FileServerState& state,
                                         const DroppedPaths& dropped,
                                         const std::vector<std::string>& paths);
void stop_file_server(FileServerState& state);

// The pieces of the share's answers.
using QueryMap = std::multimap<std::string, std::string, std::less<>>;
// Form fields of a query string; nothing when an escape is malformed or not UTF-8.
std::optional<QueryMap> decode_query(std::string_view query);
// Percent-escapes of a path segment; nothing when malformed or not UTF-8.
std::optional<std::string> decode_segment(std::string_view segment);
std::string encode_segment(std::string_view text);
// The first `t` of the query against the token, in constant time over its length.
bool token_matches(const QueryMap& query, std::string_view token);
void log_refused_request(FileShare& share, const net::tcp::endpoint& peer, std::string_view what);
std::string size_text(std::optional<std::uint64_t> bytes);
std::string escape_html(std::string_view text);
std::string render_file_row(const FileShare& share, std::size_t index);
std::string file_list_page(const FileShare& share);
// The User-Agent as the lintel gets it: printable ASCII and tabs only, else "Unknown Device".
std::string device_label(std::optional<std::string_view> user_agent);
std::string content_type_for(std::string_view path);
std::string download_name(std::string_view name);

// The two routes of a share.
net::Handlers file_share_handlers(std::shared_ptr<FileShare> share);

inline constexpr std::array kFileServerCommands{
    shell::Command{"start_file_server", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::vector<std::string>& paths) -> Result<FileServerInfo> {
                           auto state = r.app->state<FileServerState>();
                           if (!state) return fail(std::string(kSharingUnavailable));
                           return start_file_server(r.app, *state, dropped_paths(), paths);
                         },
                         shell::arg<std::vector<std::string>>("paths"));
                   }},
    shell::Command{"stop_file_server", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [&] {
                       if (auto state = r.app->state<FileServerState>()) stop_file_server(*state);
                     });
                   }},
};

}  // namespace tirvane_lib::commands
