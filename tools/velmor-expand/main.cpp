// The program of the CMake build; the cargo build's is tools/src/bin/velmor-expand.rs.
#include "tools/cli/entry.hpp"

int main(int argc, char** argv) { return velmor_expand_main(argc, argv, VELMOR_VERSION); }
