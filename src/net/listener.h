#pragma once
// What every listening socket of ours gets before it serves.

namespace tirvane_lib::net {

// Makes sure a listening socket does not reach the programs we start. Listeners are created
// close-on-exec already; this guards the ones made by code we do not control. Never fails: the
// listener is used either way.
void set_listener_no_inherit(int fd);

}  // namespace tirvane_lib::net
