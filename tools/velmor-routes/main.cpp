// The program of the CMake build; the cargo build's is tools/src/bin/velmor-routes.rs.
#include "tools/cli/entry.hpp"

int main(int argc, char** argv) { return velmor_routes_main(argc, argv, VELMOR_VERSION); }
