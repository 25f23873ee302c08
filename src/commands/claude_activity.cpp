#include "commands/claude_activity.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "commands/llm_usage.h"
#include "net/peer_user.h"
#include "shell/log.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands {
namespace asio = boost::asio;
namespace http = net::http;
using nlohmann::json;

namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::claude_activity";

struct HookPayload {
  std::optional<std::string> session_id, hook_event_name, tool_name;
  json tool_input;  // null when absent
  std::optional<std::string> notification_type, agent_type, trigger;
};

// Any fault makes the whole payload absent, as if the body had been `{}`.
HookPayload read_hook_payload(std::string_view body) {
  auto parsed = strict_json::parse(body);
  if (!parsed || !parsed->is_object()) return {};
  const json& o = *parsed;
  HookPayload p;
  const std::pair<const char*, std::optional<std::string>*> texts[] = {
      {"session_id", &p.session_id}, {"hook_event_name", &p.hook_event_name},
      {"tool_name", &p.tool_name},   {"notification_type", &p.notification_type},
      {"agent_type", &p.agent_type}, {"trigger", &p.trigger}};
  for (const auto& [key, out] : texts) {
    auto value = strict_json::opt_string(o, key);
    if (!value) return {};
    *out = std::move(*value);
  }
  if (const json* input = strict_json::opt_value(o, "tool_input")) p.tool_input = *input;
  return p;
}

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
  return row("thinking", truncate_chars(n, 30));
}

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
    event = row("compact", p.trigger == "manual" ? "Compacting on request" : "Context is full");
  } else if (e == "PostCompact") {
    event = row("thinking", "Context compacted");
  } else if (e == "PostToolUse") {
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
    event = by_tool(p);
  }
  event->session_id = p.session_id.value_or("");
  return event;
}

bool printable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

bool loopback_host(std::string_view value) {
  std::string_view host = value;
  if (value.starts_with('[')) {
    if (const auto close = value.find(']'); close != std::string_view::npos)
      host = value.substr(0, close + 1);
  } else if (const auto colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string_view sv(boost::beast::string_view v) { return {v.data(), v.size()}; }

std::string_view path_of(boost::beast::string_view target) {
  return sv(target).substr(0, sv(target).find('?'));
}

}  // namespace

std::atomic<std::uint32_t> refused_request_count{0};

Json to_json(const ClaudeActivityEvent& e) {
  return Json{{"session_id", e.session_id},
              {"grid_state", e.grid_state},
              {"context_line", e.context_line},
              {"detail_text", e.detail_text},
              {"is_done", e.is_done}};
}

std::string json_str_field(const json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string path_basename(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return std::string(text.substr(0, i)) + "\u2026";
    ++chars;
  }
  return std::string(text);
}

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

std::optional<Refusal> guard_local_request(const net::RequestHeader& header) {
  if (header.find(http::field::origin) != header.end()) {
    return Refusal{http::status::forbidden, kOriginReason};
  }
  // Two Host headers could name different hosts to different readers; accept exactly one.
  const auto hosts = header.equal_range(http::field::host);
  if (std::distance(hosts.first, hosts.second) != 1 || !printable(sv(hosts.first->value())) ||
      !loopback_host(sv(hosts.first->value()))) {
    return Refusal{http::status::forbidden, kHostReason};
  }
  const auto type = header.find(http::field::content_type);
  if (type == header.end() || !printable(sv(type->value()))) {
    return Refusal{http::status::unsupported_media_type, kTypeReason};
  }
  std::string_view value = sv(type->value());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (!value.starts_with("application/json")) {
    return Refusal{http::status::unsupported_media_type, kTypeReason};
  }
  return std::nullopt;
}

void log_local_refusal(std::string_view reason, std::atomic<std::uint32_t>& counter) {
  std::uint32_t seen = counter.load();
  // Saturating, so that a very long run never wraps round into logging again.
  while (seen != UINT32_MAX && !counter.compare_exchange_weak(seen, seen + 1)) {
  }
  const std::uint64_t n = std::uint64_t(seen) + 1;
  if (n <= 5) {
    logging::warn("security", "local server: refused a request because {}", reason);
  } else if (n == 6) {
    logging::warn("security", "local server: more refused requests; not logging the rest this run");
  }
}

std::chrono::milliseconds bind_retry_delay(std::uint32_t failed) {
  const std::uint32_t doublings = std::min<std::uint32_t>(failed, 6);
  return std::chrono::milliseconds(std::min<std::uint64_t>(500ull << doublings, 30000));
}

net::Handlers activity_handlers(const shell::AppHandle& app, ActivityServerConfig config) {
  net::Handlers handlers;
  auto peer_uid = config.peer_uid ? config.peer_uid : net::loopback_peer_uid;
  handlers.accept_peer = [peer_uid](const net::tcp::endpoint& local,
                                    const net::tcp::endpoint& peer) {
    const auto owner = peer_uid(peer, local);
    if (owner && *owner == ::getuid()) return true;
    log_local_refusal(kPeerReason);
    return false;
  };
  handlers.admit = [](const net::RequestHeader& header, const net::tcp::endpoint&) {
    net::Admission admission;
    if (auto refusal = guard_local_request(header)) {
      log_local_refusal(refusal->reason);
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
      admission.body_limit = activity ? kActivityBodyLimit : kStatusLineBodyLimit;
    }
    return admission;
  };
  handlers.handle = [app](const net::RequestHeader& header, std::string body,
                          const net::tcp::endpoint&) {
    if (path_of(header.target()) == "/claude-activity") {
      handle_claude_activity(app, body);
    } else {
      handle_claude_statusline(app, body);
    }
    return net::Response{};
  };
  return handlers;
}

asio::awaitable<std::shared_ptr<net::HttpServer>> serve_activity(shell::AppHandle app,
                                                                 ActivityServerConfig config) {
  auto& io = app->runtime().io();
  if (!config.bind) {
    config.bind = [&io, port = config.port] {
      return net::bind_listener(io, {asio::ip::address_v4::loopback(), port});
    };
  }
  if (!config.sleep) {
    config.sleep = [&io](std::chrono::milliseconds wait) -> asio::awaitable<void> {
      asio::steady_timer timer(io, wait);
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
    if (failed % 20 == 0) {
      logging::warn(kTarget,
                    "Claude activity server could not bind port {} (attempt {}), retrying: {}",
                    config.port, std::uint64_t(failed) + 1, bound.error());
    }
    co_await config.sleep(bind_retry_delay(failed));
    if (failed != UINT32_MAX) ++failed;
  }
}

void start_activity_server(const shell::AppHandle& app, ActivityServerConfig config) {
  // Serves for the rest of the run; the server is kept here, as nothing ever stops it.
  static std::mutex mutex;
  static std::shared_ptr<net::HttpServer> running;
  asio::co_spawn(app->runtime().io(), serve_activity(app, std::move(config)),
                 [](std::exception_ptr, std::shared_ptr<net::HttpServer> server) {
                   std::lock_guard lock(mutex);
                   running = std::move(server);
                 });
}

}  // namespace tirvane_lib::commands
