/*
 * Works out the program's directories from the environment, each ending in the program's
 * identifier. It only builds paths and creates nothing on disk. The identifier must be relative,
 * since joining an absolute path would discard the base before it.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shell/app.h"

namespace tirvane_lib::shell {
namespace {

std::filesystem::path home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const char* variable, const char* fallback_under_home) {
  const char* v = std::getenv(variable);
  // An unset, empty or relative value falls back to the directory under home.
  if (v && *v == '/') return v;
  return home() / fallback_under_home;
}

}  // namespace

Paths Paths::for_identifier(std::string_view identifier) {
  const std::string id(identifier);
  Paths p;
  p.local_data = xdg("XDG_DATA_HOME", ".local/share") / id;
  p.roaming_data = xdg("XDG_CONFIG_HOME", ".config") / id;
  p.log_dir = p.local_data / "logs";
  p.cache_dir = xdg("XDG_CACHE_HOME", ".cache") / id;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a runtime directory the name gets the user id, as /tmp is shared between users: "demo"
  // for uid 1000 gives /tmp/demo-1000.
  p.runtime_dir = runtime && *runtime == '/'
                      ? std::filesystem::path(runtime) / id
                      : std::filesystem::path("/tmp") / (id + "-" + std::to_string(getuid()));
  return p;
}

}  // namespace tirvane_lib::shell
