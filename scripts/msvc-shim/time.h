// Part of the stand-in for MSVC's C runtime headers (see math.h here): the
// struct timespec of the Universal CRT's <time.h>, which libc++'s thread
// support names and Wine's <time.h> lacks.
#pragma once

#include_next <time.h>

struct timespec {
  time_t tv_sec;
  long tv_nsec;
};
