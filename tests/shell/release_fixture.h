#pragma once
// Releases signed the way the build's releases are: a minisign key made for the test, files
// signed with the minisign program, and a feed document that offers them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/support.h"
#include "util/base64.h"
#include "util/json.h"

namespace tirvane_test {

class ReleaseSigner {
 public:
  ReleaseSigner() {
    run("minisign -G -W -p '" + pub().string() + "' -s '" + sec().string() + "'");
  }
  // The key as the build setting holds it: the public key file in base64.
  std::string public_key() const { return tirvane_lib::util::to_base64(slurp(pub())); }
  // The text of a ".minisig" file for `data`; `legacy` signs the file itself, not its digest.
  std::string sign(std::string_view data, bool legacy = false) const {
    const auto file = dir_.path() / "release";
    spit(file, data);
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + sec().string() + "' -m '" +
        file.string() + "' -x '" + file.string() + ".minisig' -t 'tirvane release'");
    return slurp(file.string() + ".minisig");
  }

 private:
  static void run(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  }
  std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
  std::filesystem::path sec() const { return dir_.path() / "key.sec"; }
  TempDir dir_;
};

// A feed offering `version` for this machine at `url`, the signature in base64 as releases
// publish it.
inline std::string feed_for(std::string_view version, std::string_view url,
                            std::string_view signature, std::string_view target) {
  return tirvane_lib::Json{
      {"version", version},
      {"notes", "## Faster\n- less memory"},
      {"pub_date", "2025-01-02T03:04:05Z"},
      {"platforms",
       {{std::string(target),
         {{"url", url}, {"signature", tirvane_lib::util::to_base64(signature)}}}}}}
      .dump();
}

}  // namespace tirvane_test
