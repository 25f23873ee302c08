#pragma once
// The desktop shell on GTK 3 and WebKitGTK: windows from definitions, one web context for every
// page, the custom scheme that serves the embedded pages, the command bridge and event delivery.
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <string_view>

#include "app/definition.h"
#include "shell/app.h"
#include "shell/ipc.h"
#include "util/result.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GdkPixbuf GdkPixbuf;

namespace tirvane_lib::shell {

class GtkWindowHost;

// The windows' icon, decoded off the main thread; or why it could not be.
struct Icon {
  std::shared_ptr<GdkPixbuf> pixbuf;
  std::string error;
};
Icon decode_icon(std::span<const unsigned char> png);

// Hands a request to the program's dispatcher; answers it on every path.
using RequestDispatcher = std::function<void(Request)>;

class GtkShell final : public AppBackend, public std::enable_shared_from_this<GtkShell> {
 public:
  // GTK must be initialised. Main thread.
  static std::shared_ptr<GtkShell> create(Paths paths, Icon icon);
  ~GtkShell() override;

  void set_dispatcher(RequestDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  void set_app(const AppHandle& app) { app_ = app; }


  // Called on the main thread once a window's page has finished loading (tests, the watchdog).
  using PageLoaded = std::function<void(std::string_view label)>;
  void on_page_loaded(PageLoaded callback) { page_loaded_ = std::move(callback); }

  // Runs a script in a window's page; it may await promises, and its returned value reaches
  // `done` as JSON text (or the error). Main thread.
  void run_script(std::string_view label, std::string_view body,
                  std::function<void(Result<std::string>)> done);

  // Runs the event loop until exit() or restart(); returns the exit code.
  int run_loop();
  bool restart_requested() const { return restart_requested_; }

  // AppBackend
  void emit(std::string_view label, std::string_view event, const Json& payload) override;
  void send_channel(std::string_view label, std::uint64_t channel, const Json& payload) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(const app::WindowDef& def) override;
  void exit(int code) override;
  void restart() override;

  // Used by the windows' signal handlers.
  void dispatch(Request request);
  void page_loaded(std::string_view label);
  // The window `host` is closed: its label is free from now on, and the host goes once the
  // current main-loop job is over.
  void window_destroyed(std::string_view label, const GtkWindowHost* host);
  AppHandle app() const { return app_.lock(); }
  double scale() const { return scale_; }

 private:
  explicit GtkShell(Paths paths);
  // The first exit or restart request ends the loop; later ones are dropped.
  void end_loop(int code, bool restart);
  void call_in_pages(std::string_view label, std::string body, std::string first,
                     std::string second_json);

  Paths paths_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::shared_ptr<GtkWindowHost>, std::less<>> windows_;
  RequestDispatcher dispatcher_;
  PageLoaded page_loaded_;
  std::weak_ptr<App> app_;
  int exit_code_ = 0;
  bool restart_requested_ = false;
  bool running_ = false;
  double scale_ = 1.0;  // logical × scale = physical, for every window
};

}  // namespace tirvane_lib::shell
