/*
 * Tests a file share from its text helpers up to a live server on the loopback address. The server
 * tests use a fixture: paths are first recorded in DroppedPaths, then start_file_server keeps the
 * recorded files and returns a port and a URL with a token, which curl or a raw socket visits.
 * FileServerState holds the running share, so a stop or a new start ends the one before. Visits
 * without the right token are refused and logged, and the first good one emits an event to the
 * app.
 */
#include "commands/filedrop_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support.h"
#include "fakes/fake_app.h"
#include "util/base64.h"

namespace tirvane_lib::commands {
namespace {

namespace asio = boost::asio;
using tirvane_test::LogCapture;
using tirvane_test::run_sh;
using tirvane_test::spit;
using tirvane_test::TempDir;

// ---- the pieces of the answers ----

TEST(FileSharePage, SizesNamesAndCounts) {
  // The unit is picked before rounding: 1048575 is still below 1 MB, and its 1023.999 KB rounds to
  // 1024.0 KB. Below 1024 the count is shown in bytes. An unknown size gives an empty text, not 0
  // B.
  struct Size {
    std::optional<std::uint64_t> bytes;
    std::string_view text;
  } sizes[] = {{0, "0 B"},          {1000, "1000 B"},       {1023, "1023 B"},
               {1536, "1.5 KB"},    {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
               {3221225472, "3.0 GB"}, {std::nullopt, ""}};
  for (const auto& s : sizes) EXPECT_EQ(size_text(s.bytes), s.text);

  EXPECT_EQ(escape_html("Tom & Jerry <1>.txt"), "Tom &amp; Jerry &lt;1&gt;.txt");
  EXPECT_EQ(escape_html("a\"b'c"), "a&quot;b'c");
  // The name goes inside a quoted header value. Spaces, slashes, quotes, other reserved marks and
  // non-ASCII bytes are removed, not replaced, and a name with nothing left becomes file.
  EXPECT_EQ(download_name("Tom & Jerry <1>.txt"), "Tom&Jerry1.txt");
  EXPECT_EQ(download_name("r\xC3\xA9sum\xC3\xA9.PDF"), "rsum.PDF");
  EXPECT_EQ(download_name("a:b*c?d|e\\f/g\"h"), "abcdefgh");
  EXPECT_EQ(download_name("\xC3\xA9 \t"), "file");
}

TEST(FileSharePage, ContentTypesByLowerCaseExtension) {
  // The last extension decides, so film.tar.mp4 is a video. The match is case-sensitive, which
  // makes .PDF a plain byte stream, like a path with no listed extension.
  struct Case {
    std::string_view path, type;
  } cases[] = {
      {"/a/b.txt", "text/plain; charset=utf-8"}, {"/a/notes.md", "text/plain; charset=utf-8"},
      {"/a/b.pdf", "application/pdf"},           {"/a/b.png", "image/png"},
      {"/a/b.jpg", "image/jpeg"},                {"/a/b.jpeg", "image/jpeg"},
      {"/a/b.gif", "image/gif"},                 {"/a/b.webp", "image/webp"},
      {"/a/film.tar.mp4", "video/mp4"},          {"/a/b.mov", "video/quicktime"},
      {"/a/b.mp3", "audio/mpeg"},                {"/a/b.zip", "application/zip"},
      {"/a/r\xC3\xA9sum\xC3\xA9.PDF", "application/octet-stream"},
      {"/home/u/.bashrc", "application/octet-stream"},
      {"/a/noext", "application/octet-stream"},  {"/a.txt/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(FileSharePage, IsOneLineWithEscapedRowsAndEncodedLinks) {
  TempDir dir;
  spit(dir.path() / "a.txt", std::string(1536, 'x'));
  FileShare share;
  share.token = std::string(32, 'f');
  share.files = {{"a.txt", (dir.path() / "a.txt").string()},
                 {"Tom & Jerry <1>.txt", (dir.path() / "gone").string()}};
  const std::string page = file_list_page(share);
  EXPECT_EQ(page.find('\n'), std::string::npos);
  EXPECT_TRUE(page.starts_with(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Tirvane Files</title><style>"
      "*{box-sizing:border-box;margin:0;padding:0}body{background:#111;"));
  EXPECT_NE(page.find("</style></head><body><h1>\xF0\x9F\x93\xA6 Tirvane</h1>"
                      "<p class=\"sub\">2 files ready</p><div class=\"file\">"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"file\"><span class=\"name\">a.txt</span><span "
                      "class=\"size\">1.5 KB</span><a href=\"/file/a.txt?t=" +
                      share.token + "\" download=\"a.txt\" class=\"btn\">Download</a></div>"),
            std::string::npos);
  // A vanished file keeps its row with no size; the link is percent-encoded.
  EXPECT_NE(page.find("<span class=\"name\">Tom &amp; Jerry &lt;1&gt;.txt</span><span "
                      "class=\"size\"></span><a href=\"/file/Tom%20%26%20Jerry%20%3C1%3E.txt?t=" +
                      share.token +
                      "\" download=\"Tom &amp; Jerry &lt;1&gt;.txt\" class=\"btn\">Download</a>"
                      "</div></body></html>"),
            std::string::npos);
  share.files.resize(1);
  EXPECT_NE(file_list_page(share).find(">1 file ready<"), std::string::npos);
}

TEST(FileShareToken, MatchesOnlyTheWholeTokenAndTheFirstT) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const auto q = [](std::string_view query) { return *decode_query(query); };
  EXPECT_TRUE(token_matches(q("t=" + token), token));
  EXPECT_TRUE(token_matches(q("x=1&t=" + token + "&t=nope"), token));
  // One wrong last digit (the real one is f), one digit too many, one too few, nothing, and the
  // right value under a capital T. That last entry brings its own key, so the call below adds t=
  // to the others alone.
  for (std::string wrong : {token.substr(0, 31) + "0", token + "0", token.substr(1),
                            std::string(), std::string("T=") + token}) {
    EXPECT_FALSE(token_matches(q(wrong.starts_with("T=") ? wrong : "t=" + wrong), token)) << wrong;
  }
  EXPECT_FALSE(token_matches(q("t=x&t=" + token), token));
  EXPECT_FALSE(token_matches(q(""), token));
}

TEST(FileShareQuery, DecodesFormsAndRefusesBadEscapes) {
  // A plus means a space in a query but stays a plus in a path segment. A key without an equals
  // sign gets an empty value.
  EXPECT_EQ(decode_query("a=b+c&d=%C3%A9&e"),
            (QueryMap{{"a", "b c"}, {"d", "\xC3\xA9"}, {"e", ""}}));
  // Refused are cut or non-hex escapes and bytes that aren't UTF-8 once decoded, such as a lone FF
  // or C3, in keys as well as in values.
  for (std::string_view bad : {"a=%", "a=%4", "a=%zz", "a=%FF", "%C3=x"}) {
    EXPECT_FALSE(decode_query(bad)) << bad;
  }
  EXPECT_EQ(decode_segment("a+b%20c"), "a+b c");
  EXPECT_FALSE(decode_segment("%C3"));
  EXPECT_EQ(encode_segment("Tom & Jerry #1?%.txt"), "Tom%20%26%20Jerry%20%231%3F%25.txt");
}

TEST(FileShareDevice, OnlyPrintableAgentsTravelAndTheyAreCapped) {
  // A missing header gets the fallback name, while an empty one stays empty. A tab passes, but a
  // newline or a non-ASCII byte replaces the whole label, not just the one character.
  EXPECT_EQ(device_label(std::nullopt), "Unknown Device");
  EXPECT_EQ(device_label(""), "");
  EXPECT_EQ(device_label("Mozilla/5.0 (iPhone)\tx"), "Mozilla/5.0 (iPhone)\tx");
  EXPECT_EQ(device_label("caf\xC3\xA9"), "Unknown Device");
  EXPECT_EQ(device_label("a\nb"), "Unknown Device");
  EXPECT_EQ(device_label(std::string(1000, 'a')).size(), kDeviceLabelLimit);
}

TEST(FileShareRefusals, LogThreeThenOneClosingLineThenNothing) {
  LogCapture log;
  FileShare share;
  const net::tcp::endpoint peer(asio::ip::make_address("192.0.2.7"), 5555);
  // Even turns are the file list and odd ones a download, so the three logged refusals are list,
  // download, list. The fourth writes the closing line and the fifth nothing: four lines, while
  // the counter still reaches five.
  for (int i = 0; i < 5; ++i) log_refused_request(share, peer, i % 2 ? "a download" : "the file list");
  EXPECT_EQ(log.count("file share: refused the file list without a valid token from 192.0.2.7"), 2u);
  EXPECT_EQ(log.count("file share: refused a download without a valid token from 192.0.2.7"), 1u);
  EXPECT_EQ(log.count("file share: more refused requests; not logging the rest for this share"), 1u);
  EXPECT_EQ(log.count("[security]"), 4u);
  EXPECT_EQ(share.refused.load(), 5u);
}

TEST(FileShareAddress, AdapterOrderWinsAmongDefaultRoutes) {
  using platform::InterfaceAddress;
  const std::vector<InterfaceAddress> adapters = {
      {"lo", 0x7F000001}, {"wlan0", 0xA9FE0102}, {"eth0", 0xC0000201}, {"wlan0", 0xC0000202}};
  // eth0 is first in the route table, but wlan0 comes first among the adapters; its first
  // address is link-local and is still the one.
  EXPECT_EQ(choose_lan_address({"eth0", "wlan0"}, adapters)->to_string(), "169.254.1.2");
  EXPECT_EQ(choose_lan_address({"eth0"}, adapters)->to_string(), "192.0.2.1");
  EXPECT_EQ(choose_lan_address({"tun0"}, adapters), fail(std::string(kNoLanAddress)));
  EXPECT_EQ(choose_lan_address({}, {}), fail(std::string(kNoLanAddress)));
}

TEST(FileShareRoutes, ParseTheDefaultRoutesOfTheKernelTable) {
  // A destination of all zeros marks a default route, so the middle row, a local subnet, is left
  // out. The order of the table is kept: wlan0 stays ahead of eth0 although its metric, 600, is
  // the higher one.
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
      "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  EXPECT_EQ(platform::parse_default_routes(table), (std::vector<std::string>{"wlan0", "eth0"}));
  EXPECT_TRUE(platform::parse_default_routes("Iface\tDestination\n").empty());
}

// ---- a share on 127.0.0.1 ----

class FileShareServer : public testing::Test {
 protected:
  FileShareServer() {
    // Replaces the address lookup, so the URL names loopback whatever network the machine has.
    state.local_address = [] { return asio::ip::address_v4::loopback(); };
  }
  // Runs before the members are destroyed, so the server stops while the app, the dropped paths
  // and the files in dir still exist.
  ~FileShareServer() override { stop_file_server(state); }

  std::string file(std::string_view name, std::string_view content, std::string_view sub = "") {
    const auto path = dir.path() / sub / name;
    spit(path, content);
    return path.string();
  }
  // Records the paths as dropped first, since a path that wasn't recorded is refused. A share that
  // is already running is replaced.
  Result<FileServerInfo> share(const std::vector<std::string>& paths, bool drop = true) {
    if (drop) dropped.record(paths);
    return start_file_server(app.app, state, dropped, paths);
  }
  static std::string token_of(const FileServerInfo& info) {
    return info.url.substr(info.url.find("?t=") + 3);
  }
  // "status body" of one curl request.
  static std::string curl(const std::string& args) {
    // An empty body leaves a text that starts with the space before the status. The arguments pass
    // through a shell, so a URL with ? or & needs quotes.
    return run_sh("curl -s --max-time 20 -w ' %{http_code}' " + args, "");
  }

  TempDir dir;
  fakes::FakeApp app;
  DroppedPaths dropped;
  FileServerState state;
};

TEST_F(FileShareServer, ServesOnlyDroppedFilesAndWarnsOfTheOthers) {
  LogCapture log;
  const auto a = file("a.txt", "A"), b = file("b.bin", "B"), stranger = file("c.txt", "C");
  std::filesystem::create_directories(dir.path() / "folder");
  dropped.record({a, b, (dir.path() / "folder").string()});
  // "/" and "." spelled differently still name the dropped path.
  auto info = start_file_server(app.app, state, dropped,
                                {dir.path().string() + "//a.txt", b, stranger,
                                 (dir.path() / "folder").string()});
  ASSERT_TRUE(info) << info.error();
  // The one refused path is c.txt. The folder was dropped, so it draws no warning, but it isn't a
  // file to serve and is left out, which leaves two files on the page.
  EXPECT_EQ(log.count("[security][WARN] file share: refused 1 path(s) that weren't dropped on "
                      "the lintel"),
            1u);
  EXPECT_EQ(info->url, fmt::format("http://127.0.0.1:{}/?t={}", info->port, token_of(*info)));
  const std::string page = curl("'" + info->url + "'");
  EXPECT_NE(page.find(">2 files ready<"), std::string::npos) << page;
  EXPECT_EQ(page.find("c.txt"), std::string::npos);
  EXPECT_TRUE(page.ends_with(" 200"));

  // Nothing left: no warning for a folder alone, and the running share stops.
  const int before = int(log.count("refused"));
  EXPECT_EQ(share({(dir.path() / "folder").string()}), fail(std::string(kNoFilesToServe)));
  EXPECT_EQ(share({}), fail(std::string(kNoFilesToServe)));
  EXPECT_EQ(int(log.count("refused")), before);
  EXPECT_EQ(state.running, nullptr);
  EXPECT_NE(curl("'" + info->url + "'"), page);
  // The token never reaches the log.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(token_of(*info)), std::string::npos);
}

TEST_F(FileShareServer, AnUnusableDropSetRefusesToShare) {
  dropped.record({file("a.txt", "A")});
  struct Break {
    // Throws from inside a read, which leaves the set unusable. Sharing is then refused even for a
    // path that was dropped before, so the call below passes false in order not to record again.
    static void holder(DroppedPaths& set) {
      try {
        set.read([](const DroppedPaths::Members&) { throw 1; });
      } catch (int) {
      }
    }
  };
  Break::holder(dropped);
  EXPECT_EQ(share({(dir.path() / "a.txt").string()}, false),
            fail(std::string(kSharingUnavailable)));
}

TEST_F(FileShareServer, ListAndDownloadsNeedTheToken) {
  LogCapture log;
  const auto tom = file("Tom & Jerry <1>.txt", "cat and mouse");
  auto info = share({tom, file("r\xC3\xA9sum\xC3\xA9.PDF", "%PDF")});
  ASSERT_TRUE(info) << info.error();
  const std::string base = fmt::format("http://127.0.0.1:{}", info->port);
  const std::string token = token_of(*info);

  // The token is checked before the file name: /file/x isn't shared, yet it answers 403 and not
  // 404, so a visitor without the token learns nothing about the names. A query that can't be
  // decoded gets 400 instead and isn't among the two refusals in the log.
  EXPECT_EQ(curl("'" + base + "/'"), "Access denied 403");
  EXPECT_EQ(curl("'" + base + "/file/x?t=" + token.substr(1) + "'"), "Access denied 403");
  EXPECT_EQ(curl("'" + base + "/?t=%FF'"), " 400");
  EXPECT_EQ(curl("'" + base + "/nothing?t=" + token + "'"), " 404");
  EXPECT_EQ(curl("-X POST '" + base + "/?t=" + token + "'"), " 405");
  EXPECT_EQ(curl("'" + base + "/file/missing?t=" + token + "'"), "Not found 404");
  EXPECT_EQ(log.count("without a valid token from 127.0.0.1"), 2u);

  const std::string headers = run_sh(
      "curl -s -D - -o /dev/null '" + base + "/file/Tom%20%26%20Jerry%20%3C1%3E.txt?t=" + token +
          "'", "");
  EXPECT_NE(headers.find("Content-Disposition: attachment; filename=\"Tom&Jerry1.txt\""),
            std::string::npos) << headers;
  EXPECT_NE(headers.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  EXPECT_NE(headers.find("X-Content-Type-Options: nosniff"), std::string::npos);
  EXPECT_NE(headers.find("Content-Length: 13"), std::string::npos);
  EXPECT_EQ(curl("'" + base + "/file/Tom%20%26%20Jerry%20%3C1%3E.txt?t=" + token + "'"),
            "cat and mouse 200");
  const std::string pdf = run_sh(
      "curl -s -D - '" + base + "/file/r%C3%A9sum%C3%A9.PDF?t=" + token + "'", "");
  EXPECT_NE(pdf.find("Content-Type: application/octet-stream"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("filename=\"rsum.PDF\""), std::string::npos);
  EXPECT_TRUE(pdf.ends_with("\r\n\r\n%PDF"));

  // The page's own URL and its links carry the token, so the page must not be cached or its
  // address passed on as a referrer.
  const std::string page = run_sh("curl -s -D - '" + info->url + "'", "");
  EXPECT_NE(page.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_NE(page.find("Referrer-Policy: no-referrer"), std::string::npos);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  // HEAD answers as GET does, without the body.
  const std::string head = run_sh("curl -s -I '" + base + "/file/r%C3%A9sum%C3%A9.PDF?t=" +
                                      token + "'", "");
  EXPECT_NE(head.find("Content-Length: 4"), std::string::npos) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
}

TEST_F(FileShareServer, TheFirstGoodVisitAnnouncesTheDeviceOnce) {
  auto info = share({file("a.txt", "A")});
  ASSERT_TRUE(info);
  const auto connections = [&] {
    int n = 0;
    for (const auto& e : app.backend->emitted()) n += e.event == "file-server-connection";
    return n;
  };
  curl("-A 'Phone' 'http://127.0.0.1:" + std::to_string(info->port) + "/?t=wrong'");
  EXPECT_EQ(connections(), 0);
  std::vector<std::thread> visits;
  // Eight visits at once compete for the one announcement. Joining them first makes the count
  // below final.
  for (int i = 0; i < 8; ++i) {
    visits.emplace_back([&] { curl("-A 'Mozilla/5.0 (iPhone)' '" + info->url + "'"); });
  }
  for (auto& t : visits) t.join();
  EXPECT_EQ(connections(), 1);
  EXPECT_EQ(app.backend->emitted().back().payload, "Mozilla/5.0 (iPhone)");
  // A new share announces again.
  auto again = share({(dir.path() / "a.txt").string()});
  // With the semicolon curl sends the header with an empty value, so the payload is empty and not
  // the fallback name. -I makes it a HEAD request, which announces a device as well.
  curl("-I -H 'User-Agent;' '" + again->url + "'");
  EXPECT_EQ(connections(), 2);
  EXPECT_EQ(app.backend->emitted().back().payload, "");
}

TEST_F(FileShareServer, TwoFilesOfOneNameStayReachable) {
  auto info = share({file("same.txt", "first", "x"), file("same.txt", "second", "y")});
  ASSERT_TRUE(info);
  const std::string page = curl("'" + info->url + "'");
  const std::string token = token_of(*info);
  EXPECT_NE(page.find("href=\"/file/same.txt?t=" + token + "\""), std::string::npos);
  // Both files have the same path, so the second link needs i=1 to be told apart. No index and i=0
  // both lead to the first file.
  EXPECT_NE(page.find("href=\"/file/same.txt?t=" + token + "&amp;i=1\""), std::string::npos);
  const std::string base = fmt::format("'http://127.0.0.1:{}/file/same.txt?t={}", info->port, token);
  EXPECT_EQ(curl(base + "'"), "first 200");
  EXPECT_EQ(curl(base + "&i=1'"), "second 200");
  EXPECT_EQ(curl(base + "&i=0'"), "first 200");
}

// A client on one keep-alive connection.
class Connection {
 public:
  // A failed connect is only remembered here; send then reports it. Each receive gives up after 5
  // seconds, so a silent server can't block the test for good.
  explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval wait{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~Connection() { ::close(fd_); }
  bool send(std::string_view text) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the test run. A partial send counts as failed.
    return connected_ && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }
  // One answer's header and body (by its Content-Length); empty when the server closed.
  std::string answer() {
    // Reads up to the blank line and then until the promised length is there: with the blank line
    // at 100 and a length of 13, it needs 117 bytes. Without a Content-Length the header is
    // enough. Send one request at a time, as bytes of a second answer could be returned with the
    // first. A HEAD answer would make it wait for a body that never comes.
    std::string text;
    char buffer[4096];
    for (;;) {
      const auto end = text.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto at = text.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
        if (text.size() >= end + 4 + length) return text;
      }
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means closed, and a negative value an error or the timeout. A complete header is
      // still returned even if its body was cut short; anything less gives an empty string.
      if (n <= 0) return text.find("\r\n\r\n") == std::string::npos ? "" : text;
      text.append(buffer, std::size_t(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(FileShareServer, AStopCutsAnIdleKeepAliveConnection) {
  auto info = share({file("a.txt", "A")});
  ASSERT_TRUE(info);
  const std::string get = "GET /?t=" + token_of(*info) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  Connection connection(info->port);
  ASSERT_TRUE(connection.send(get));
  EXPECT_EQ(tirvane_test::status_of(connection.answer()), 200);
  ASSERT_TRUE(connection.send(get));
  EXPECT_EQ(tirvane_test::status_of(connection.answer()), 200);  // still open: keep-alive
  stop_file_server(state);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The result is ignored because the first write after the other side has closed can still
  // succeed. The empty answer below is what counts.
  connection.send(get);
  EXPECT_EQ(connection.answer(), "");
  // Replacing the share cuts it the same way.
  auto first = share({(dir.path() / "a.txt").string()});
  Connection old(first->port);
  ASSERT_TRUE(old.send("GET /?t=" + token_of(*first) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(tirvane_test::status_of(old.answer()), 200);
  auto second = share({(dir.path() / "a.txt").string()});
  ASSERT_TRUE(second);
  EXPECT_NE(second->port, first->port);
  EXPECT_NE(token_of(*second), token_of(*first));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  old.send("GET /?t=" + token_of(*first) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(old.answer(), "");
}

TEST_F(FileShareServer, SlowClientsDoNotShutOutAGoodOne) {
  auto info = share({file("a.txt", "A")});
  ASSERT_TRUE(info);
  // Held by pointer because a client closes its socket when destroyed: a vector that copied
  // clients while growing would close sockets still in use.
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<Connection>(info->port));
    slow.back()->send("GET / HTTP/1.1\r\nHost: ");  // and never the rest
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  // The later --max-time, 5, overrides the 20 that the helper puts first. The doctype is 15
  // characters long.
  EXPECT_EQ(curl("--max-time 5 '" + info->url + "'").substr(0, 15), "<!DOCTYPE html>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Reads the highest resident memory of this process so far, in KiB, or 0 if the line isn't found.
// The figure is a high-water mark, so the difference of two calls shows how far the peak rose in
// between, not what is in use now. stoull skips the blanks before the number and stops at the
// unit.
std::uint64_t peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  return 0;
}

TEST_F(FileShareServer, StreamsAFileOfGigabytesInSteadyMemory) {
  const auto path = dir.path() / "big.mp4";
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // The size is 2147483648 bytes, too large for a 32-bit int, so the shift is done in off_t. The
    // last three bytes, from 2147483645 on, hold real data.
    ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);  // sparse: costs no disk
    ::pwrite(fd, "end", 3, (off_t(2) << 30) - 3);
    ::close(fd);
  }
  auto info = share({path.string()});
  ASSERT_TRUE(info);
  // Taken after the share has started, so its setup isn't counted. curl runs as a process of its
  // own and doesn't count either.
  const auto before = peak_rss_kib();
  const std::string got = run_sh(
      fmt::format("curl -s --max-time 120 -o /dev/null -w '%{{size_download}} %{{content_type}}' "
                  "'http://127.0.0.1:{}/file/big.mp4?t={}'",
                  info->port, token_of(*info)),
      "");
  EXPECT_EQ(got, "2147483648 video/mp4");
  // Far below the file's size: read whole, it would take 2 GiB. (The sanitizers' quarantine of
  // freed memory accounts for most of what there is.)
  EXPECT_LT(peak_rss_kib() - before, 256u * 1024) << "kiB more at peak";
}

}  // namespace
}  // namespace tirvane_lib::commands
