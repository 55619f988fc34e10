// SPDX-License-Identifier: MIT
#include "platform/core/reparsetag.h"

#include <cstdint>

namespace {

// The tags' values, which are fixed by the system.
constexpr std::uint32_t kCloud = 0x9000001A;  // IO_REPARSE_TAG_CLOUD
// IO_REPARSE_TAG_CLOUD_1 to _F differ from it in these four bits only.
constexpr std::uint32_t kCloudVariant = 0x0000F000;
constexpr std::uint32_t kDedup = 0x80000013;  // IO_REPARSE_TAG_DEDUP
constexpr std::uint32_t kWof = 0x80000017;    // IO_REPARSE_TAG_WOF

}  // namespace

bool PlainFileTag(std::uint32_t tag) {
  return (tag & ~kCloudVariant) == kCloud || tag == kDedup || tag == kWof;
}
