// Any request to a running file share, read and answered as the server does it: without the
// share's token nothing but a refusal comes back, and a file that is sent is always one of the
// shared files, never another reached by its name.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "check.h"
#include "commands/filedrop_server.h"
#include "fakes/fake_app.h"
#include "net/http_server.h"

using namespace tirvane_lib;
using tirvane_fuzz::expect;
using Stage = net::RequestReader::Stage;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";

// One share for the whole run, over two files in a folder of its own, beside a file that is
// not shared.
struct Share {
  Share() {
    char pattern[] = "/tmp/tirvane-fuzz-share-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(folder / "not shared.txt") << "secret";
    share->app = fake.app;
    share->token = kToken;
    for (const char* name : {"notes.txt", "photo 1.jpg"}) {
      std::ofstream(folder / name) << name;
      share->files.push_back({name, (folder / name).string()});
      struct stat info {};
      ::stat((folder / name).c_str(), &info);
      shared.insert(info.st_ino);
    }
    handlers = commands::file_share_handlers(share);
  }
  ~Share() { fs::remove_all(folder); }

  fs::path folder;
  fakes::FakeApp fake;
  std::shared_ptr<commands::FileShare> share = std::make_shared<commands::FileShare>();
  net::Handlers handlers;
  std::set<ino_t> shared;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Share fixture;
  const net::tcp::endpoint peer(boost::asio::ip::address_v4({192, 168, 1, 20}), 50000);
  net::RequestReader reader(16 * 1024);
  const std::string_view bytes = tirvane_fuzz::text_of(data, size);
  const std::size_t used = reader.feed(bytes);
  if (reader.stage() != Stage::headed) return 0;
  const auto admission = fixture.handlers.admit(reader.header(), peer);
  if (admission.refusal) return 0;
  reader.start_body(admission.body_limit);
  reader.feed(bytes.substr(used));
  if (reader.stage() != Stage::done) return 0;

  const auto response = fixture.handlers.handle(reader.header(), reader.take_body(), peer);
  const std::string_view target(reader.header().target().data(), reader.header().target().size());
  if (response.status == net::http::status::ok) {
    expect(target.find(kToken) != std::string_view::npos, "no answer without the token");
  }
  if (response.file) {
    struct stat info {};
    expect(::fstat(response.file->fd, &info) == 0 && fixture.shared.contains(info.st_ino),
           "only a shared file to be sent");
  }
  return 0;
}
