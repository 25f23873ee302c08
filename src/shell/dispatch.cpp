/*
 * Splits requests by name prefix; when the handler returns false, the reply is still in place and
 * is rejected here.
 */
#include "shell/dispatch.h"

#include <fmt/format.h>

#include "shell/plugins.h"

namespace tirvane_lib::shell {

void dispatch(Request request, CommandHandler handler) {
  if (request.name.starts_with("plugin:")) {
    route_plugin(std::move(request));
  } else if (!handler(request)) {
    request.reply->reject(fmt::format("Command {} not found", request.name));
  }
}

}  // namespace tirvane_lib::shell
