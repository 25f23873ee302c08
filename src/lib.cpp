#include "lib.h"

namespace tirvane_lib {

int run(int, char**) { return 0; }

}  // namespace tirvane_lib
