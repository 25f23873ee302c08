/*
 * Adds two things to Claude Code's settings.json and takes them out again: hook entries that post
 * events to a local port, and a statusLine that runs a generated shell script. Both installers
 * read the file through read_claude_settings, edit the parsed object in memory and write it back
 * through write_json_atomically only when it differs from what was read. The status line also
 * keeps state on disk beside the settings: the script, a sidecar with the user's earlier command,
 * and a backup of the earlier value. That backup has to exist before settings.json is changed, and
 * is deleted only after settings.json has been restored.
 */
#include "commands/claude_settings.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "log/log.h"
#include "util/atomic_file.h"
#include "util/env_path.h"
#include "util/process.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::claude_settings";

// Looks at the name itself without following a symbolic link, so a dangling link still counts as
// there. A lookup error counts as absent.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Uses the overload that does not throw; a file that is already gone is no error either.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// For a missing path on Linux this gives "No such file or directory (os error 2)".
std::string error_text(const std::error_code& ec) {
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

// A folder that already exists is a success, so callers need not check first.
Result<void> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("Failed to create .claude dir: {}", error_text(ec)));
  return {};
}

// A statusLine that runs the wrapper, by either flavour's script name.
bool runs_wrapper(const Json& status_line) {
  // The value comes from a file people edit by hand, so its shape is checked at each level before
  // it is used.
  if (!status_line.is_object()) return false;
  const auto it = status_line.find("command");
  if (it == status_line.end() || !it->is_string()) return false;
  const auto& command = it->get_ref<const std::string&>();
  return command.find(kStatusLineScript) != std::string::npos ||
         command.find(kLegacyStatusLineScript) != std::string::npos;
}

// The command of a saved statusLine, never the wrapper itself (it would run itself for ever).
std::optional<std::string> previous_command(const Json& value) {
  if (!value.is_object() || runs_wrapper(value)) return std::nullopt;
  const auto it = value.find("command");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The whole file, or the system's error text. A folder in the file's place fails here too,
// where a stream would read it as an empty file.
Result<std::string> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before it delivers data; that is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (n == 0) break;
    // A read may return fewer bytes than the buffer holds, so only the n bytes delivered are
    // taken.
    text.append(buffer, std::size_t(n));
  }
  ::close(fd);
  return text;
}

// Empty text is blank too, because the search then finds nothing either.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The backup when it is an object holding `had_statusline`; anything else counts as none.
std::optional<Json> read_backup(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  auto parsed = strict_json::parse_document(*text);
  // Callers may index `had_statusline` without a check after this, but `prior_value` is not
  // checked here and they must test for it.
  if (!parsed || !parsed->is_object() || !parsed->contains("had_statusline")) return std::nullopt;
  return std::move(*parsed);
}

// Makes the text one literal word for a POSIX shell. Nothing can be escaped inside single quotes,
// so each quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Builds {"hooks": [{"command": "curl ...", "type": "command"}]}, the shape is_own_activity_hook
// looks for; the two must change together.
Json hook_entry(std::uint16_t port) {
  return Json{{"hooks",
               Json::array({Json{{"command", activity_hook_command(port)}, {"type", "command"}}})}};
}

