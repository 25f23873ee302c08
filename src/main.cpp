/*
 * Passes the command line to the library and exits with its result.
 */
#include "lib.h"

int main(int argc, char** argv) { return tirvane_lib::run(argc, argv); }
