// Any status-line body: read without a fault; a reading serialises as the event it becomes.
#include "check.h"
#include "commands/llm_usage.h"

using namespace tirvane_lib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reading = commands::read_statusline_payload(tirvane_fuzz::text_of(data, size));
  if (reading && reading->has_rate_limits) {
    (void)commands::to_json(reading->update).dump(-1, ' ', false, Json::error_handler_t::strict);
  }
  return 0;
}