// Checks with the default port, so an entry made for another port is not found here.
bool has_own_hook(const Json& settings) {
  const auto hooks = settings.find("hooks");
  if (hooks == settings.end() || !hooks->is_object()) return false;
  for (const auto event : kActivityHookEvents) {
    const auto list = hooks->find(std::string(event));
    if (list == hooks->end() || !list->is_array()) continue;
    for (const auto& entry : *list) {
      if (is_own_activity_hook(entry)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<fs::path> default_claude_dir() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".claude";
}

std::optional<fs::path> claude_config_dir() {
  if (auto configured = env_path("CLAUDE_CONFIG_DIR")) return configured;
  return default_claude_dir();
}

Result<fs::path> require_claude_config_dir() {
  if (auto dir = claude_config_dir()) return *dir;
  return fail("Cannot resolve home directory");
}

std::string normalize_dir_for_compare(const fs::path& dir) {
  // The size test keeps the root folder: "/home/a/.claude//" becomes "/home/a/.claude", but "/"
  // stays "/".
  std::string text = dir.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  // Resolves symbolic links, so a configured path that links to the other folder compares equal.
  // It needs an existing path; if either one fails, both are compared as text.
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return normalize_dir_for_compare(a) == normalize_dir_for_compare(b);
}

// Callers must tell three outcomes apart: an error, where they stop before writing the settings;
// no value, where there is nothing to edit; and an object, which they may index by member name.
Result<std::optional<Json>> read_claude_settings(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return std::nullopt;
  auto read = read_file(path);
  if (!read) return fail(fmt::format("Failed to read {}: {}", path.string(), read.error()));
  std::string text = std::move(*read);
  if (!is_valid_utf8(text)) {
    return fail(
        fmt::format("Failed to read {}: stream did not contain valid UTF-8", path.string()));
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // An empty file is treated as an object without members rather than as broken JSON. The byte
  // order mark is removed first, so a file holding only that mark also ends up here.
  if (blank(text)) return Json::object();
  auto parsed = strict_json::parse_document(text);
  if (!parsed) {
    return fail(fmt::format(
        "{} is not valid JSON ({}). Tirvane left it untouched -- fix the file, then try again.",
        path.string(), parsed.error()));
  }
  // Valid JSON such as [] or 5 is refused, because the installers look up and set named members.
  if (!parsed->is_object()) {
    return fail(fmt::format("{} does not contain a JSON object, so Tirvane left it untouched.",
                            path.string()));
  }
  return std::move(*parsed);
}

// This text is also how an installed entry is recognised: is_own_activity_hook compares the whole
// string. After a change here, entries with the former text are no longer found or removed unless
// that text is kept for comparison, as kLegacyActivityHookCommand is. The closing "|| true" makes
// the hook succeed even when nothing listens on the port.
std::string activity_hook_command(std::uint16_t port) {
  return fmt::format(
      "curl -s --max-time 2 --connect-timeout 1 -X POST http://127.0.0.1:{}/claude-activity "
      "-H \"Content-Type: application/json\" -d @- || true",
      port);
}

bool is_own_activity_hook(const Json& entry, std::uint16_t port) {
  if (!entry.is_object()) return false;
  const auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array() || hooks->empty()) return false;
  // hook_entry writes one command per entry, so the first is the one to compare.
  const Json& first = hooks->front();
  if (!first.is_object()) return false;
  const auto command = first.find("command");
  if (command == first.end() || !command->is_string()) return false;
  const auto& text = command->get_ref<const std::string&>();
  // The port is part of the text: an entry installed for port 8000 does not match when asked about
  // 7422. The legacy text has its port fixed and matches whatever port is given.
  return text == kLegacyActivityHookCommand || text == activity_hook_command(port);
}

std::optional<ClientVersion> parse_client_version(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == 'v')) text.remove_prefix(1);
  ClientVersion v{};
  int consumed = 0;
  // sscanf needs a terminated string, which a string_view does not promise, so the head is copied;
  // a version fits well within 64 characters.
  const std::string head(text.substr(0, 64));
  // The %n is not counted in the result, so 3 means that all three numbers were read. "v2.1.76
  // (Claude Code)" gives {2, 1, 76}, while "2.1" yields two numbers and so no version.
  if (std::sscanf(head.c_str(), "%d.%d.%d%n", &v[0], &v[1], &v[2], &consumed) != 3) return std::nullopt;
  return v;
}

std::optional<ClientVersion> installed_client_version() {
  const auto out = util::run_for_output({"claude", "--version"}, std::chrono::seconds(5));
  return out ? parse_client_version(*out) : std::nullopt;
}

std::vector<std::string_view> hook_events_for(const std::optional<ClientVersion>& version) {
  std::vector<std::string_view> events;
  for (const auto event : kActivityHookEvents) {
    const auto since = std::find_if(kHookEventsSince.begin(), kHookEventsSince.end(),
                                    [&](const HookEventSince& s) { return s.event == event; });
    // Arrays compare from the first number on: {2, 1, 75} is below {2, 1, 76}, so PostCompact is
    // left out, while {2, 2, 0} is not below it and keeps the event. An event without an entry in
    // the table is kept for each version.
    if (version && since != kHookEventsSince.end() && *version < since->version) continue;
    events.push_back(event);
  }
  return events;
}

Result<void> install_claude_hooks(const fs::path& folder, bool enable, std::uint16_t port,
                                  const std::vector<std::string_view>& events) {
  const fs::path file = folder / "settings.json";
  auto read = read_claude_settings(file);
  if (!read) return fail(read.error());
  // Switching off without a settings file has nothing to remove and must not create one.
  if (!*read && !enable) return {};
  Json doc = read->value_or(Json::object());
  // Kept for the comparison at the end, so that a call which changes nothing does not rewrite the
  // user's file.
  const Json before = doc;

  if (enable) {
    if (!doc.contains("hooks")) doc["hooks"] = Json::object();
    Json& hooks = doc["hooks"];
    // Nothing has been written yet, so a value of another type stays as the user left it.
    if (!hooks.is_object()) return fail("hooks is not an object");
    for (const auto event : kActivityHookEvents) {
      const bool wanted = std::find(events.begin(), events.end(), event) != events.end();
      const std::string key(event);
      if (!wanted) {
        // An event this client does not know: our entry leaves, and an array that held only it.
        const auto list = hooks.find(key);
        if (list == hooks.end() || !list->is_array()) continue;
        Json kept = Json::array();
        for (auto& entry : *list) {
          if (!is_own_activity_hook(entry, port)) kept.push_back(std::move(entry));
        }
        if (kept.size() == list->size()) continue;
        if (kept.empty()) hooks.erase(list);
        else *list = std::move(kept);
        continue;
      }
      // Indexing a missing key inserts null, which the next line turns into an empty array. A
      // value of some other type is the user's and is skipped.
      Json& list = hooks[key];
      if (list.is_null()) list = Json::array();
      if (!list.is_array()) continue;
      const bool present = std::any_of(
          list.begin(), list.end(), [&](const Json& e) { return is_own_activity_hook(e, port); });
      // An entry with the legacy command counts as present too, so enabling again, or over an
      // earlier installation, adds no second one.
      if (!present) list.push_back(hook_entry(port));
    }
  } else {
    const auto hooks_it = doc.find("hooks");
    if (hooks_it == doc.end() || !hooks_it->is_object()) return {};
    Json& hooks = *hooks_it;
    // Goes through the full event list and ignores `events`, so an entry is found whichever client
    // version it was installed for.
    for (const auto event : kActivityHookEvents) {
      const auto list = hooks.find(std::string(event));
      if (list == hooks.end() || !list->is_array()) continue;
      Json kept = Json::array();
      for (auto& entry : *list) {
        if (!is_own_activity_hook(entry, port)) kept.push_back(std::move(entry));
      }
      // An array left with nothing in it goes together with its key, and below so does a `hooks`
      // object without members.
      if (kept.empty()) {
        hooks.erase(list);
      } else {
        *list = std::move(kept);
      }
    }
    if (hooks.empty()) doc.erase("hooks");
  }

  if (doc == before) return {};
  // Only enabling can meet a missing folder; when switching off, the settings file has just been
  // read from it.
  if (enable) {
    if (auto made = create_folder(folder); !made) return made;
  }
  return write_json_atomically(file, doc);
}

std::string statusline_script_text(std::uint16_t port) {
  // fmt fills the two single pairs of braces with the port and the sidecar's name; the shell's own
  // braces are doubled to come out as one. Command substitution strips trailing newlines, so the
  // script prints an x after the input and cuts it off again, which keeps the input exact. The
  // sidecar is looked up beside the script itself, so both must be in the same folder.
  return fmt::format(
      R"(#!/bin/sh
# Auto-generated by Tirvane's Usage Meter - safe to delete if you disable the feature.
# Captures stdin once, forwards a copy to Tirvane, then replays it through
# whatever statusLine command you had configured before (if any) so your
# terminal statusline keeps rendering exactly as it did.
input=$(cat; printf x)
input=${{input%x}}
printf '%s' "$input" | curl -s --max-time 3 --connect-timeout 1 -X POST http://127.0.0.1:{}/claude-statusline -H 'Content-Type: application/json' --data-binary @- >/dev/null 2>&1
sidecar="$(dirname -- "$0")/{}"
if [ -f "$sidecar" ]; then
    printf '%s' "$input" | sh "$sidecar"
fi
)",
      port, kStatusLineSidecar);
}

