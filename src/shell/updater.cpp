/*
 * Finds, verifies and installs a newer build of the running program. check asks the configured
 * feeds in turn, and updater_check stores the result under an id that the page later sends back.
 * updater_download_and_install looks up that id, downloads the build into memory, verifies its
 * signature and only then renames a new file over the executable and asks for a restart. The
 * stored updates are shared under a mutex, and find returns copies, so closing an id does not
 * disturb an install in progress.
 */
#include "shell/updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/app.h"
#include "shell/command.h"
#include "log/log.h"
#include "util/atomic_file.h"
#include "util/base64.h"
#include "util/minisign.h"
#include "util/semver.h"

namespace tirvane_lib::shell {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::updater";
// Progress reaches the page in pieces of at least this size, not once per network read.
constexpr std::size_t kProgressStep = 256 * 1024;

// Removes every leading v, so v1.2.3 and vv1.2.3 both become 1.2.3.
std::string_view strip_v(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

// An update may come over plain http only from this machine (a test feed); anything else must
// be https. The signature guards the content either way.
bool allowed_download(std::string_view url) {
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  std::string_view host = url.substr(7);
  host = host.substr(0, host.find_first_of("/?#"));
  // Text before an @ is a user name, not the host. In localhost:80@other the host is other, yet
  // the cut at the colon would leave localhost.
  if (const auto at = host.rfind('@'); at != std::string_view::npos) return false;
  // Must precede the cut at the first colon, which would reduce this address to a lone bracket.
  if (host.starts_with("[::1]")) return true;
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host == "127.0.0.1";
}

std::string request_error(std::string_view url, std::string_view why) {
  return fmt::format("error sending request for url ({}): {}", url, why);
}

// Accepts the signature file's text as it is or wrapped in base64. It settles the form only; the
// signature is verified in download.
Result<std::string> signature_text(const Json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
    return fail("no signature");
  }
  const auto& text = value.get_ref<const std::string&>();
  if (text.starts_with("untrusted comment:")) return text;
  auto decoded = util::from_base64(text);
  if (!decoded) return fail("a signature that is neither a minisign file nor base64");
  return std::move(*decoded);
}

std::string errno_text() { return os_error_text(errno); }

}  // namespace

// Fixed at compile time, so a 32-bit build on a 64-bit system still asks for the 32-bit update.
// The names are the keys looked up under "platforms" in the feed.
std::string_view this_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

// Version, url and signature are required and end the parse with an error; notes and date become
// empty strings when absent.
Result<UpdateInfo> parse_feed(std::string_view body, std::string_view target) {
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return fail("the release feed is not a JSON object");
  UpdateInfo info;
  // A missing key and a value of the wrong type look the same, so a numeric version is reported as
  // no version.
  const auto text = [&](const Json& object, const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text(doc, "version");
  if (!version || version->empty()) return fail("the release feed names no version");
  info.version = std::move(*version);
  info.notes = text(doc, "notes").value_or("");
  info.date = text(doc, "pub_date").value_or("");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return fail("the release feed lists no platforms");
  }
  auto build = platforms->find(target);
  if (build == platforms->end() || !build->is_object()) {
    return fail(fmt::format("the release feed has no build for {}", target));
  }
  auto url = text(*build, "url");
  if (!url || url->empty()) return fail(fmt::format("the {} build has no url", target));
  info.url = std::move(*url);
  // A missing signature becomes null here, which signature_text rejects with the same message as
  // an empty one.
  auto signature = signature_text(build->value("signature", Json()));
  if (!signature) return fail(fmt::format("the {} build has {}", target, signature.error()));
  info.signature = std::move(*signature);
  // Moved last, because `platforms` and `build` are iterators into `doc`.
  info.raw = std::move(doc);
  return info;
}

// Equal versions are not newer, and numbers compare as numbers, so 1.10.0 is above 1.9.0. Text
// that does not parse is an error, not a false.
Result<bool> is_newer(std::string_view candidate, std::string_view current) {
  const auto a = util::parse_semver(strip_v(candidate));
  if (!a) return fail(fmt::format("the release version {} is not a semantic version", candidate));
  const auto b = util::parse_semver(strip_v(current));
  if (!b) return fail(fmt::format("the running version {} is not a semantic version", current));
  return *a > *b;
}

