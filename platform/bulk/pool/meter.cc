// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/meter.h"

#include "platform/bulk/pool/workers.h"

Meter::Meter(unsigned threads)
    : threads_(threads), counts_(std::make_unique<Slot[]>(threads)) {}

unsigned long Meter::Done() const {
  unsigned long done = 0;
  for (unsigned id = 0; id < threads_; ++id) done += counts_[id].files.load();
  return done;
}

void Meter::Start() {
  start_ = std::chrono::steady_clock::now();
  cpu_ = ProcessCpuSeconds();
}

bool Meter::Sample(double seconds, unsigned long files, Window& window) {
  const auto now = std::chrono::steady_clock::now();
  const unsigned long done = Done();
  const double lasted = std::chrono::duration<double>(now - start_).count();
  if (lasted < seconds || done - files_ < files) return false;
  const double cpu = ProcessCpuSeconds();
  const auto finished = static_cast<double>(done - files_);
  window = {finished / lasted, (cpu - cpu_) / finished};
  start_ = now;
  files_ = done;
  cpu_ = cpu;
  return true;
}