std::string statusline_command(const fs::path& folder) {
  // Quoting leaves the script's name in one piece, which runs_wrapper depends on when it searches
  // the command for it.
  return "sh " + single_quoted((folder / kStatusLineScript).string());
}

Result<void> write_statusline_script(const fs::path& folder,
                                     const std::optional<std::string>& previous,
                                     std::uint16_t port) {
  if (auto written =
          write_file_atomically(folder / kStatusLineScript, statusline_script_text(port));
      !written) {
    return fail("Failed to write statusline wrapper: " + written.error());
  }
  const fs::path sidecar = folder / kStatusLineSidecar;
  if (previous && !blank(*previous)) {
    if (auto written = write_file_atomically(sidecar, *previous); !written) {
      return fail("Failed to write statusline original command: " + written.error());
    }
  } else {
    // Without an earlier command an old sidecar must go, or the script would still run it.
    remove_quietly(sidecar);
  }
  return {};
}

Result<void> install_statusline_wrapper(const fs::path& folder, bool enable, std::uint16_t port) {
  const fs::path file = folder / "settings.json";
  const fs::path backup_path = folder / kStatusLineBackup;
  const fs::path files[] = {folder / kStatusLineScript, folder / kLegacyStatusLineScript,
                            folder / kStatusLineSidecar, backup_path};

  if (enable) {
    if (auto made = create_folder(folder); !made) return made;
    auto read = read_claude_settings(file);
    // Settings that cannot be read stop the installation here, before a backup or script is
    // written.
    if (!read) return fail(read.error());
    Json doc = read->value_or(Json::object());
    const Json before = doc;
    // The earlier value is recorded only while no backup exists. On a second call settings.json
    // already names the wrapper, and recording that would lose the user's own value.
    if (!present(backup_path)) {
      Json prior = doc.contains("statusLine") ? doc["statusLine"] : Json(nullptr);
      // Our own wrapper is no earlier setting to go back to.
      if (runs_wrapper(prior)) prior = nullptr;
      const Json backup{{"had_statusline", !prior.is_null()}, {"prior_value", prior}};
      if (auto written = write_json_atomically(backup_path, backup); !written) {
        return fail("Failed to write statusline backup: " + written.error());
      }
      if (auto made = write_statusline_script(folder, previous_command(prior), port); !made)
        return made;
    } else if (auto backup = read_backup(backup_path)) {
      // The earlier command comes from the backup, since settings.json may name the wrapper by
      // now. Script and sidecar are written afresh, which also brings a changed port into the
      // script.
      const Json prior = backup->contains("prior_value") ? (*backup)["prior_value"] : Json(nullptr);
      if (auto made = write_statusline_script(folder, previous_command(prior), port); !made)
        return made;
    } else if (auto written =
                   write_file_atomically(folder / kStatusLineScript, statusline_script_text(port));
               !written) {
      // A broken backup leaves the sidecar alone, but the script must exist for the command.
      return fail("Failed to write statusline wrapper: " + written.error());
    }
    // The user's other statusLine settings (padding, refresh interval) stay; the backup keeps
    // the whole of the earlier value for switching off.
    Json line = doc.contains("statusLine") && doc["statusLine"].is_object() ? doc["statusLine"]
                                                                             : Json::object();
    // With {"type": "command", "command": "foo", "padding": 1} before, "foo" is now in the
    // sidecar, the whole object is in the backup, and here only the command is replaced while the
    // padding stays.
    line["command"] = statusline_command(folder);
    line["type"] = "command";
    doc["statusLine"] = std::move(line);
    if (doc == before) return {};
    return write_json_atomically(file, doc);
  }

  if (!present(file) && std::none_of(std::begin(files), std::end(files), present)) return {};
  auto read = read_claude_settings(file);
  // When the settings cannot be read the files stay too, because the statusLine in there may still
  // run the script.
  if (!read) return fail(read.error());
  if (*read) {
    Json doc = std::move(**read);
    const Json before = doc;
    const bool ours = doc.contains("statusLine") && runs_wrapper(doc["statusLine"]);
    // A statusLine the user set after installing is theirs: it stays whatever the backup says.
    if (ours) {
      const auto backup = read_backup(backup_path);
      // Only a true boolean restores the saved value. With no usable backup, or one saying there
      // was no statusLine, the member is removed, since the script it names is about to be
      // deleted.
      if (backup && (*backup)["had_statusline"] == true) {
        doc["statusLine"] =
            backup->contains("prior_value") ? (*backup)["prior_value"] : Json(nullptr);
      } else {
        doc.erase("statusLine");
      }
    }
    // The backup goes only once settings.json no longer needs it.
    if (doc != before) {
      if (auto written = write_json_atomically(file, doc); !written) return written;
    }
  }
  // Also reached when there is no settings file or its statusLine is the user's own; leftover
  // files are cleared in those cases too.
  for (const auto& path : files) remove_quietly(path);
  return {};
}

