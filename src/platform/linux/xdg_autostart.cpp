// Launch at login of a direct installation: an XDG autostart entry.
#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/linux/xdg_autostart.h"
#include "util/atomic_file.h"
#include "util/process.h"

namespace tirvane_lib::platform {
namespace {

// Characters that make the Desktop Entry Specification ask for a quoted argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of a string value, applied after the quoting.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // One pass over the input, so a backslash added here is never escaped again.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string config_home() {
  const char* v = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is ignored, and the folder under HOME is used instead.
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/") + "/.config";
}

// The file is the only record of the state: nothing is cached, so an edit made by the user shows
// at the next state().
class XdgAutostart final : public LaunchAtLogin {
 public:
  // path_ is declared before name_ and so initialised first; it reads `name` before that is moved
  // away.
  XdgAutostart(std::filesystem::path dir, std::string name, std::string comment,
               std::filesystem::path program)
      : path_(std::move(dir) / (name + ".desktop")),
        name_(std::move(name)),
        comment_(std::move(comment)),
        program_(std::move(program)) {}

  Result<EntryState> state() override {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
      // exists() answers false both for a missing file and for a failed look-up; only the error
      // code tells them apart.
      if (ec) return fail(path_.string() + ": " + ec.message());
      return EntryState::Absent;
    }
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that did not open. An empty one passes and is refused by the parser for its
    // missing group.
    if (!in) return fail("cannot read " + path_.string());
    auto state = autostart_entry_state(text.str());
    if (!state) return fail(path_.string() + ": " + state.error());
    return state;
  }

  Result<void> enable() override {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return fail("cannot create " + path_.parent_path().string() + ": " + ec.message());
    // Replaces the entire entry, so one the user had disabled becomes enabled and keys added by
    // hand are lost.
    return write_file_atomically(path_, autostart_entry_text(name_, comment_, program_));
  }

  Result<void> disable() override {
    std::error_code ec;
    // Removing a file that is not there is no error, so disabling twice succeeds.
    std::filesystem::remove(path_, ec);
    if (ec) return fail("cannot remove " + path_.string() + ": " + ec.message());
    return {};
  }

 private:
  std::filesystem::path path_;
  std::string name_, comment_;
  std::filesystem::path program_;
};

}  // namespace

// Three layers in a fixed order: argument quoting, doubled percent signs, then string escapes,
// which a reader undoes in reverse. One backslash in the path therefore ends up as four: quoting
// makes it two, and the string escape doubles each.
std::string desktop_exec_value(std::string_view program) {
  std::string arg;
  // An empty program needs the quotes to remain an argument at all. A percent sign is not in the
  // reserved set, so /opt/50% stays unquoted and becomes /opt/50%%.
  if (program.empty() || program.find_first_of(kReserved) != std::string_view::npos) {
    arg = "\"";
    for (const char c : program) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
      arg += c;
    }
    arg += '"';
  } else {
    arg = program;
  }
  // "%" starts a field code; a literal one is doubled.
  std::string exec;
  for (const char c : arg) {
    exec += c;
    if (c == '%') exec += '%';
  }
  return escape_string_value(exec);
}

std::string autostart_entry_text(std::string_view name, std::string_view comment,
                                 const std::filesystem::path& program) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  // Escaping turns a line break in the name into a backslash and an "n", so it cannot start a new
  // key.
  text += "Name=" + escape_string_value(name) + "\n";
  if (!comment.empty()) text += "Comment=" + escape_string_value(comment) + "\n";
  text += "Exec=" + desktop_exec_value(program.string()) + "\n";
  // autostart_entry_state reads the second key back, so a fresh entry counts as enabled.
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

Result<EntryState> autostart_entry_state(std::string_view text) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  GError* error = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
    // The message belongs to the error and has to be copied before that is freed.
    std::string why = error->message;
    g_error_free(error);
    return fail("not a desktop entry: " + why);
  }
  constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;
  if (!g_key_file_has_group(file.get(), group)) return fail("not a desktop entry: no [Desktop Entry]");
  const auto flag = [&](const char* key, bool fallback) {
    GError* e = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), group, key, &e);
    // A missing or malformed key also returns FALSE, so only the error separates it from a real
    // false; both cases take the fallback.
    if (e) {
      g_error_free(e);
      return fallback;
    }
    return value != FALSE;
  };
  // Either key alone disables the entry; with both absent, the fallbacks make it enabled.
  if (flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) || !flag("X-GNOME-Autostart-enabled", true)) {
    return EntryState::DisabledByUser;
  }
  return EntryState::Enabled;
}

std::unique_ptr<LaunchAtLogin> xdg_autostart(std::filesystem::path dir, std::string name,
                                             std::string comment, std::filesystem::path program) {
  return std::make_unique<XdgAutostart>(std::move(dir), std::move(name), std::move(comment),
                                        std::move(program));
}

LaunchAtLogin& system_launch_at_login(std::string_view name, std::string_view comment) {
  // Built on the first call only: later calls get the same entry whatever name and comment they
  // pass. The strings are copied because the entry outlives the caller's views.
  static const std::unique_ptr<LaunchAtLogin> entry =
      xdg_autostart(std::filesystem::path(config_home()) / "autostart", std::string(name),
                    std::string(comment), util::running_executable());
  return *entry;
}

}  // namespace tirvane_lib::platform
