/*
 * Serves the loopback endpoint for Claude Code's hooks and turns hook calls into short activity
 * events for the pages. start_activity_server launches serve_activity, which retries the bind
 * until it holds a listener and then starts the server with activity_handlers. Those handlers
 * check the connection's owner, then the request header, and then pass the body on by route. An
 * activity body runs through read_hook_payload and map_payload, with by_tool as the fallback, and
 * the result is emitted; a status-line body goes to handle_claude_statusline.
 */
#include "commands/claude_activity.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "commands/llm_usage.h"
#include "log/log.h"
#include "net/local_guard.h"
#include "net/peer_user.h"
#include "util/strict_json.h"
#include "util/text.h"

namespace tirvane_lib::commands {
using util::path_basename;
using util::truncate_chars;
namespace asio = boost::asio;
namespace http = net::http;
using nlohmann::json;

namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::claude_activity";

// Absent and empty stay distinct here; the mapping below picks its own fallback for an absent
// field.
struct HookPayload {
  std::optional<std::string> session_id, hook_event_name, tool_name;
  json tool_input;  // null when absent
  std::optional<std::string> notification_type, agent_type, trigger;
};

// Any fault makes the whole payload absent, as if the body had been `{}`.
HookPayload read_hook_payload(std::string_view body) {
  auto parsed = strict_json::parse(body);
  if (!parsed || !parsed->is_object()) return {};
  json& o = *parsed;
  HookPayload p;
  const std::pair<const char*, std::optional<std::string>*> texts[] = {
      {"session_id", &p.session_id}, {"hook_event_name", &p.hook_event_name},
      {"tool_name", &p.tool_name},   {"notification_type", &p.notification_type},
      {"agent_type", &p.agent_type}, {"trigger", &p.trigger}};
  for (const auto& [key, out] : texts) {
    auto value = strict_json::opt_string(o, key);
    // One unreadable field discards those already read as well, so no event is built from half a
    // payload.
    if (!value) return {};
    *out = std::move(*value);
  }
  // Moved, not copied: a tool's input may be megabytes.
  if (const auto input = o.find("tool_input"); input != o.end()) p.tool_input = std::move(*input);
  return p;
}

// Makes the event from the tool's name, matched exactly, and its input. A missing input field
// reads as an empty string, so the line may end after its verb. The session id stays empty here,
// because map_payload fills it in for its own rows and these alike.
ClaudeActivityEvent by_tool(const HookPayload& p) {
  const std::string n = p.tool_name.value_or("Unknown");
  const auto f = [&](std::string_view key) { return json_str_field(p.tool_input, key); };
  const auto base = [&](std::string_view key) { return path_basename(f(key)); };
  const auto row = [](std::string state, std::string line) {
    return ClaudeActivityEvent{{}, std::move(state), std::move(line), {}, false};
  };
  if (n == "Read") return row("read", "Reading " + base("file_path"));
  if (n == "Edit") return row("write", "Editing " + base("file_path"));
  if (n == "Write") return row("write", "Writing " + base("file_path"));
  if (n == "MultiEdit") {
    std::vector<std::string> names;
    if (p.tool_input.is_object()) {
      if (auto it = p.tool_input.find("edits"); it != p.tool_input.end() && it->is_array()) {
        names = multi_edit_file_names(*it);
      }
    }
    // The client's own shape names the file once, at the top; per-edit paths count where given.
    if (names.empty() && !base("file_path").empty()) names.push_back(base("file_path"));
    // One name is shown as it is; otherwise the count is, so two names give "Editing 2 files".
    return row("write", "Editing " + (names.size() == 1 ? names[0]
                                                        : std::to_string(names.size()) + " files"));
  }
  if (n == "NotebookRead") return row("read", "Reading " + base("notebook_path"));
  if (n == "NotebookEdit") return row("write", "Editing " + base("notebook_path"));
  if (n == "LS") return row("scan", "Listing " + base("path"));
  if (n == "Glob") return row("scan", "Finding " + truncate_chars(f("pattern"), 28));
  if (n == "Grep") return row("scan", "Searching \u00b7 " + truncate_chars(f("pattern"), 24));
  if (n == "Bash") return row("bash", "$ " + truncate_chars(f("command"), 30));
  if (n == "WebFetch") {
    const std::string url = f("url");
    std::string host = url;
    if (std::count(url.begin(), url.end(), '/') >= 2) {
      const auto first = url.find('/');
      const auto second = url.find('/', first + 1);
      const auto third = url.find('/', second + 1);
      host = url.substr(second + 1,
                        third == std::string::npos ? std::string::npos : third - second - 1);
    }
    return row("web", "Fetching " + truncate_chars(host, 28));
  }
  if (n == "WebSearch") return row("web", "Searching web \u00b7 " + truncate_chars(f("query"), 24));
  if (n == "Task" || n == "Agent") {
    const std::string d = f("description");
    return row("agent", d.empty() ? "Spawning agent" : truncate_chars(d, 30));
  }
  if (n == "TodoRead") return row("read", "Reading tasks");
  if (n == "TodoWrite") return row("write", "Updating tasks");
  // An unlisted tool appears under its own name. A body that could not be read ends here too, as
  // "thinking" with the line "Unknown".
  return row("thinking", truncate_chars(n, 30));
}

// Chooses the event by hook name. Only "Stop" sets is_done, and only a notification of another
// kind than those listed gives no event.
std::optional<ClaudeActivityEvent> map_payload(const HookPayload& p) {
  const std::string e = p.hook_event_name.value_or("");
  const auto row = [](std::string state, std::string line) {
    return ClaudeActivityEvent{{}, std::move(state), std::move(line), {}, false};
  };
  std::optional<ClaudeActivityEvent> event;
  if (e == "Stop") {
    event = ClaudeActivityEvent{{}, "done", "Done", {}, true};
  } else if (e == "UserPromptSubmit") {
    event = row("reasoning", "Reading your prompt");
  } else if (e == "PreCompact") {
    // An absent trigger compares unequal to "manual", so it counts as automatic.
    event = row("compact", p.trigger == "manual" ? "Compacting on request" : "Context is full");
  } else if (e == "PostCompact") {
    event = row("thinking", "Context compacted");
  } else if (e == "PostToolUse") {
    // The empty line is deliberate data: the state changes although there is nothing to say.
    event = row("thinking", "");
  } else if (e == "SubagentStop") {
    event = row("thinking", "Agent finished");
  } else if (e == "SubagentStart") {
    event = row("agent", truncate_chars(p.agent_type.value_or("agent"), 24) + " agent");
  } else if (e == "PostToolUseFailure") {
    event = row("error", truncate_chars(p.tool_name.value_or("Tool"), 24) + " failed");
  } else if (e == "Notification") {
    const std::string kind = p.notification_type.value_or("");
    if (kind == "idle_prompt" || kind == "agent_needs_input") {
      event = row("idle", "Waiting for your reply");
    } else if (kind == "permission_prompt") {
      event = row("permission", "Needs your approval");
    } else {
      return std::nullopt;
    }
  } else if (e == "PermissionRequest") {
    const std::string n = p.tool_name.value_or("Unknown");
    event = row("permission", n + " needs permission");
    // The detail is the command for Bash, else the base name of a string "file_path", else the
    // tool's name. The object test comes before the iterator is used, since the input may be null
    // or of another type.
    if (n == "Bash") {
      event->detail_text = truncate_chars(json_str_field(p.tool_input, "command"), 32);
    } else if (auto it =
                   p.tool_input.is_object() ? p.tool_input.find("file_path") : p.tool_input.end();
               p.tool_input.is_object() && it != p.tool_input.end() && it->is_string()) {
      event->detail_text = path_basename(it->get<std::string>());
    } else {
      event->detail_text = truncate_chars(n, 32);
    }
  } else {
    // Takes every hook name not listed above, a missing one included, so a new kind of hook still
    // yields an event.
    event = by_tool(p);
  }
  // Set once for all branches; an absent id becomes an empty string.
  event->session_id = p.session_id.value_or("");
  return event;
}

std::string_view sv(boost::beast::string_view v) { return {v.data(), v.size()}; }

// Drops the query, so "/claude-activity?x=1" matches its route. Without a "?" the search gives
// npos and the whole target remains. The result points into the request header and must not
// outlive it.
std::string_view path_of(boost::beast::string_view target) {
  return sv(target).substr(0, sv(target).find('?'));
}

}  // namespace

