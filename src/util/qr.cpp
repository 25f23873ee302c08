/*
 * Turns text into a QR symbol and draws it as one SVG path, with a closed square per dark module.
 * The scale is a whole number, so module edges fall on whole pixels. Exceptions from the encoder
 * come back as a failed Result.
 */
#include "util/qr.h"

#include <fmt/format.h>
#include <qrcodegen/qrcodegen.hpp>

#include <stdexcept>

namespace tirvane_lib::util {

Result<std::string> qr_svg(std::string_view text) {
  // The text goes to the encoder as a C string, which would end at the first NUL.
  if (text.find('\0') != std::string_view::npos) return fail("a QR code cannot hold a NUL byte");
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  try {
    // encodeText would raise the level when it fits the same version; the level is fixed at M.
    const QrCode qr = QrCode::encodeSegments(QrSegment::makeSegments(std::string(text).c_str()),
                                             QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION,
                                             QrCode::MAX_VERSION, -1, false);
    constexpr int kQuiet = 4;
    const int n = qr.getSize();
    // Rounded up: for n = 21 the width is 29 modules, s = (180 + 28) / 29 = 7 and side = 203.
    const int s = (180 + n + 2 * kQuiet - 1) / (n + 2 * kQuiet);
    const int side = (n + 2 * kQuiet) * s;
    std::string path;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (!qr.getModule(x, y)) continue;
        fmt::format_to(std::back_inserter(path), "{}M{},{}h{}v{}h-{}z", path.empty() ? "" : " ",
                       (x + kQuiet) * s, (y + kQuiet) * s, s, s, s);
      }
    }
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"{0}\" height=\"{0}\" "
        "viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\">"
        "<rect width=\"{0}\" height=\"{0}\" fill=\"transparent\"/>"
        "<path d=\"{1}\" fill=\"#ffffff\"/></svg>\n",
        side, path);
  } catch (const std::exception& e) {
    return fail(fmt::format("the QR code could not be made: {}", e.what()));
  }
}

}  // namespace tirvane_lib::util
