#pragma once
// A tray icon that records its menu and tooltip, and the `TraySpec` it was built from.
#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace tirvane_lib::fakes {

struct FakeTrayRecord {
  platform::TraySpec spec;
  std::vector<platform::TrayItem> menu;
  std::string tooltip;
  std::string refuse;  // "menu" or "tooltip": that call fails
};

class FakeTray final : public platform::TrayIcon {
 public:
  explicit FakeTray(std::shared_ptr<FakeTrayRecord> record) : record_(std::move(record)) {}
  Result<void> set_menu(const std::vector<platform::TrayItem>& items) override {
    if (record_->refuse == "menu") return fail("no menu");
    record_->menu = items;
    return {};
  }
  Result<void> set_tooltip(const std::string& text) override {
    if (record_->refuse == "tooltip") return fail("no tooltip");
    record_->tooltip = text;
    return {};
  }

 private:
  std::shared_ptr<FakeTrayRecord> record_;
};

// A factory for build_tray that makes a FakeTray over `record`.
inline auto fake_tray_factory(std::shared_ptr<FakeTrayRecord> record) {
  return [record](platform::TraySpec spec) -> Result<std::unique_ptr<platform::TrayIcon>> {
    record->tooltip = spec.tooltip;
    record->spec = std::move(spec);
    return std::unique_ptr<platform::TrayIcon>(new FakeTray(record));
  };
}

}  // namespace tirvane_lib::fakes
