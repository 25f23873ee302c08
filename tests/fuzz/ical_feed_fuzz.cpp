// What the core makes of an iCal feed. Its address: the rule that admits it admits its written
// form too, as that same address, so the host judged is the host fetched. Its text: decoded
// from the charset its Content-Type names, always whole UTF-8. The input is the address, a line
// feed, the Content-Type, a line feed, then the body.
#include "check.h"
#include "net/public_address.h"
#include "net/url.h"
#include "util/charset.h"
#include "util/env_path.h"

using namespace tirvane_lib;
using tirvane_fuzz::expect;

namespace {

std::string_view take_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = tirvane_fuzz::text_of(data, size);
  const std::string_view address = take_line(rest);
  const std::string_view content_type = take_line(rest);

  if (const auto url = net::parse_url(address)) {
    const auto again = net::parse_url(url->href());
    expect(again && again->href() == url->href(), "a written address to read as itself");
  }
  if (const auto url = net::public_web_url(address)) {
    const auto again = net::public_web_url(url->href());
    expect(again && again->href() == url->href(), "the written address to pass as well");
  }

  const auto charset = util::content_type_charset(content_type);
  expect(is_valid_utf8(util::decode_text(rest, charset)), "the text to be whole UTF-8");
  return 0;
}
