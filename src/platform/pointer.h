#pragma once
// Pointer motion anywhere on the screen, as the lintel's hover follows it.
#include <chrono>
#include <cstdint>
#include <optional>

namespace tirvane_lib::platform {

// Physical pixels relative to the primary monitor's top-left corner.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Waits for pointer motion anywhere on the screen. Runs on the thread "mouse-hook".
class PointerSource {
 public:
  virtual ~PointerSource() = default;
  // The pointer's position after its next move; no value once the source has ended. Moves
  // sooner than `hold` after the previous answer may be folded into one answer at its end.
  virtual std::optional<Point> next(std::chrono::milliseconds hold) = 0;
};

}  // namespace tirvane_lib::platform
