// SPDX-License-Identifier: MIT
#include "platform/core/reparsetag.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Placeholders and files the system stores its own way are files; whatever
// leads elsewhere, or is not known, is not.
TEST(PlainFileTag, PlaceholdersAreFilesAndLinksAreNot) {
  const struct {
    const char* what;
    std::uint32_t tag;
    bool plain;
  } cases[] = {
      {"CLOUD", 0x9000001A, true},
      {"CLOUD_1", 0x9000101A, true},
      {"CLOUD_6 (OneDrive)", 0x9000601A, true},
      {"CLOUD_F", 0x9000F01A, true},
      {"DEDUP", 0x80000013, true},
      {"WOF", 0x80000017, true},
      {"SYMLINK", 0xA000000C, false},
      {"MOUNT_POINT (junction)", 0xA0000003, false},
      {"LX_SYMLINK", 0xA000001D, false},
      {"APPEXECLINK", 0x8000001B, false},
      {"AF_UNIX", 0x80000023, false},
      {"PROJFS", 0x9000001C, false},
      {"GLOBAL_REPARSE", 0xA0000019, false},
      {"a CLOUD look-alike with the name-surrogate bit", 0xB000001A, false},
      {"a CLOUD look-alike in another value", 0x9000002A, false},
      {"none", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainFileTag(c.tag), c.plain) << c.what;
  }
}

}  // namespace
