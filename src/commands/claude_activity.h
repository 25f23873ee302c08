#pragma once
// The loopback endpoint that Claude Code's hooks and status-line wrapper post to, and the
// activity events made from its hook calls.
// No commands; event "claude-activity"; start step "activity-server".
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_server.h"
#include "shell/app.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::uint16_t kActivityPort = 7422;
// Hook bodies carry whole tool inputs and outputs (a Write of a large file), so the activity
// route reads far more than the status line, whose payload is small.
inline constexpr std::size_t kActivityBodyLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kStatusLineBodyLimit = 65536;

struct ClaudeActivityEvent {
  std::string session_id;
  std::string grid_state;
  std::string context_line;
  std::string detail_text;
  bool is_done = false;
  friend bool operator==(const ClaudeActivityEvent&, const ClaudeActivityEvent&) = default;
};
Json to_json(const ClaudeActivityEvent& event);

std::string json_str_field(const nlohmann::json& value, std::string_view key);
std::vector<std::string> multi_edit_file_names(const nlohmann::json& edits);

// The event for one hook body; none for a "Notification" of a kind the lintel does not show.
// A body that does not read as a hook payload counts as one with every field absent.
std::optional<ClaudeActivityEvent> activity_event(std::string_view body);
// Emits "claude-activity" for `body` when it maps to an event.
void handle_claude_activity(const shell::AppHandle& app, std::string_view body);

// The wait after `failed` failed binds: 500 ms doubling up to 16 s, then 30 s.
std::chrono::milliseconds bind_retry_delay(std::uint32_t failed);

struct ActivityServerConfig {
  std::uint16_t port = kActivityPort;
  // Whose connections are served: the uid owning the client's socket, absent when unknown.
  std::function<std::optional<uid_t>(const net::tcp::endpoint& client,
                                     const net::tcp::endpoint& server)>
      peer_uid;
  // Between bind attempts; the default waits on a timer of the runtime.
  std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> sleep;
  std::function<Result<net::tcp::acceptor>()> bind;  // default: 127.0.0.1:port
};

// The request handling of the endpoint: guard, routes, body limits.
net::Handlers activity_handlers(const shell::AppHandle& app, ActivityServerConfig config);

// Binds with back-off (for ever) and serves; completes with the running server.
boost::asio::awaitable<std::shared_ptr<net::HttpServer>> serve_activity(
    shell::AppHandle app, ActivityServerConfig config);

// The endpoint's port as managed state, which only a test registers (before the setup step);
// the program itself always serves on kActivityPort.
struct ActivityPort {
  std::uint16_t port = kActivityPort;
};

// The setup step's task: serve_activity on the app's runtime for the rest of the run.
void start_activity_server(const shell::AppHandle& app, ActivityServerConfig config = {});

}  // namespace tirvane_lib::commands
