// The clipboard backend against another X client (xclip) on a private Xvfb, the paste into a
// window of the test, and the pixel layout of GDK pictures.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "commands/clipboard.h"
#include "fakes/child_process.h"
#include "support.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "platform/linux/pixbuf.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on as the server's
// environment.
extern char** environ;

namespace tirvane_lib::platform {
namespace {

using namespace std::chrono_literals;

TEST(GdkPixels, APaddedPictureGivesTheBytesAndHashOfItsTightCopy) {
  // 3 RGB pixels a row: 9 bytes, padded to a stride of 12.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  // Without padding the test would prove nothing, so it stops here if the rows happen to be tight.
  ASSERT_GT(gdk_pixbuf_get_rowstride(rgb), 9);
  guint8* p = gdk_pixbuf_get_pixels(rgb);
  const int stride = gdk_pixbuf_get_rowstride(rgb);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Red changes with the column and green with the row, so a swapped axis or a wrong stride
      // shows up. The last pixel, x = 2 and y = 1, is 20, 101, 7.
      p[y * stride + x * 3 + 0] = guint8(10 * x);
      p[y * stride + x * 3 + 1] = guint8(100 + y);
      p[y * stride + x * 3 + 2] = 7;
    }
    for (int pad = 9; pad < stride; ++pad) p[y * stride + pad] = 0xEE;  // junk in the padding
  }
  const util::RgbaImage tight = gdk::tight_rgba(rgb);
  // Built by hand in row order with alpha 255, since the source has no alpha channel: 3 x 2 pixels
  // of 4 bytes, 24 in all.
  util::RgbaImage want{3, 2, {}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) want.pixels.insert(want.pixels.end(), {guint8(10 * x), guint8(100 + y), 7, 255});
  }
  EXPECT_EQ(tight, want);
  EXPECT_EQ(commands::clipboard_image_hash(tight), commands::clipboard_image_hash(want));
  g_object_unref(rgb);
}

// A private X server and GTK on it, started by the first test that needs it and kept for the
// rest of the process (GTK opens one display).
class Display {
 public:
  static bool up() {
    // A function static is constructed once, on the first call, and destroyed at exit, where the
    // destructor ends the server. A failed start is remembered too, so later tests skip without
    // trying again.
    static Display display;
    return display.up_;
  }
  ~Display() {
    if (pid_ > 0) fakes::end_child(pid_);
  }

 private:
  Display() {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xclip")) return;
    // Xvfb picks a free display itself and writes its number and a newline to this pipe once it
    // takes clients, so reading the line also waits for the server to be ready.
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // Never reset: a reset after the last client leaves drops a client that connects meanwhile.
    const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                          "-screen", "0",          "640x480x24", nullptr};
    // The child inherits the write end under the same descriptor number, the one given as text in
    // the arguments. The parent then closes its own copy, or the read below would never see end of
    // file if the server died early.
    const bool spawned = ::posix_spawn(&pid_, "/usr/bin/Xvfb", nullptr, nullptr,
                                       const_cast<char**>(argv), environ) == 0;
    ::close(fds[1]);
    std::string number;
    char c;
    while (spawned && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // No number means the server did not start. up_ stays false and the tests skip.
    if (number.empty()) return;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    int argc = 0;
    // Must come after DISPLAY is set, because GTK connects to the display named there. The check
    // variant returns false where gtk_init would end the process.
    up_ = gtk_init_check(&argc, nullptr);
  }
  bool up_ = false;
  pid_t pid_ = 0;
};

