#pragma once
// Data protectors for the calendar tests: one that always fails, and one that counts the
// openings it passes on to a real protector and can be told to throw on the next one.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/data_protection.h"

namespace tirvane_lib::fakes {

class FailingProtector final : public platform::DataProtector {
 public:
  Result<std::string> protect(std::string_view, std::string_view) override {
    return fail("no key for this user");
  }
  Result<std::string> unprotect(std::string_view, std::string_view) override {
    return fail("no key for this user");
  }
};

class CountingProtector final : public platform::DataProtector {
 public:
  explicit CountingProtector(std::shared_ptr<platform::DataProtector> real)
      : real_(std::move(real)) {}

  Result<std::string> protect(std::string_view plain, std::string_view purpose) override {
    return real_->protect(plain, purpose);
  }
  Result<std::string> unprotect(std::string_view sealed, std::string_view purpose) override {
    ++unprotects;
    if (throw_next.exchange(false)) throw std::runtime_error("protector fault");
    return real_->unprotect(sealed, purpose);
  }

  std::atomic<int> unprotects{0};
  std::atomic<bool> throw_next{false};

 private:
  std::shared_ptr<platform::DataProtector> real_;
};

}  // namespace tirvane_lib::fakes
