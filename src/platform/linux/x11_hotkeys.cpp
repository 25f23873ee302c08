/*
 * Grabs Control and Mod1 with the N or U key on the root window and turns the presses into Hotkey
 * values. The constructor reads the keymap once, and the keycodes and Num Lock bit found there
 * serve grab(), ungrab() and wait() alike. wait() blocks until such a press arrives, wake() has
 * written to the eventfd, or the connection fails, which it reports through `ended`.
 */
#include "platform/linux/x11_hotkeys.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>

#include "platform/linux/x11_connection.h"

namespace tirvane_lib::platform::x11 {
namespace {

constexpr std::uint32_t kKeysymN = 0x006e, kKeysymU = 0x0075, kKeysymNumLock = 0xff7f;
constexpr std::uint16_t kCombination = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

class X11HotkeySource final : public HotkeySource {
 public:
  X11HotkeySource(std::unique_ptr<Connection> conn, int wake_fd)
      : conn_(std::move(conn)), wake_fd_(wake_fd) {
    load_keymap();
  }
  ~X11HotkeySource() override { ::close(wake_fd_); }

  bool grab(Hotkey key) override {
    const xcb_keycode_t code = keycode(key);
    // Keycode 0 means that the keymap lacks the letter. In a grab request 0 stands for any key, so
    // it must not reach the server.
    if (code == 0) return false;
    std::array<xcb_void_cookie_t, 4> cookies{};
    const auto variants = lock_variants();
    for (std::size_t i = 0; i < variants.size(); ++i) {
      // The server compares the modifiers exactly, hence one grab for each lock state. All four
      // requests are queued before the first answer is awaited.
      cookies[i] = xcb_grab_key_checked(conn_->get(), 1, conn_->root(), kCombination | variants[i],
                                        code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool all = true;
    for (auto cookie : cookies) {
      Reply<xcb_generic_error_t> error(xcb_request_check(conn_->get(), cookie));
      all &= !error;  // BadAccess: another client holds it
    }
    // It is all or nothing: a partial grab would work in some lock states and not in others.
    // Ungrabbing releases this connection's grabs and leaves those of other clients alone.
    if (!all) ungrab(key);
    return all;
  }

  void ungrab(Hotkey key) override {
    const xcb_keycode_t code = keycode(key);
    if (code == 0) return;
    for (std::uint16_t variant : lock_variants()) {
      xcb_ungrab_key(conn_->get(), code, conn_->root(), kCombination | variant);
    }
    xcb_flush(conn_->get());
  }

  std::optional<Hotkey> wait(bool& ended) override {
    for (;;) {
      // Checked on each turn, because a hang-up counts as readable below and the loop would
      // otherwise spin on a dead connection.
      if (xcb_connection_has_error(conn_->get())) {
        ended = true;
        return std::nullopt;
      }
      while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(conn_->get())}) {
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) continue;
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event.get());
        // Lock bits may be set as well: Control (4), Mod1 (8) and Mod2 (16) make 28, and 28 & 12
        // is still 12.
        if ((press->state & kCombination) != kCombination) continue;
        if (press->detail == n_) return Hotkey::ToggleLintel;
        if (press->detail == u_) return Hotkey::UsageMeter;
      }
      // There is no time limit here, so false normally means that only the wake-up descriptor is
      // ready. Queued key presses are handled before a wake-up.
      if (!wait_readable(conn_->fd(), wake_fd_, -1)) {
        std::uint64_t count = 0;
        if (::read(wake_fd_, &count, sizeof count) == sizeof count) return std::nullopt;
      }
    }
  }

  void wake() override {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }

 private:
  xcb_keycode_t keycode(Hotkey key) const { return key == Hotkey::ToggleLintel ? n_ : u_; }

  std::array<std::uint16_t, 4> lock_variants() const {
    // With Num Lock on Mod2 these are 0, 2, 16 and 18.
    return {0, XCB_MOD_MASK_LOCK, num_lock_,
            static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_)};
  }

  void load_keymap() {
    const xcb_setup_t* setup = xcb_get_setup(conn_->get());
    const std::uint8_t first = setup->min_keycode;
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        conn_->get(),
        xcb_get_keyboard_mapping(conn_->get(), first, static_cast<std::uint8_t>(count)), nullptr));
    // Without a keymap both keycodes stay 0, and grab() returns false for either key.
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t num_lock_code = 0;
    for (int k = 0; k < count; ++k) {
      // The first group's unshifted symbol: the key the user reads as that letter.
      const xcb_keysym_t sym = per > 0 ? syms[k * per] : 0;
      const auto code = static_cast<xcb_keycode_t>(first + k);
      // If several keys carry the same symbol, the lowest keycode wins.
      if (sym == kKeysymN && !n_) n_ = code;
      if (sym == kKeysymU && !u_) u_ = code;
      if (sym == kKeysymNumLock && !num_lock_code) num_lock_code = code;
    }
    num_lock_ = XCB_MOD_MASK_2;  // where nearly every keymap puts it
    Reply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(
        conn_->get(), xcb_get_modifier_mapping(conn_->get()), nullptr));
    if (!mods || !num_lock_code) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    for (int mod = 0; mod < 8; ++mod) {
      for (int i = 0; i < mods->keycodes_per_modifier; ++i) {
        // The table is flat, with one row of equal length for each of the eight modifiers, and the
        // row number is the bit number: a match in row 4 gives 1 << 4 = 16, which is Mod2.
        if (codes[mod * mods->keycodes_per_modifier + i] == num_lock_code) {
          num_lock_ = static_cast<std::uint16_t>(1u << mod);
          return;
        }
      }
    }
  }

  std::unique_ptr<Connection> conn_;
  int wake_fd_;
  xcb_keycode_t n_ = 0, u_ = 0;
  std::uint16_t num_lock_ = XCB_MOD_MASK_2;
};

}  // namespace

Result<std::shared_ptr<HotkeySource>> open_hotkey_source() {
  auto conn = Connection::open();
  if (!conn) return fail(conn.error());
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return fail("cannot create the wake-up descriptor");
  // The source takes over both the connection and the descriptor, and closes the descriptor in its
  // destructor.
  return std::make_shared<X11HotkeySource>(std::move(*conn), wake_fd);
}

}  // namespace tirvane_lib::platform::x11
