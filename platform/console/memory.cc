// SPDX-License-Identifier: MIT
#include "platform/console/memory.h"

#include <cstdlib>
#include <new>

#include "platform/console.h"
#include "platform/core/errors.h"

namespace {

// Set aside at start-up and given back when memory runs out, so that the
// way out (the console's text, the terminal, the error line) has memory
// to work with.
void* g_reserve = nullptr;
constexpr std::size_t kReserveSize = std::size_t{64} * 1024;
bool g_ran_out = false;

void OnNoMemory() {
  if (g_ran_out) {
    // The way out itself found no memory even so: end with the number,
    // without its line.
    std::_Exit(doserror::kNoMemory);
  }
  g_ran_out = true;
  std::free(g_reserve);
  g_reserve = nullptr;
  RuntimeError(doserror::kNoMemory, kAtMemory);
}

}  // namespace

void TakeOverNoMemory() {
  if (g_reserve == nullptr) {
    g_reserve = std::malloc(kReserveSize);
  }
  std::set_new_handler(OnNoMemory);
}
