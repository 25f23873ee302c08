/*
 * Pins down two permission checks by tables of accepted and refused inputs: which window may call
 * which plugin command, and which links may be opened outside the program. Both are plain
 * questions with a yes or no answer and share no state, so a new permission needs a row in the
 * accepted table.
 */
#include "app/permissions.h"

#include <gtest/gtest.h>

namespace tirvane_lib::app {
namespace {

// Window label and command both have to match exactly. "Main" gets nothing, a trailing space or a
// capital in the plugin name is refused, and "plugin:updater|download" is refused although it
// begins a granted command.
TEST(PluginAllowed, GrantsOnlyWhatThePagesCallToTheProgramsWindows) {
  const std::string_view granted[] = {
      "plugin:event|emit",
      "plugin:event|emit_to",
      "plugin:app|version",
      "plugin:log|log",
      "plugin:opener|open_url",
      "plugin:window|start_dragging",
      "plugin:window|set_drawn_area",
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:resources|close",
  };
  for (std::string_view command : granted) {
    EXPECT_TRUE(plugin_allowed("main", command)) << command;
    EXPECT_TRUE(plugin_allowed("control-center", command)) << command;
    EXPECT_FALSE(plugin_allowed("other", command)) << command;
    EXPECT_FALSE(plugin_allowed("", command)) << command;
    EXPECT_FALSE(plugin_allowed("Main", command)) << command;
  }
  const std::string_view refused[] = {
      "plugin:clipboard-manager|read_text",
      "plugin:process|exit",
      "plugin:process|restart",
      "plugin:webview|internal_toggle_devtools",
      "plugin:window|close",
      "plugin:updater|install",
      "plugin:updater|download",
      "plugin:event|emit ",
      "plugin:Event|emit",
      "plugin:event",
      "plugin:",
      "",
  };
  for (std::string_view command : refused) {
    EXPECT_FALSE(plugin_allowed("main", command)) << command;
    EXPECT_FALSE(plugin_allowed("control-center", command)) << command;
  }
}

// The scheme is compared without regard to case and the rest with it: "MS-SETTINGS:privacy-webcam"
// passes, "ms-settings:PRIVACY-WEBCAM" doesn't. Links granted as a whole must match to the end, so
// one more character refuses them.
TEST(OpenerAllows, OpensOnlyTheSchemesAndLinksInScope) {
  const std::string_view allowed[] = {
      "whatsapp://send?text=hi",
      "tg://resolve?domain=x",
      "discord://-/channels/1/2",
      "slack://open",
      "msteams:/l/chat/0/0",
      "zoommtg://zoom.us/join?confno=1",
      "sgnl://signal.me",
      "fb-messenger://user-thread/1",
      "https://x.y",
      "HTTPS://x.y",
      "Http://x.y/a?b=c#d",
      "http://x.y",
      "mailto:a@b",
      "tel:+1",
      "ms-settings:privacy-webcam",
      "MS-SETTINGS:privacy-webcam",
      "vscode://settings/claudeCode.useTerminal",
      "ms-windows-store://review/?ProductId=9PTIRVANE001",
  };
  for (std::string_view url : allowed) EXPECT_TRUE(opener_allows(url)) << url;

  // Blanks, control characters and DEL refuse a link wherever they stand. The row with a NUL gives
  // its length, 14, so that the text after the NUL is part of the test.
  const std::string_view refused[] = {
      "",
      "ftp://x",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "data:text/html,x",
      "ms-settings:privacy-microphone",
      "ms-settings:privacy-webcamx",
      "ms-settings:PRIVACY-WEBCAM",
      "vscode://settings/other",
      "vscode://settings/claudecode.useTerminal",
      "ms-windows-store://review/?ProductId=9OTHER000001",
      "ms-windows-store://review/?ProductId=9PTIRVANE0011",
      "ms-windows-store://pdp/?ProductId=9PTIRVANE001",
      "https//x.y",
      "//x.y",
      "x.y",
      ":https://x.y",
      "1https://x.y",
      "tgx:1",
      "https:/ /x.y",
      "https://x.y/a b",
      "https://x.y\n",
      "https://x.y\tz",
      std::string_view("https://x.y\0.z", 14),
      "https://x.y\x7f",
  };
  for (std::string_view url : refused) EXPECT_FALSE(opener_allows(url)) << url;
}

}  // namespace
}  // namespace tirvane_lib::app
