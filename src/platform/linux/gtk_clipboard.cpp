// The CLIPBOARD selection through GTK, which owns it on the main thread: reads and writes are
// handed to the main loop and answered from GTK's callbacks; the counter follows GTK's
// owner-change signal, which the X server's XFixes selection notifications drive.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/pixbuf.h"

namespace tirvane_lib::platform {

namespace gdk {

util::RgbaImage tight_rgba(GdkPixbuf* pixbuf) {
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  util::RgbaImage out;
  if (!rgba) return out;
  out.width = std::uint32_t(gdk_pixbuf_get_width(rgba));
  out.height = std::uint32_t(gdk_pixbuf_get_height(rgba));
  const auto stride = std::size_t(gdk_pixbuf_get_rowstride(rgba));
  const auto row = std::size_t(out.width) * 4;
  const guint8* src = gdk_pixbuf_read_pixels(rgba);
  out.pixels.resize(row * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + y * row, src + y * stride, row);
  }
  g_object_unref(rgba);
  return out;
}

}  // namespace gdk

namespace {

// Another client owns the selection and may never answer.
constexpr auto kAnswerWait = std::chrono::seconds(3);
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";

template <class T>
struct Pending {
  std::promise<Result<T>> promise;
  std::atomic<bool> done{false};
  void finish(Result<T> value) {
    if (!done.exchange(true)) promise.set_value(std::move(value));
  }
};

template <class T>
using PendingPtr = std::shared_ptr<Pending<T>>;

// GTK's callbacks take one pointer; each owns a reference for as long as it is outstanding.
template <class T>
gpointer hold(const PendingPtr<T>& pending) {
  return new PendingPtr<T>(pending);
}
template <class T>
PendingPtr<T> release(gpointer data) {
  auto* held = static_cast<PendingPtr<T>*>(data);
  PendingPtr<T> pending = std::move(*held);
  delete held;
  return pending;
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Runs `fn` on the main loop (GTK's clipboard lives there), after what is queued before it.
void on_main_loop(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// No owner: nothing to read, and no conversion to wait for (GTK would try each fallback format).
bool has_owner() {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return true;
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD")) != None;
}

// Asks for the targets first: content a password manager marked secret is never read, and
// content of another kind is refused without asking its owner for each of GTK's fallback
// formats. An owner that lists no targets is still asked the old way.
template <class T>
void when_readable(const PendingPtr<T>& pending, bool (*offers)(GdkAtom*, gint), const char* none,
                   void (*then)(const PendingPtr<T>&)) {
  struct Step {
    PendingPtr<T> pending;
    bool (*offers)(GdkAtom*, gint);
    const char* none;
    void (*then)(const PendingPtr<T>&);
    bool offered = true;
    // Secret content is refused as secret, whatever its kind.
    void go() {
      if (!offered) return pending->finish(fail(none));
      then(pending);
    }
  };
  if (!has_owner()) return pending->finish(fail(none));
  gtk_clipboard_request_targets(
      clipboard(),
      [](GtkClipboard* cb, GdkAtom* atoms, gint n, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        step->offered = n == 0 || step->offers(atoms, n);
        const GdkAtom hint = gdk_atom_intern_static_string(kPasswordHint);
        bool marked = false;
        for (gint i = 0; i < n; ++i) marked = marked || atoms[i] == hint;
        if (!marked) return step->go();
        gtk_clipboard_request_contents(
            cb, hint,
            [](GtkClipboard*, GtkSelectionData* selection, gpointer data) {
              std::unique_ptr<Step> step(static_cast<Step*>(data));
              gint length = 0;
              const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
              const std::string_view value(reinterpret_cast<const char*>(bytes),
                                           bytes && length > 0 ? std::size_t(length) : 0);
              if (value == "secret")
                return step->pending->finish(fail(std::string(kClipboardSecret)));
              step->go();
            },
            step.release());
      },
      new Step{pending, offers, none, then});
}

bool offers_text(GdkAtom* atoms, gint n) { return gtk_targets_include_text(atoms, n); }
bool offers_image(GdkAtom* atoms, gint n) { return gtk_targets_include_image(atoms, n, FALSE); }

constexpr const char* kNoText = "the clipboard holds no text";
constexpr const char* kNoImage = "the clipboard holds no image";

class GtkClipboardSource final : public Clipboard {
 public:
  Result<std::string> read_text() override {
    return on_main<std::string>([](const PendingPtr<std::string>& pending) {
      when_readable<std::string>(pending, offers_text, kNoText,
                                 [](const PendingPtr<std::string>& pending) {
                                   gtk_clipboard_request_text(
                                       clipboard(),
                                       [](GtkClipboard*, const gchar* text, gpointer data) {
                                         auto pending = release<std::string>(data);
                                         if (!text) return pending->finish(fail(kNoText));
                                         pending->finish(std::string(text));
                                       },
                                       hold(pending));
                                 });
    });
  }

  Result<util::RgbaImage> read_image() override {
    return on_main<util::RgbaImage>([](const PendingPtr<util::RgbaImage>& pending) {
      when_readable<util::RgbaImage>(pending, offers_image, kNoImage,
                                     [](const PendingPtr<util::RgbaImage>& pending) {
                                       gtk_clipboard_request_image(
                                           clipboard(),
                                           [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
                                             auto pending = release<util::RgbaImage>(data);
                                             if (!pixbuf) return pending->finish(fail(kNoImage));
                                             pending->finish(gdk::tight_rgba(pixbuf));
                                           },
                                           hold(pending));
                                     });
    });
  }

  Result<void> write_text(std::string_view text, bool secret) override {
    return on_main<void>([text = std::string(text), secret](const PendingPtr<void>& pending) {
      if (!secret) {
        gtk_clipboard_set_text(clipboard(), text.data(), gint(text.size()));
        return pending->finish({});
      }
      enum : guint { kText, kHint };
      GtkTargetList* list = gtk_target_list_new(nullptr, 0);
      gtk_target_list_add_text_targets(list, kText);
      gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHint), 0, kHint);
      gint n = 0;
      GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
      auto* owned = new std::string(text);
      const bool set = gtk_clipboard_set_with_data(
          clipboard(), targets, guint(n),
          [](GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
            const auto* value = static_cast<const std::string*>(data);
            if (info == kHint) {
              gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                     reinterpret_cast<const guchar*>("secret"), 6);
            } else {
              gtk_selection_data_set_text(selection, value->data(), gint(value->size()));
            }
          },
          [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, owned);
      if (!set) delete owned;
      gtk_target_table_free(targets, n);
      gtk_target_list_unref(list);
      pending->finish(set ? Result<void>{} : fail("the clipboard refused the text"));
    });
  }

  std::uint32_t sequence() override {
    watch();
    return counter_.load();
  }

 private:
  // Main thread. Selection notifications are asked for once, on first use.
  void watch() {
    if (watching_.exchange(true)) return;
    // XFixes tells of every new owner, whoever it is.
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_request_selection_notification(display, GDK_SELECTION_CLIPBOARD);
    // Sent now: an owner that comes before the request reaches the server goes unseen.
    gdk_display_flush(display);
    g_signal_connect(clipboard(), "owner-change",
                     G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer self) {
                       static_cast<GtkClipboardSource*>(self)->counter_.fetch_add(1);
                     }),
                     this);
  }

  template <class T, class Start>
  Result<T> on_main(Start start) {
    // The main loop answers: waiting on it from there could only time out.
    if (g_main_context_is_owner(nullptr)) {
      return fail("the clipboard cannot be waited on from the main thread");
    }
    auto pending = std::make_shared<Pending<T>>();
    auto answer = pending->promise.get_future();
    on_main_loop([this, pending, start = std::move(start)] {
      watch();
      start(pending);
    });
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) {
      pending->finish(fail("the clipboard did not answer in time"));
    }
    return answer.get();
  }

  std::atomic<std::uint32_t> counter_{0};
  std::atomic<bool> watching_{false};
};

}  // namespace

Clipboard& system_clipboard() {
  static GtkClipboardSource source;
  return source;
}

}  // namespace tirvane_lib::platform