Json to_json(const ClaudeActivityEvent& e) {
  return Json{{"session_id", e.session_id},
              {"grid_state", e.grid_state},
              {"context_line", e.context_line},
              {"detail_text", e.detail_text},
              {"is_done", e.is_done}};
}

// Gives an empty string for a non-object, a missing key or a value that is not a string, so
// callers cannot tell these from a real empty string.
std::string json_str_field(const json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps the array's order and repeated names. Entries that are not objects, or lack a string path,
// are passed over without failing the rest.
std::vector<std::string> multi_edit_file_names(const json& edits) {
  std::vector<std::string> names;
  if (!edits.is_array()) return names;
  for (const auto& edit : edits) {
    if (edit.is_object()) {
      if (auto it = edit.find("file_path"); it != edit.end() && it->is_string()) {
        names.push_back(path_basename(it->get<std::string>()));
      }
    }
  }
  return names;
}

std::optional<ClaudeActivityEvent> activity_event(std::string_view body) {
  return map_payload(read_hook_payload(body));
}

void handle_claude_activity(const shell::AppHandle& app, std::string_view body) {
  if (auto event = activity_event(body)) app->emit("claude-activity", to_json(*event));
}

std::chrono::milliseconds bind_retry_delay(std::uint32_t failed) {
  // Capping the count at 6 keeps the shift small however long the retries go on. Five failures
  // give 500 << 5 = 16000 ms; six give 32000, which the next line lowers to 30000.
  const std::uint32_t doublings = std::min<std::uint32_t>(failed, 6);
  return std::chrono::milliseconds(std::min<std::uint64_t>(500ull << doublings, 30000));
}

// Builds the handlers with their own copies of `app` and the uid lookup, so they stay usable after
// this function's arguments are gone.
net::Handlers activity_handlers(const shell::AppHandle& app, ActivityServerConfig config) {
  net::Handlers handlers;
  auto peer_uid = config.peer_uid ? config.peer_uid : net::loopback_peer_uid;
  handlers.accept_peer = [peer_uid](const net::tcp::endpoint& local,
                                    const net::tcp::endpoint& peer) {
    // The lookup takes the client's endpoint first, whereas this callback receives the local one
    // first; swapped, it would ask for the owner of the wrong end of the connection.
    const auto owner = peer_uid(peer, local);
    // An unknown owner is refused just like a foreign one.
    if (owner && *owner == ::getuid()) return true;
    net::log_local_refusal(net::kPeerReason);
    return false;
  };
  handlers.admit = [](const net::RequestHeader& header, const net::tcp::endpoint&) {
    net::Admission admission;
    // Runs before the route is looked at, so a refused request gets the guard's status whether or
    // not its path exists.
    if (auto refusal = net::guard_local_request(header)) {
      net::log_local_refusal(refusal->reason);
      admission.refusal = net::Response{refusal->status, {}, {}, true};
      return admission;
    }
    const std::string_view path = path_of(header.target());
    const bool activity = path == "/claude-activity";
    if (!activity && path != "/claude-statusline") {
      admission.refusal = net::Response{http::status::not_found, {}, {}, true};
    } else if (header.method() != http::verb::post) {
      admission.refusal = net::Response{http::status::method_not_allowed, {}, {}, true};
    } else {
      // Set from the header alone, before the handler receives a body, because the two routes
      // differ widely in size.
      admission.body_limit = activity ? kActivityBodyLimit : kStatusLineBodyLimit;
    }
    return admission;
  };
  handlers.handle = [app](const net::RequestHeader& header, std::string body,
                          const net::tcp::endpoint&) {
    // The else branch may assume the status line, since admit refuses any path but these two. A
    // new route has to be added in both places.
    if (path_of(header.target()) == "/claude-activity") {
      handle_claude_activity(app, body);
    } else {
      handle_claude_statusline(app, body);
    }
    // The reply is the same whether or not the body could be read or led to an event.
    return net::Response{};
  };
  return handlers;
}

// Takes `app` and `config` by value, so the coroutine's frame owns them across its waits;
// references could dangle once the caller has returned.
asio::awaitable<std::shared_ptr<net::HttpServer>> serve_activity(shell::AppHandle app,
                                                                 ActivityServerConfig config) {
  auto& io = app->runtime().io();
  if (!config.bind) {
    config.bind = [&io, port = config.port] {
      return net::bind_listener(io, {asio::ip::address_v4::loopback(), port});
    };
  }
  if (!config.sleep) {
    // This lambda is itself a coroutine and reads its captured `io` through the closure, which
    // therefore must outlive the wait. It does, being stored in `config` in the frame.
    config.sleep = [&io](std::chrono::milliseconds wait) -> asio::awaitable<void> {
      asio::steady_timer timer(io, wait);
      // Receives the timer's error in place of an exception, so a wait cut short merely leads to
      // the next bind attempt.
      boost::system::error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    };
  }
  std::uint32_t failed = 0;
  for (;;) {
    auto bound = config.bind();
    if (bound) {
      logging::info(kTarget, "Claude activity server listening on 127.0.0.1:{} (attempt {})",
                    config.port, std::uint64_t(failed) + 1);
      co_return net::HttpServer::start(io, std::move(*bound), activity_handlers(app, config));
    }
    // Warns on attempts 1, 21, 41 and so on. Once the delay has reached 30 seconds, that is about
    // one warning in ten minutes.
    if (failed % 20 == 0) {
      logging::warn(kTarget,
                    "Claude activity server could not bind port {} (attempt {}), retrying: {}",
                    config.port, std::uint64_t(failed) + 1, bound.error());
    }
    co_await config.sleep(bind_retry_delay(failed));
    // Stops at the maximum, as wrapping to 0 would bring back the short delays.
    if (failed != UINT32_MAX) ++failed;
  }
}

void start_activity_server(const shell::AppHandle& app, ActivityServerConfig config) {
  // Serves for the rest of the run; the server is kept here, as nothing ever stops it.
  static std::mutex mutex;
  // Written by the completion handler below and so guarded by the mutex. It stays empty until a
  // bind has succeeded, and a second start would replace the server held here.
  static std::shared_ptr<net::HttpServer> running;
  // Returns at once while binding goes on in the runtime, so the caller cannot take the port to be
  // open yet.
  asio::co_spawn(app->runtime().io(), serve_activity(app, std::move(config)),
                 [](std::exception_ptr, std::shared_ptr<net::HttpServer> server) {
                   std::lock_guard lock(mutex);
                   running = std::move(server);
                 });
}

}  // namespace tirvane_lib::commands
