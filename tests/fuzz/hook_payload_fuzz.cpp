// Any hook body: the activity event is made without a fault, and it serialises, since every
// text it holds is whole UTF-8 (cut by characters, split at ASCII separators only).
#include "check.h"
#include "commands/claude_activity.h"

using namespace tirvane_lib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto event = commands::activity_event(tirvane_fuzz::text_of(data, size))) {
    (void)commands::to_json(*event).dump(-1, ' ', false, Json::error_handler_t::strict);
  }
  return 0;
}
