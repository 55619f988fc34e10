// SPDX-License-Identifier: MIT
// Preloaded into a benchmarked program (LD_PRELOAD): counts the calls of
// malloc, calloc, realloc and aligned_alloc (operator new ends in malloc)
// and writes the count, in decimal, to the file ZAPBENCH_ALLOCS names when
// the program exits.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
std::atomic<unsigned long> gCalls{0};
}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void* realloc(void* old, std::size_t size) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(old, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

__attribute__((destructor)) void WriteCount() {
  const char* path = std::getenv("ZAPBENCH_ALLOCS");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lu\n", gCalls.load());
  if (length > 0) {
    const ssize_t written = write(fd, text, static_cast<std::size_t>(length));
    static_cast<void>(written);
  }
  close(fd);
}

}  // extern "C"
