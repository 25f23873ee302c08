#pragma once
// What a window's page may ask of the web view: the camera preview's access (video and the list of
// devices, no microphone) and the machine's position, each only where the window allows it and
// only for the program's own page. Any other request is refused.
#include <string_view>

typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitWebView WebKitWebView;

namespace tirvane_lib::shell {

struct PermissionAsk {
  enum class Kind { user_media, device_info, geolocation, other };
  Kind kind = Kind::other;
  bool audio = false;
  bool video = false;
  // The address of the page that asks.
  std::string_view page_uri;
};

// What a window allows its page.
struct PermissionGrants {
  bool media = false;
  bool geolocation = false;
};

bool grants_permission(const PermissionGrants& window, const PermissionAsk& ask);

// The web view's "permission-request" handler, `data` being the window's `PermissionGrants`
// (which outlive the view): allows what `grants_permission` grants, denies the rest, and says it
// handled the request. Main thread.
int on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, void* data);

// Test seam: the web views made after this call capture from the engine's mock devices.
void use_mock_capture_devices();
bool mock_capture_devices();

}  // namespace tirvane_lib::shell
