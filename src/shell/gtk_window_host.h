#pragma once
// One window of the program with its web view: a GTK window made from its definition, with the
// program's scale, input shapes, drag and the page's message handler.
#include <memory>

#include "app/definition.h"
#include "shell/window.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tirvane_lib::shell {

class GtkShell;

class GtkWindowHost : public Window {
 public:
  // Creates the window of `def` and starts loading its page. Main thread.
  static std::shared_ptr<GtkWindowHost> create(GtkShell& shell, const app::WindowDef& def,
                                               WebKitWebContext* context, double scale);
  // Null once the window is destroyed.
  virtual WebKitWebView* view() const = 0;
};

}  // namespace tirvane_lib::shell
