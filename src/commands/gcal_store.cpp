/*
 * Keeps the Google refresh token and the account's email on disk as protected JSON, and reads them
 * back. Saving runs from stored_json through dpapi_protect to write_file_atomically; loading
 * checks the file's owner, mode and size, then undoes those steps in reverse. A missing file or
 * folder means that nobody is signed in, whereas a file that exists but can't be used is an error,
 * and callers rely on the difference.
 */
#include "commands/gcal_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "util/atomic_file.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands::gcal_store {
namespace fs = std::filesystem;
namespace {

// Far above any real blob; a larger file is not ours.
constexpr off_t kMaxCredentialFile = 64 << 10;

// Protecting and unprotecting must pass the same bytes. The length is given explicitly, so a zero
// byte would not cut the view short.
std::string_view entropy() { return {credential_entropy.data(), credential_entropy.size()}; }

// One lock per target path for the life of the process: two sign-ins, or two quick
// selection changes, would otherwise share one temporary file.
std::mutex& path_lock(const fs::path& path) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::lock_guard lock(table_mutex);
  // Normalising makes "a/./b" and "a/b" share one lock; symbolic links are not resolved. The mutex
  // sits behind a unique_ptr and entries are never erased, so the returned reference stays valid
  // after `table_mutex` is released.
  auto& slot = table[fs::absolute(path).lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// Closes the descriptor on every return path of its owner; the -1 of a failed open is left alone.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<fs::path> app_data_file_path(const GcalContext& context, std::string_view name) {
  if (!context.app_data_dir) return std::nullopt;
  // `name` has to be relative: joining an absolute path would discard the folder.
  return *context.app_data_dir / name;
}

fs::path temporary_path(const fs::path& target) {
  // The extension is replaced, not appended: "a.bin" gives "a.tmp". Targets in one folder
  // therefore need different stems, since path_lock does not make "a.bin" and "a.json" take turns.
  fs::path tmp = target;
  return tmp.replace_extension("tmp");
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
  // Held until the return, so the cleanup below can't delete a temporary file that another writer
  // of this path has just begun.
  std::lock_guard turn(path_lock(path));
  // A bare file name has no parent, and asking for an empty directory path would fail. A folder
  // that already exists is no error.
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("Failed to create " + path.parent_path().string() + ": " + ec.message());
  }
  const fs::path tmp = temporary_path(path);
  auto written = write_private_file(tmp, path, bytes);
  if (!written) ::unlink(tmp.c_str());
  return written;
}

Result<std::string> dpapi_protect(platform::DataProtector* protector, std::string_view bytes) {
  // Without a protector the save fails; the token is never written as plain text instead.
  if (!protector) return fail("Protecting the data failed: no data protection on this system");
  auto sealed = protector->protect(bytes, entropy());
  if (!sealed) return fail("Protecting the data failed: " + sealed.error());
  return sealed;
}

Result<std::string> dpapi_unprotect(platform::DataProtector* protector, std::string_view bytes) {
  if (!protector) return fail("Unprotecting the data failed: no data protection on this system");
  auto plain = protector->unprotect(bytes, entropy());
  if (!plain) return fail("Unprotecting the data failed: " + plain.error());
  return plain;
}

std::string stored_json(const Stored& stored) {
  const Json record{{"refresh_token", stored.refresh_token}, {"email", stored.email}};
  // With `replace`, invalid UTF-8 becomes U+FFFD, where the default handler would throw.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Stored> parse_stored(std::string_view text) {
  const auto parsed = strict_json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto token = strict_json::opt_string(*parsed, "refresh_token");
  const auto email = strict_json::opt_string(*parsed, "email");
  // Both layers of each result must hold a value before the double dereference below; a record
  // with just one of the two fields counts as unreadable.
  if (!token || !*token || !email || !*email) return std::nullopt;
  return Stored{**token, **email};
}

std::expected<std::optional<Stored>, std::string> load_stored_credentials(
    const GcalContext& context) {
  const auto path = app_data_file_path(context, kCredentialFile);
  if (!path) return std::nullopt;
  // O_NOFOLLOW makes the open fail when the file itself is a symbolic link. The checks below use
  // the descriptor, so they describe the very file that is read, even if the path is replaced
  // meanwhile.
  Fd file{::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(std::string("cannot open the credential file: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0)
    return std::unexpected(std::string("cannot read the credential file: ") + std::strerror(errno));
  // Any permission bit for group or others is refused: 0600 & 077 is 0 and passes, 0640 & 077 is
  // 040 and does not.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(std::string("the credential file is not private to this user"));
  if (st.st_size > kMaxCredentialFile)
    return std::unexpected(std::string("the credential file is too large"));

  std::string sealed;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return std::unexpected(std::string("cannot read the credential file: ") +
                             std::strerror(errno));
    }
    if (n == 0) break;
    sealed.append(buffer, std::size_t(n));
    // Checked again because the file may have grown since fstat. The limit is 65536 bytes: exactly
    // that many pass, one more fails.
    if (sealed.size() > std::size_t(kMaxCredentialFile))
      return std::unexpected(std::string("the credential file is too large"));
  }
  auto plain = dpapi_unprotect(context.protector.get(), sealed);
  if (!plain) return std::unexpected(std::move(plain.error()));
  auto stored = parse_stored(*plain);
  if (!stored) return std::unexpected(std::string("the credential file holds no readable sign-in"));
  return stored;
}

Result<void> save_stored_credentials(const GcalContext& context, const Stored& stored) {
  const auto path = app_data_file_path(context, kCredentialFile);
  if (!path) return fail("there is no application-data folder");
  // Sealing comes before any disk access, so a failure here leaves an earlier credential file as
  // it was.
  auto sealed = dpapi_protect(context.protector.get(), stored_json(stored));
  if (!sealed) return fail(std::move(sealed.error()));
  return write_file_atomically(*path, *sealed);
}

}  // namespace tirvane_lib::commands::gcal_store
