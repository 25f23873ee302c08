// The server's request framing on any byte stream: the requests read from it, one after
// another as on a kept-alive connection, are the same whether the bytes come all at once or a
// few at a time (the first byte of the input sets how many), and nothing is taken twice, read
// past its limit or lost.
#include <string>
#include <vector>

#include "check.h"
#include "net/http_server.h"

using namespace tirvane_lib;
using tirvane_fuzz::expect;
using Stage = net::RequestReader::Stage;

namespace {

constexpr std::size_t kBodyLimit = 256;

// One line per request read: how it ended, and for a whole request what it was.
std::vector<std::string> transcript(std::string_view input, std::size_t step) {
  std::vector<std::string> lines;
  std::string pending;
  std::size_t offered = 0;
  for (Stage stage = Stage::done; stage == Stage::done && lines.size() < 16;) {
    net::RequestReader reader(1024);
    for (;;) {
      const std::size_t used = reader.feed(pending);
      expect(used <= pending.size(), "no more taken than offered");
      pending.erase(0, used);
      stage = reader.stage();
      if (stage == Stage::headed) {
        reader.start_body(kBodyLimit);
      } else if (stage != Stage::header && stage != Stage::body) {
        break;
      } else if (used == 0) {
        if (offered == input.size()) {
          reader.end();
        } else {
          const auto piece = input.substr(offered, step);
          pending += piece;
          offered += piece.size();
        }
      }
    }
    if (stage == Stage::done) {
      const std::string body = reader.take_body();
      expect(body.size() <= kBodyLimit, "a body within its limit");
      lines.push_back("done " + std::string(reader.header().method_string()) + " " +
                      std::string(reader.header().target()) + " " + body);
    } else if (stage == Stage::failed) {
      expect(reader.failure().close, "a refusal to close the connection");
      lines.push_back("failed " + std::to_string(unsigned(reader.failure().status)));
    } else {
      lines.push_back("ended");
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 16 + 1;
  const std::string_view stream = tirvane_fuzz::text_of(data + 1, size - 1);
  expect(transcript(stream, step) == transcript(stream, stream.size() + 1),
         "the same requests however the bytes arrive");
  return 0;
}
