// A later launch for the single-instance tests: tries to take the instance in argv[1] and hands
// the other arguments over. Exits 0 when handed over, 3 when it became the first instance, 2 on
// failure.
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "shell/single_instance.h"

int main(int argc, char** argv) {
  using tirvane_lib::shell::SingleInstance;
  if (argc < 2) return 2;
  const std::vector<std::string> args(argv + 2, argv + argc);
  std::error_code ec;
  const auto acquired = SingleInstance::acquire(argv[1], args, std::filesystem::current_path(ec));
  if (!acquired) {
    std::fprintf(stderr, "%s\n", acquired.error().c_str());
    return 2;
  }
  return std::holds_alternative<SingleInstance::HandedOver>(*acquired) ? 0 : 3;
}
