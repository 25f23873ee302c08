/*
 * Decides what a page may use of the camera, the device list and the position. The signal handler
 * turns WebKit's request object into a plain PermissionAsk, and grants_permission judges that
 * against the window's grants without touching WebKit. The mock-device switch is a separate
 * process-wide flag that plays no part in the decision.
 */
#include "shell/media_permission.h"

#include <webkit2/webkit2.h>

#include <atomic>

#include "log/log.h"
#include "shell/webkit_bridge.h"

namespace tirvane_lib::shell {
namespace {

constexpr std::string_view kTarget = "tirvane_lib";
std::atomic<bool> g_mock_devices{false};

}  // namespace

bool grants_permission(const PermissionGrants& window, const PermissionAsk& ask) {
  if (!is_own_origin(ask.page_uri)) return false;
  switch (ask.kind) {
    case PermissionAsk::Kind::user_media:
      // A request is answered as a whole: one for camera and microphone together is refused, not
      // cut down to its video half.
      return window.media && ask.video && !ask.audio;
    case PermissionAsk::Kind::device_info:
      return window.media;
    case PermissionAsk::Kind::geolocation:
      return window.geolocation;
    case PermissionAsk::Kind::other:
      return false;
  }
  return false;
}

int on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, void* data) {
  const char* uri = webkit_web_view_get_uri(view);
  // The view may have no URI yet, and a string_view cannot be built from null. The text is only
  // borrowed from the view, so the ask must not outlive this call.
  PermissionAsk ask{.page_uri = uri ? uri : ""};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.kind = PermissionAsk::Kind::user_media;
    ask.audio = webkit_user_media_permission_is_for_audio_device(media);
    ask.video = webkit_user_media_permission_is_for_video_device(media);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    ask.kind = PermissionAsk::Kind::device_info;
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    ask.kind = PermissionAsk::Kind::geolocation;
  }
  // A request of another type still has the default kind, other, and is refused here.
  if (grants_permission(*static_cast<const PermissionGrants*>(data), ask)) {
    webkit_permission_request_allow(request);
  } else {
    logging::warn(kTarget, "refused a permission request of {}", ask.page_uri);
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void use_mock_capture_devices() { g_mock_devices = true; }
bool mock_capture_devices() { return g_mock_devices; }

}  // namespace tirvane_lib::shell
