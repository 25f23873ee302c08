#include "shell/media_permission.h"

#include <gtest/gtest.h>

namespace tirvane_lib::shell {
namespace {

using Kind = PermissionAsk::Kind;

TEST(MediaPermission, GrantsOurOwnPageVideoAndTheDeviceListOnly) {
  constexpr std::string_view own = "tirvane://localhost/index.html";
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
    EXPECT_EQ(grants_media(ask), granted)
        << ask.page_uri << " kind " << static_cast<int>(ask.kind) << " audio " << ask.audio
        << " video " << ask.video;
  }
}

}  // namespace
}  // namespace tirvane_lib::shell