// Runs `work` on another thread while this one serves the main loop, as the program does.
template <class F>
auto off_main(F work) {
  // The async policy is needed: a deferred task would never become ready in the loop below, and
  // would then run on this very thread with nobody serving the main loop.
  auto result = std::async(std::launch::async, std::move(work));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (result.wait_for(0ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    // Does not block when there is nothing to do, so the loop keeps looking at the result. The
    // short sleep below keeps it from spinning.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return result.get();
}

// Serves the main loop until `done` holds or five seconds pass. It does not report a timeout, so a
// caller that depends on the condition has to check it afterwards.
void pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
}

class X11Clipboard : public testing::Test {
 protected:
  void SetUp() override {
    if (!Display::up()) GTEST_SKIP() << "no Xvfb or xclip";
  }
  // xclip serves `picture` as a PNG for `loops` requests, then leaves; returns once it owns the
  // clipboard.
  void serve_picture(const util::RgbaImage& picture, int loops) {
    const auto png = dir_.path() / "p.png";
    tirvane_test::spit(png, *util::encode_png(picture));
    // Read before xclip starts, so that the change it causes cannot be missed.
    const auto before = clipboard.sequence();
    const std::string command = "xclip -selection clipboard -t image/png -loops " +
                                std::to_string(loops) + " -i '" + png.string() + "'";
    // xclip goes to the background once it has taken the selection, so the shell returns while it
    // still serves the picture.
    ASSERT_EQ(std::system(command.c_str()), 0);
    pump_until([&] { return clipboard.sequence() != before; });
  }
  Clipboard& clipboard = system_clipboard();

 private:
  tirvane_test::TempDir dir_;
};

TEST_F(X11Clipboard, ReadsTextAndPicturesOfAnotherClientAndFollowsItsChanges) {
  const auto before = clipboard.sequence();
  EXPECT_EQ(clipboard.sequence(), before);  // nothing copied, nothing moves
  // The octal escapes are the UTF-8 bytes C3 A9 of an accented e, the same two the read must give
  // back.
  ASSERT_EQ(std::system("printf 'from xclip \\303\\251' | xclip -selection clipboard -loops 2"), 0);
  pump_until([&] { return clipboard.sequence() != before; });
  EXPECT_NE(clipboard.sequence(), before);
  EXPECT_EQ(off_main([&] { return clipboard.read_text(); }), "from xclip \xC3\xA9");

  const util::RgbaImage picture{3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                       1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0}};
  serve_picture(picture, 2);
  auto image = off_main([&] { return clipboard.read_image(); });
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->pixels.size(), 24u);
  // Twelve bytes are the first row, three opaque pixels. The second row has alpha 128 and 0 in it
  // and is covered only by the size check above.
  EXPECT_EQ(std::vector<std::uint8_t>(image->pixels.begin(), image->pixels.begin() + 12),
            std::vector<std::uint8_t>(picture.pixels.begin(), picture.pixels.begin() + 12));
  EXPECT_FALSE(off_main([&] { return clipboard.read_text(); }));
}

