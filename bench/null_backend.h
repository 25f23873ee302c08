#pragma once
// An application backend whose events go nowhere: the measurements are of the servers, not of
// the pages.
#include "shell/app.h"

namespace tirvane_bench {

class NullBackend final : public tirvane_lib::shell::AppBackend {
 public:
  void emit(std::string_view, std::string_view, const tirvane_lib::Json&) override {}
  void send_channel(std::string_view, std::uint64_t, const tirvane_lib::Json&) override {}
  std::shared_ptr<tirvane_lib::shell::Window> window(std::string_view) override { return nullptr; }
  tirvane_lib::Result<std::shared_ptr<tirvane_lib::shell::Window>> create_window(
      const tirvane_lib::app::WindowDef&) override {
    return tirvane_lib::fail("no windows here");
  }
  void exit(int) override {}
  void restart() override {}
};

}  // namespace tirvane_bench
