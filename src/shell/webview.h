#pragma once
// A window's web view, as the program may steer it: the browser's own tools, menus and keys,
// and the end of the page's web process.
#include <functional>

namespace tirvane_lib::shell {

// What happened to the process that renders a window's page.
enum class WebProcessEvent {
  Crashed,
  ExceededMemoryLimit,
  TerminatedByProgram,  // the program ended it itself
  Unresponsive,         // it stopped answering; it may come back
};

// Every call belongs on the main thread.
class WebView {
 public:
  virtual ~WebView() = default;
  // The inspector and its keys.
  virtual void set_dev_tools_enabled(bool enabled) = 0;
  // The browser's menu on a right click that the page leaves alone; the page's own handlers run
  // either way.
  virtual void set_default_context_menus_enabled(bool enabled) = 0;
  // The browser's keys for the inspector, printing, finding and zoom (see webview_hardening.h).
  virtual void set_browser_accelerator_keys_enabled(bool enabled) = 0;
  virtual bool dev_tools_enabled() const = 0;
  virtual bool default_context_menus_enabled() const = 0;
  virtual bool browser_accelerator_keys_enabled() const = 0;
  // Called on the main thread for each event, as long as the web view lives.
  virtual void on_process_event(std::function<void(WebProcessEvent)> handler) = 0;
};

}  // namespace tirvane_lib::shell
