/*
 * Checks grants_permission, which weighs what a page asks for against what its window allows and
 * where the page comes from. A grant needs the matching window flag, a request that flag covers,
 * and a page of the program's own origin. The first table keeps one window and varies the ask; the
 * second sets windows with different flags against the asks.
 */
#include "shell/media_permission.h"

#include <gtest/gtest.h>

namespace tirvane_lib::shell {
namespace {

using Kind = PermissionAsk::Kind;

TEST(Permission, GrantsOurOwnPageVideoAndTheDeviceListOnly) {
  constexpr std::string_view own = "tirvane://localhost/index.html";
  constexpr PermissionGrants camera{.media = true};
  // The fields run kind, audio, video, page. Video passes only without audio, and a user_media ask
  // for neither is refused. The localhost.evil.example address starts with the own origin's text,
  // so a plain prefix match would let it in.
  const std::pair<PermissionAsk, bool> cases[] = {
      {{Kind::user_media, false, true, own}, true},
      {{Kind::device_info, false, false, own}, true},
      {{Kind::user_media, true, false, own}, false},
      {{Kind::user_media, true, true, own}, false},
      {{Kind::user_media, false, false, own}, false},
      {{Kind::other, false, false, own}, false},
      {{Kind::user_media, false, true, "https://example.com/"}, false},
      {{Kind::device_info, false, false, "tirvane://localhost.evil.example/"}, false},
      {{Kind::user_media, false, true, ""}, false},
  };
  for (const auto& [ask, granted] : cases) {
    EXPECT_EQ(grants_permission(camera, ask), granted)
        << ask.page_uri << " kind " << static_cast<int>(ask.kind) << " audio " << ask.audio
        << " video " << ask.video;
  }
}

TEST(Permission, GrantsEachWindowOnlyWhatItAllows) {
  constexpr std::string_view own = "tirvane://localhost/control-center.html";
  constexpr PermissionGrants none{};
  constexpr PermissionGrants camera{.media = true};
  constexpr PermissionGrants position{.geolocation = true};
  const PermissionAsk where{Kind::geolocation, false, false, own};
  const PermissionAsk video{Kind::user_media, false, true, own};
  const PermissionAsk devices{Kind::device_info, false, false, own};
  struct Case {
    PermissionGrants window;
    PermissionAsk ask;
    bool granted;
  };
  // The flags do not imply each other: geolocation opens neither video nor the device list, and
  // media does not open the position.
  const Case cases[] = {
      {position, where, true},
      {position, video, false},
      {position, devices, false},
      {camera, where, false},
      {none, where, false},
      {none, video, false},
      {position, {Kind::geolocation, false, false, "https://example.com/"}, false},
      {position, {Kind::geolocation, false, false, "tirvane://localhost.evil.example/"}, false},
      {position, {Kind::geolocation, false, false, ""}, false},
      {position, {Kind::other, false, false, own}, false},
  };
  for (const auto& [window, ask, granted] : cases) {
    EXPECT_EQ(grants_permission(window, ask), granted)
        << ask.page_uri << " kind " << static_cast<int>(ask.kind) << " media " << window.media
        << " geolocation " << window.geolocation;
  }
}

}  // namespace
}  // namespace tirvane_lib::shell
