#include "platform/data_protection.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace tirvane_lib::platform {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr unsigned char kVersion = 1;

using Key = std::array<unsigned char, kKeySize>;

std::string errno_text() { return std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<Key> read_key(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return fail(fmt::format("cannot open the key file: {}", errno_text()));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("cannot read the key file: " + errno_text());
  // A key others could read, or that another user planted, protects nothing.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return fail("the key file is not private to this user");
  if (st.st_size != static_cast<off_t>(kKeySize)) return fail("the key file is damaged");
  Key key{};
  std::size_t done = 0;
  while (done < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot read the key file");
    done += static_cast<std::size_t>(n);
  }
  return key;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a fresh key beside the target and links it into place, so a concurrent first use
// either wins or reads the complete key of the one that did.
Result<void> create_key(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail("cannot create the key folder: " + ec.message());
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return fail("no random bytes for a key");
  std::string temp = file.string() + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail("cannot create the key file: " + errno_text());
  const bool written = ::fchmod(fd.get(), 0600) == 0 &&
                       write_all(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
  const bool linked = written && (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
  const std::string why = errno_text();
  ::unlink(temp.c_str());
  OPENSSL_cleanse(key.data(), key.size());
  if (!linked) return fail("cannot write the key file: " + why);
  return {};
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

int as_int(std::size_t n) { return static_cast<int>(n); }
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

class KeyFileProtector final : public DataProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path file) : file_(std::move(file)) {}
  ~KeyFileProtector() override {
    if (key_) OPENSSL_cleanse(key_->data(), key_->size());
  }

  Result<std::string> protect(std::string_view plain, std::string_view purpose) override {
    auto key = load_key();
    if (!key) return fail(key.error());
    std::array<unsigned char, kNonceSize> nonce{};
    if (RAND_bytes(nonce.data(), as_int(nonce.size())) != 1) return fail("no random bytes");

    std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = kVersion;
    std::memcpy(p + 1, nonce.data(), kNonceSize);
    unsigned char* body = p + 1 + kNonceSize;

    CipherCtx c;
    int len = 0;
    int tail = 0;
    if (!c.ctx ||
        EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, (*key)->data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(purpose), as_int(purpose.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, body, &len, bytes(plain), as_int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, body + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), body + plain.size()) !=
            1)
      return fail("encryption failed");
    return out;
  }

  Result<std::string> unprotect(std::string_view sealed, std::string_view purpose) override {
    if (sealed.size() < 1 + kNonceSize + kTagSize ||
        static_cast<unsigned char>(sealed[0]) != kVersion)
      return fail("not sealed data");
    auto key = load_key();
    if (!key) return fail(key.error());
    const unsigned char* p = bytes(sealed);
    const unsigned char* nonce = p + 1;
    const unsigned char* body = nonce + kNonceSize;
    const std::size_t body_size = sealed.size() - 1 - kNonceSize - kTagSize;
    std::array<unsigned char, kTagSize> tag{};
    std::memcpy(tag.data(), body + body_size, kTagSize);

    std::string out(body_size, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    CipherCtx c;
    int len = 0;
    int tail = 0;
    const bool ok =
        c.ctx &&
        EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, (*key)->data(), nonce) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(purpose), as_int(purpose.size())) == 1 &&
        EVP_DecryptUpdate(c.ctx, o, &len, body, as_int(body_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(c.ctx, o + len, &tail) == 1;
    if (!ok) {
      OPENSSL_cleanse(out.data(), out.size());
      return fail("the data was not sealed by this user for this purpose");
    }
    return out;
  }

 private:
  Result<const Key*> load_key() {
    std::lock_guard lock(mutex_);
    if (key_) return &*key_;
    std::error_code ec;
    if (std::filesystem::symlink_status(file_, ec).type() ==
        std::filesystem::file_type::not_found) {
      if (auto made = create_key(file_); !made) return fail(made.error());
    }
    auto key = read_key(file_);
    if (!key) return fail(key.error());
    key_ = *key;
    OPENSSL_cleanse(key->data(), key->size());
    return &*key_;
  }

  std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<Key> key_;
};

}  // namespace

std::shared_ptr<DataProtector> user_data_protector(std::filesystem::path key_file) {
  return std::make_shared<KeyFileProtector>(std::move(key_file));
}

}  // namespace tirvane_lib::platform
