/*
 * Sets SIGPIPE handling before a tool runs and settles its exit status afterwards.
 */
#include "tools/cli/entry.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace velmor::cli {

void start_program() { std::signal(SIGPIPE, SIG_DFL); }

int finish_program(int status) {
  std::cout.flush();
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  std::fflush(stderr);
  // A failed write turns 0 into 1; 2 stays 2.
  return written ? status : (status == 0 ? 1 : status);
}

}  // namespace velmor::cli
