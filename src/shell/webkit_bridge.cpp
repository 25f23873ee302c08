/*
 * Carries calls and files between the web view and the program. parse_message splits a call's
 * message into a command name and a body; the answer goes back through a WebKitReply, which turns
 * it into JSON text and settles the call on the main thread. Once register_page_scheme has run for
 * a context, requests on the custom scheme reach serve_scheme_request, which answers addresses of
 * the program's own origin with what app::serve returns.
 */
#include "shell/webkit_bridge.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "app/assets.h"
#include "app/definition.h"
#include "shell/main_loop.h"

namespace tirvane_lib::shell {
namespace {

// A reply to one page call. WebKit's reply objects belong to the main thread, so whatever thread
// answers, the answer is handed over there.
class WebKitReply final : public Reply {
 public:
  // Takes its own reference on both objects, since the answer may come after the message handler
  // has returned; finish gives them back.
  WebKitReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~WebKitReply() override {
    // deliver leaves reply_ null, so this runs only for a call nobody answered, which would
    // otherwise stay pending in the page.
    if (reply_)
      finish(reply_, context_, R"({"ok":false,"error":"the command ended without a reply"})");
  }

 protected:
  void deliver(bool ok, Json payload) override {
    Json message = {{"ok", ok}, {ok ? "value" : "error", std::move(payload)}};
    // Swapping in null hands both references to finish, so the destructor cannot answer again. The
    // replace handler puts U+FFFD for invalid UTF-8, where the default one would throw.
    finish(std::exchange(reply_, nullptr), std::exchange(context_, nullptr),
           message.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

 private:
  static void finish(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
    // Captured by value, because the WebKitReply may be gone by the time a posted answer runs.
    auto answer = [reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_from_json(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      answer();
    } else {
      post_to_main(std::move(answer));
    }
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_origin(uri ? uri : "")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  app::Served served = app::serve(path ? path : "");

  // The body moves to the heap because the stream may be read after this function returns. The
  // GBytes points into the string and deletes it with its last reference.
  auto* body = new std::string(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, served.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [key, value] : served.headers) {
    soup_message_headers_append(headers, key.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::shared_ptr<Reply> page_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  return std::make_shared<WebKitReply>(reply, context);
}

Result<InvokeBody> parse_message(JSCValue* value, std::string& name) {
  gchar* text = jsc_value_to_json(value, 0);
  if (!text) return fail("the message is not JSON");
  // Malformed text gives a discarded value instead of an exception; that is no object, so the next
  // check refuses it.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return fail("the message names no command");
  }
  // Set before the body is checked, so the caller has the name even when a bad byte list fails the
  // call.
  name = message["cmd"].get<std::string>();
  // A message with both keys takes its body from bytes, and args is ignored.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    Bytes body;
    if (!bytes->is_array()) return fail("the bytes body is not an array");
    body.reserve(bytes->size());
    for (const auto& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<unsigned>() > 255) return fail("a byte is out of range");
      body.push_back(static_cast<std::uint8_t>(b.get<unsigned>()));
    }
    return body;
  }
  auto args = message.find("args");
  return InvokeBody(args == message.end() ? Json::object() : std::move(*args));
}

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(app::kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(app::kOrigin)) return false;
  uri.remove_prefix(app::kOrigin.size());
  // The prefix alone is not enough: after an origin ending in "host", "hosting" leaves "ing" and
  // is refused, while "host/a" leaves "/a" and passes.
  return uri.empty() || uri.front() == '/';
}

}  // namespace tirvane_lib::shell
