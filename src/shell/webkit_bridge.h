#pragma once
// The web view's side of the command bridge: the message handler's name, a page call's message
// and reply, and the custom scheme that serves the embedded pages.
#include <memory>
#include <string>
#include <string_view>

#include "shell/ipc.h"
#include "util/result.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

namespace tirvane_lib::shell {

// The script message handler the injected bridge posts to.
inline constexpr std::string_view kMessageHandler = "tirvane";

// The reply to one page call; answers on the main thread whatever thread answers it, and
// rejects the call if it is dropped unanswered.
std::shared_ptr<Reply> page_reply(WebKitScriptMessageReply* reply, JSCContext* context);

// The command name and body of a page call's message.
Result<InvokeBody> parse_message(JSCValue* value, std::string& name);

// Serves the program's origin from the embedded table on `context`, as a secure, CORS-enabled
// scheme.
void register_page_scheme(WebKitWebContext* context);

// True when `uri` is a page of the program's own origin.
bool is_own_origin(std::string_view uri);

}  // namespace tirvane_lib::shell
