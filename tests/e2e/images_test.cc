// SPDX-License-Identifier: MIT
// Read-only images mounted as they are: every file of an erofs or a
// squashfs image is refused ("Cannot find", status 6), in both modes, and
// stays. (Through an overlay their files are deletable: filesystems_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardening_support.h"
#include "mounts.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

struct Image {
  const char* name;
  const char* maker;  // the program that makes it
  std::string make;   // its command line, IMAGE and SOURCE to be filled in
  const char* type;   // for mount -t
};

class ReadOnlyImage : public testing::TestWithParam<Image> {};

TEST_P(ReadOnlyImage, RefusesEveryFile) {
  const Image& image = GetParam();
  if (const std::string why = CannotMount(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  if (!Have(image.maker)) GTEST_SKIP() << "needs " << image.maker;
  TempDir root;
  Mounts mounts;
  const fs::path source = root.path() / "source", file = root.path() / "image",
                 dir = root.path() / "mnt";
  fs::create_directories(dir);
  Put(source / "a.dat", "in the image");
  std::string make = image.make;
  make.replace(make.find("IMAGE"), 5, Quoted(file));
  make.replace(make.find("SOURCE"), 6, Quoted(source));
  ASSERT_TRUE(Sh(make)) << make;
  if (!mounts.Mount("mount -t " + std::string(image.type) + " -o loop " +
                        Quoted(file) + " " + Quoted(dir),
                    dir)) {
    GTEST_SKIP() << "can't mount a " << image.type << " image";
  }
  for (const bool dangerous : {true, false}) {
    SCOPED_TRACE(dangerous ? "-d" : "answered y");
    ExpectRefused(dir, "a.dat", dangerous);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Content(dir / "a.dat"), "in the image");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, ReadOnlyImage,
    testing::Values(Image{"Erofs", "mkfs.erofs",
                          "mkfs.erofs --quiet IMAGE SOURCE", "erofs"},
                    Image{"Squashfs", "mksquashfs",
                          "mksquashfs SOURCE IMAGE -quiet -noappend",
                          "squashfs"}),
    [](const testing::TestParamInfo<Image>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e::hardening
