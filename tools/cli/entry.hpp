// The entry points of the tools. Each is the whole program: the thin
// `main` of the CMake build and the Rust `main` of the cargo build
// (tools/src/lib.rs) call it with the program's arguments and the version
// to print, and exit with what it returns, after it has flushed its output.
#pragma once

extern "C" {
int velmor_expand_main(int argc, char** argv, const char* version);
int velmor_pattern_main(int argc, char** argv, const char* version);
int velmor_syntax_main(int argc, char** argv, const char* version);
int velmor_routes_main(int argc, char** argv, const char* version);
}

namespace velmor::cli {

// What every tool does first: a reader that goes away (`tool | head`)
// ends the program quietly, as it ends `cat`, in both builds (a Rust
// program starts with SIGPIPE ignored).
void start_program();
// Flushes standard output and returns `status`, or 1 when the output could
// not be written.
int finish_program(int status);

}  // namespace velmor::cli
