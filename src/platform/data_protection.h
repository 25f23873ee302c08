#pragma once
// Sealing small secrets so that only the current user can open them, and only under the
// purpose they were sealed for: a blob sealed for one purpose never opens under another.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::platform {

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // Both take and give bytes. Any thread.
  virtual Result<std::string> protect(std::string_view plain, std::string_view purpose) = 0;
  virtual Result<std::string> unprotect(std::string_view sealed, std::string_view purpose) = 0;
};

// AES-256-GCM under a per-user key kept in `key_file` (mode 0600, made on first use, its
// folder too). The purpose is the associated data. Blob: version byte, 12-byte nonce,
// ciphertext, 16-byte tag.
std::shared_ptr<DataProtector> user_data_protector(std::filesystem::path key_file);

}  // namespace tirvane_lib::platform