Result<void> set_claude_hooks(bool enabled) {
  auto folder = require_claude_config_dir();
  if (!folder) return fail(folder.error());
  if (!enabled) return install_claude_hooks(*folder, false);
  // The client is asked for its version only when enabling, because removal does not depend on it.
  return install_claude_hooks(*folder, true, 7422, hook_events_for(installed_client_version()));
}

Result<void> set_claude_statusline(bool enabled) {
  auto folder = require_claude_config_dir();
  if (!folder) return fail(folder.error());
  return install_statusline_wrapper(*folder, enabled);
}

Json get_claude_config_dir() {
  if (auto folder = claude_config_dir()) return folder->string();
  return nullptr;
}

void cleanup_legacy_install() {
  const auto active = claude_config_dir();
  const auto fallback = default_claude_dir();
  // Without CLAUDE_CONFIG_DIR both paths are the same and the function ends here, so it never
  // removes the installation in use.
  if (!active || !fallback || same_folder(*active, *fallback)) return;
  const fs::path& old = *fallback;
  bool trace = present(old / kStatusLineScript) || present(old / kLegacyStatusLineScript) ||
               present(old / kStatusLineBackup);
  // The settings are parsed only when none of the files gave a trace, as after an installation of
  // the hooks alone. Settings that cannot be read count as no trace.
  if (!trace) {
    auto settings = read_claude_settings(old / "settings.json");
    trace = settings && *settings && has_own_hook(**settings);
  }
  if (!trace) return;
  logging::info(kTarget, "Legacy Tirvane install found in {}; Claude Code reads {}. Removing it.",
                old.string(), active->string());
  if (auto off = install_claude_hooks(old, false); off) {
    logging::info(kTarget, "Legacy cleanup: hooks removed from {}", old.string());
  } else {
    logging::warn(kTarget, "Legacy cleanup: hooks removal failed: {}", off.error());
  }
  // Runs even when removing the hooks failed; the two do not depend on each other.
  if (auto off = install_statusline_wrapper(old, false); off) {
    logging::info(kTarget, "Legacy cleanup: statusLine restored in {}", old.string());
  } else {
    logging::warn(kTarget, "Legacy cleanup: statusLine restore failed: {}", off.error());
  }
}

