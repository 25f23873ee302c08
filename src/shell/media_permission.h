#pragma once
// The camera preview's access: the web view of a window that may capture media asks here before
// a page gets a camera or the list of devices. Only the program's own page gets video; a
// microphone, another origin or any other kind of request is refused.
#include <string_view>

typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitWebView WebKitWebView;

namespace tirvane_lib::shell {

struct PermissionAsk {
  enum class Kind { user_media, device_info, other };
  Kind kind = Kind::other;
  bool audio = false;
  bool video = false;
  // The address of the page that asks.
  std::string_view page_uri;
};

bool grants_media(const PermissionAsk& ask);

// The web view's "permission-request" handler: allows what `grants_media` grants, denies the
// rest, and says it handled the request. Main thread.
int on_media_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, void* data);

// Test seam: the web views made after this call capture from the engine's mock devices.
void use_mock_capture_devices();
bool mock_capture_devices();

}  // namespace tirvane_lib::shell