// Writes a complete temporary file and renames it over the target, so the path holds either the
// old program or the new one. The file must be in the same folder, since a rename cannot cross
// file systems.
Result<void> replace_executable(const std::filesystem::path& target, std::string_view bytes,
                                const std::function<void()>& before_rename) {
  const auto dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string prefix = "." + target.filename().string() + ".update-";
  std::error_code ec;
  // Removes what an interrupted update left behind; for a target named app those names begin with
  // .app.update-. Failures are ignored, as a leftover does not prevent the new write.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with(prefix)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
  struct stat old {};
  // Carries over the old file's permissions, or uses 0755 when there is none to read. It is needed
  // because mkostemp creates its file for the owner alone, without execute permission.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0755;

  std::string temp = (dir / (prefix + "XXXXXX")).string();
  // Replaces the six X characters inside `temp` itself, so from here on `temp` is the real path.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return fail(fmt::format("cannot write the update beside {}: {}", target.string(), errno_text()));
  }
  const auto abandon = [&](std::string why) -> Result<void> {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot write the update beside {}: {}", target.string(), why));
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, hence the loop; a result of zero counts as failure
    // so that it cannot spin. The error text is built before abandon runs, because its close and
    // unlink may change errno.
    if (n <= 0) return abandon(errno_text());
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the new name
  // on an incomplete file.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return abandon(errno_text());
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot write the update beside {}: {}", target.string(), errno_text()));
  }
  // Called once the new file is complete and closed, so a failed write does not reach it. The
  // rename can still fail afterwards.
  if (before_rename) before_rename();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved first, since the unlink below may overwrite errno.
    const std::string why = errno_text();
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot replace {}: {}", target.string(), why));
  }
  // The rename itself must survive a power cut.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Updater::Updater(UpdaterConfig config, std::shared_ptr<net::HttpClient> http)
    : config_(std::move(config)), http_(std::move(http)) {
  if (config_.target.empty()) config_.target = std::string(this_target());
}

// Tells a missing key from one that does not parse. check and download both begin with it, so
// neither contacts a server without a usable key.
Result<void> Updater::available() const {
  if (config_.public_key.empty()) {
    return fail("updates are not available: this build has no update signing key");
  }
  if (auto key = util::parse_minisign_key(config_.public_key); !key) return fail(key.error());
  return {};
}

