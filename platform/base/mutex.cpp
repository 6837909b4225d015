/*
 * Forwards each operation to a heap-allocated std::recursive_mutex held through an untyped
 * pointer.
 */
#include "platform/base/mutex.hpp"

#include <mutex>

namespace velmor {
namespace {

std::recursive_mutex& of(void* mutex) { return *static_cast<std::recursive_mutex*>(mutex); }

}  // namespace

RecursiveMutex::RecursiveMutex() : mutex_(new std::recursive_mutex) {}

// Deletes through the real type, since deleting a void* is undefined.
RecursiveMutex::~RecursiveMutex() { delete &of(mutex_); }

void RecursiveMutex::lock() { of(mutex_).lock(); }

void RecursiveMutex::unlock() { of(mutex_).unlock(); }

}  // namespace velmor