// A picture alone is no text, and an empty clipboard holds neither: both refused with the
// texts the shelf expects, the first after one look at the targets, the second without asking.
TEST_F(X11Clipboard, RefusesOtherKindsAndAnEmptyClipboard) {
  const util::RgbaImage picture{1, 1, {9, 8, 7, 255}};
  serve_picture(picture, 1);  // one picture, then it leaves
  // Taken before the picture is served: xclip may leave, and its leaving be seen, before the
  // read returns.
  const auto owned = clipboard.sequence();
  EXPECT_EQ(off_main([&] { return clipboard.read_text(); }), fail("the clipboard holds no text"));
  auto image = off_main([&] { return clipboard.read_image(); });
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, picture.pixels);
  // The owner's leaving counts as a change as well, which is how the test knows that the clipboard
  // is now empty.
  pump_until([&] { return clipboard.sequence() != owned; });
  ASSERT_NE(clipboard.sequence(), owned) << "xclip stayed";
  EXPECT_EQ(off_main([&] { return clipboard.read_text(); }), fail("the clipboard holds no text"));
  auto none = off_main([&] { return clipboard.read_image(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "the clipboard holds no image");
}

TEST_F(X11Clipboard, WritesTextThatAnotherClientReads) {
  const auto before = clipboard.sequence();
  ASSERT_TRUE(off_main([&] { return clipboard.write_text("set by the shelf", false); }));
  pump_until([&] { return clipboard.sequence() != before; });
  EXPECT_NE(clipboard.sequence(), before);
  // xclip asks this very process for the text, so the main loop has to run while the command
  // waits. Running it directly on this thread would leave the request unanswered until the
  // timeout.
  const std::string read = off_main([] {
    return tirvane_test::run_sh("timeout 5 xclip -selection clipboard -o", "");
  });
  EXPECT_EQ(read, "set by the shelf");
}

TEST_F(X11Clipboard, TextWrittenSecretPastesElsewhereButIsNotKeptByTheShelf) {
  const auto before = clipboard.sequence();
  ASSERT_TRUE(off_main([&] { return clipboard.write_text("my private reply", true); }));
  pump_until([&] { return clipboard.sequence() != before; });
  const std::string read = off_main([] {
    return tirvane_test::run_sh("timeout 5 xclip -selection clipboard -o", "");
  });
  EXPECT_EQ(read, "my private reply");
  // Password managers mark their content with this target, and clipboard histories look for it.
  // The text itself stays readable to other clients, as checked above.
  const std::string hint = off_main([] {
    return tirvane_test::run_sh(
        "timeout 5 xclip -selection clipboard -o -t x-kde-passwordManagerHint", "");
  });
  EXPECT_EQ(hint, "secret");
  // The mark counts even for text this process wrote itself.
  EXPECT_EQ(off_main([&] { return clipboard.read_text(); }), fail(std::string(kClipboardSecret)));
}

TEST_F(X11Clipboard, ContentMarkedSecretIsNeverRead) {
  // The last number in each entry is the info handed to the callback: 0 asks for the text, 1 for
  // the hint.
  static const GtkTargetEntry targets[] = {{const_cast<char*>("UTF8_STRING"), 0, 0},
                                           {const_cast<char*>("x-kde-passwordManagerHint"), 0, 1}};
  // Here the test's own process owns the clipboard. The callback runs on the main loop when a
  // target is asked for, so the reads below go through off_main.
  gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, 2,
      [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
        const char* value = info == 1 ? "secret" : "hunter2";
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(value), gint(std::strlen(value)));
      },
      nullptr, nullptr);
  EXPECT_EQ(off_main([&] { return clipboard.read_text(); }),
            fail(std::string(kClipboardSecret)));
  // There is no picture here either, yet the answer is the secret one: the mark is reported ahead
  // of a missing kind.
  EXPECT_EQ(off_main([&] { return clipboard.read_image(); }).error(), kClipboardSecret);
}

TEST_F(X11Clipboard, ThePasteTypesCtrlVIntoTheFocusedWindow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  struct Keys {
    int presses = 0, releases = 0, ctrl_v = 0;
  } keys;
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  // Returning FALSE lets GTK go on handling the event.
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer k) {
                     auto* keys = static_cast<Keys*>(k);
                     ++keys->presses;
                     // The state holds the modifiers as they were before this event, so the press
                     // of Ctrl itself does not count, while the V after it does.
                     if (e->keyval == GDK_KEY_v && (e->state & GDK_CONTROL_MASK)) ++keys->ctrl_v;
                     return FALSE;
                   }),
                   &keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer k) {
                     ++static_cast<Keys*>(k)->releases;
                     return FALSE;
                   }),
                   &keys);
  gtk_widget_show_all(window);
  pump_until([&] { return gtk_widget_get_mapped(window); });
  // No window manager runs on this server to hand out the focus, so the window asks for it itself.
  // The keys go to whichever window has it, hence the wait that follows.
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  pump_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); });
  off_main([] {
    system_keyboard().press_paste();
    return 0;
  });
  // The releases come last, so two of them mean that both keys, Ctrl and V, have gone down and up
  // again.
  pump_until([&] { return keys.releases >= 2; });
  EXPECT_EQ(keys.presses, 2);
  EXPECT_EQ(keys.releases, 2);
  EXPECT_EQ(keys.ctrl_v, 1);
  // The handlers hold the address of `keys`, so the window must go before that local does.
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tirvane_lib::platform