// An empty optional means the program is up to date; an error means no feed gave a usable answer,
// or a version could not be compared.
Result<std::optional<UpdateInfo>> Updater::check() {
  if (auto ok = available(); !ok) return fail(ok.error());
  if (config_.endpoints.empty()) return fail("no release feed is configured");
  std::string error;
  // The first feed that parses decides. If the first answers 503 and the second lists the running
  // version, the result is no update and a third is not asked. When all fail, the last error is
  // returned.
  for (const auto& endpoint : config_.endpoints) {
    // The connect limit is the smaller of the feed limit and 10 seconds: a 30-second limit gives
    // 10, a 5-second one gives 5.
    net::HttpRequest request{.url = endpoint,
                             .headers = {{"Accept", "application/json"}},
                             .connect_timeout = std::min(config_.feed_timeout,
                                                         std::chrono::milliseconds(10'000)),
                             .total_timeout = config_.feed_timeout,
                             .max_body = config_.max_feed,
                             .max_redirects = 5};
    auto response = http_->get(request);
    if (!response) {
      error = request_error(endpoint, response.error());
    } else if (response->status < 200 || response->status > 299) {
      error = fmt::format("the release feed {} answered {}", endpoint, response->status);
    } else if (auto info = parse_feed(response->body, config_.target); !info) {
      error = fmt::format("{} ({})", info.error(), endpoint);
    } else {
      auto newer = is_newer(info->version, config_.current_version);
      if (!newer) return fail(newer.error());
      if (!*newer) return std::optional<UpdateInfo>();
      return std::optional<UpdateInfo>(std::move(*info));
    }
    logging::warn(kTarget, "release feed failed: {}", error);
  }
  return fail(error);
}

Result<std::string> Updater::download(const UpdateInfo& update, const Progress& progress) {
  if (auto ok = available(); !ok) return fail(ok.error());
  const auto key = util::parse_minisign_key(config_.public_key);
  // Compared again here because the caller supplies the UpdateInfo; without this, one that skipped
  // check could install an older version.
  auto newer = is_newer(update.version, config_.current_version);
  if (!newer) return fail(newer.error());
  if (!*newer) {
    return fail(fmt::format("refusing version {}: it is not newer than the running version {}",
                            update.version, config_.current_version));
  }
  if (!allowed_download(update.url)) {
    return fail(fmt::format("refusing to download the update over an insecure address: {}",
                            update.url));
  }
  bool started = false;
  net::HttpRequest request{.url = update.url,
                           .headers = {},
                           .connect_timeout = std::chrono::milliseconds(15'000),
                           .total_timeout = config_.download_timeout,
                           .max_body = config_.max_download,
                           .max_redirects = 10,
                           .stall_timeout = config_.stall_timeout,
                           .on_start = [&](std::uint64_t length) {
                             started = true;
                             if (progress.started) progress.started(length);
                           },
                           .on_chunk = progress.chunk};
  auto response = http_->get(request);
  if (!response) return fail(request_error(update.url, response.error()));
  if (response->status < 200 || response->status > 299) {
    return fail(fmt::format("the download {} answered {}", update.url, response->status));
  }
  // Covers a response for which on_start was not called, so a listener still gets `started` before
  // `finished`, with length 0.
  if (!started && progress.started) progress.started(0);
  // The signature covers the whole body, so it can be checked only now. Until it passes, the bytes
  // stay in memory and `finished` is not called.
  if (auto verified = util::verify_minisign(response->body, update.signature, *key); !verified) {
    return fail(verified.error());
  }
  if (progress.finished) progress.finished();
  return std::move(response->body);
}

// The executable is not touched until download has returned verified bytes.
Result<void> Updater::download_and_install(const UpdateInfo& update, const Progress& progress,
                                           const std::function<void()>& before_rename) {
  auto bytes = download(update, progress);
  if (!bytes) return fail(bytes.error());
  if (auto replaced = replace_executable(config_.executable, *bytes, before_rename); !replaced) {
    return replaced;
  }
  logging::info(kTarget, "installed version {} over {}", update.version,
                config_.executable.string());
  return {};
}

// Each call takes a new id, even for the same version. The entry stays until close is called;
// installing does not remove it.
std::uint32_t Updater::keep(UpdateInfo update) {
  std::lock_guard lock(mutex_);
  const auto rid = next_rid_++;
  kept_.emplace(rid, std::move(update));
  return rid;
}

// Returns a copy, so the mutex is not held during a long download.
std::optional<UpdateInfo> Updater::find(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = kept_.find(rid);
  if (it == kept_.end()) return std::nullopt;
  return it->second;
}

// False for an id that is unknown or already closed, so closing twice is harmless.
bool Updater::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  return kept_.erase(rid) > 0;
}

namespace {

Result<std::shared_ptr<Updater>> updater_of(const Request& r) {
  auto updater = r.app ? r.app->state<Updater>() : nullptr;
  if (!updater) return fail("updates are not available in this installation");
  return updater;
}

}  // namespace

Result<Json> updater_check(Request& r) {
  auto updater = updater_of(r);
  if (!updater) return fail(updater.error());
  auto found = (*updater)->check();
  if (!found) return fail(found.error());
  // Null tells the page that there is no update; in that case nothing is kept and no id is handed
  // out.
  if (!*found) return Json();
  const UpdateInfo& info = **found;
  Json answer = {{"currentVersion", (*updater)->config().current_version},
                 {"version", info.version},
                 {"date", info.date.empty() ? Json() : Json(info.date)},
                 {"body", info.notes},
                 {"rawJson", info.raw}};
  answer["rid"] = (*updater)->keep(info);
  return answer;
}

Result<Json> updater_download_and_install(Request& r) {
  return call(
      r,
      [&](std::uint32_t rid, const Json& on_event) -> Result<void> {
        // A page's Channel travels as {"__channel": id}.
        const Json& id = on_event.is_object() ? on_event.value("__channel", Json()) : on_event;
        // A bare number is accepted as well as the object form. An object without the key gives
        // null, which is refused here together with negative ids.
        if (!id.is_number_integer() || id.get<std::int64_t>() < 0) {
          return fail(invalid_args(r.name, "onEvent", "expected a channel"));
        }
        const auto channel = id.get<std::uint64_t>();
        auto updater = updater_of(r);
        if (!updater) return fail(updater.error());
        auto update = (*updater)->find(rid);
        if (!update) return fail("the update is no longer known; check for updates again");
        // Bytes received since the last Progress event. Chunks of 100 KiB bring it to 100, 200 and
        // 300 KiB; the third passes the 256 KiB step, so one event reports 307200 and the count
        // restarts at zero.
        std::size_t pending = 0;
        const auto send = [&](std::string_view event, Json data) {
          Json message = {{"event", event}};
          if (!data.is_null()) message["data"] = std::move(data);
          r.app->send_channel(r.window, channel, message);
        };
        const auto flush = [&] {
          if (pending) send("Progress", {{"chunkLength", std::exchange(pending, 0)}});
        };
        Updater::Progress progress{
            .started = [&](std::uint64_t length) { send("Started", {{"contentLength", length}}); },
            .chunk =
                [&](std::size_t n) {
                  pending += n;
                  if (pending >= kProgressStep) flush();
                },
            .finished =
                [&] {
                  // Sends the remainder below the step first, so the reported lengths add up to
                  // all the bytes received.
                  flush();
                  send("Finished", Json());
                },
        };
        // Finished is sent after verification but before the file is replaced, so an error can
        // still follow it; the command's answer is what tells the page the outcome.
        if (auto installed = (*updater)->download_and_install(*update, progress); !installed) {
          return installed;
        }
        // Answered before the restart, which ends this process.
        r.reply->resolve(Json());
        r.app->restart();
        return {};
      },
      arg<std::uint32_t>("rid"), arg<Json>("onEvent"));
}

// Succeeds even when the id is unknown or there is no updater, so a page can close an id without
// tracking whether it still exists.
Result<Json> resources_close(Request& r) {
  return call(
      r,
      [&](std::uint32_t rid) {
        if (auto updater = updater_of(r)) (*updater)->close(rid);
      },
      arg<std::uint32_t>("rid"));
}

}  // namespace tirvane_lib::shell
