#pragma once
#include <string>

namespace tirvane_lib::shell {

// A top-level window of the program. Every call belongs on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  virtual void focus() = 0;
  // Hands the pointer to the window manager for a move, as on a title bar.
  virtual void start_dragging() = 0;
};

}  // namespace tirvane_lib::shell