void append_uninstall_log(const fs::path& log_dir, std::int64_t seconds, std::string_view message) {
  std::error_code ec;
  fs::create_directories(log_dir, ec);
  if (ec) return;
  std::ofstream out(log_dir / "uninstall-cleanup.log", std::ios::app | std::ios::binary);
  if (!out) return;
  // A clock set before 1970 gives negative seconds, which are written as 0.
  out << '[' << std::max<std::int64_t>(0, seconds) << "] " << message << '\n';
}

// No failure stops the sequence: each step runs whatever the one before reported. `now` is called
// for each line, so the lines show when each step ended. The legacy clean-up reports its own
// results to the program's log, not to this file.
void uninstall_cleanup(const fs::path& log_dir, const std::function<std::int64_t()>& now) {
  const auto log = [&](std::string_view message) { append_uninstall_log(log_dir, now(), message); };
  log("uninstall-cleanup: starting");
  if (auto off = set_claude_hooks(false); off) {
    log("uninstall-cleanup: Claude Code hooks removed (or were already absent)");
  } else {
    log("uninstall-cleanup: hook removal reported (non-fatal): " + off.error());
  }
  if (auto off = set_claude_statusline(false); off) {
    log("uninstall-cleanup: statusLine restored to its prior value (or was already absent)");
  } else {
    log("uninstall-cleanup: statusline removal reported (non-fatal): " + off.error());
  }
  cleanup_legacy_install();
  log("uninstall-cleanup: done");
}

}  // namespace tirvane_lib::commands
