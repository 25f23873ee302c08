// Any line of a Codex session file: read without a fault, and its windows turned into usage
// windows at the ends of the clock's range, where a reset offset could overflow.
#include <limits>

#include "check.h"
#include "commands/llm_usage.h"

using namespace tirvane_lib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto limits = commands::codex_line_rate_limits(tirvane_fuzz::text_of(data, size));
  if (!limits) return 0;
  tirvane_fuzz::expect(limits->primary || limits->secondary, "a reading to hold a window");
  for (const std::int64_t now : {std::int64_t(0), std::numeric_limits<std::int64_t>::max()}) {
    for (const auto& window : {limits->primary, limits->secondary}) {
      if (window) (void)commands::usage_window_from_codex(*window, [now] { return now; });
    }
  }
  return 0;
}
