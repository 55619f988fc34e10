// SPDX-License-Identifier: MIT
// The directory search on a real directory: what it delivers, and that a
// copy of a search goes on by itself.
#include "platform/search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the directory search against a temporary directory that is made anew for each test and
// removed after it. Tests fill it with files, start with FINDFIRST and go on with FINDNEXT until
// the result is no longer 0, while the SEARCHREC holds the current name between calls. A record
// copied midway must give two searches that advance separately. The last tests need no files: they
// check how seconds become a local date under a given TZ, and when two readings of a file count as
// the same.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "zapfiles-search-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path only after this call. On
    // failure dir_ stays empty, the test body is skipped, and TearDown finds nothing to remove.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error_code a failed removal doesn't throw, so it can't fail a test that passed.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void Touch(const std::string& name) {
    const int fd = open((dir_ / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }

  // The pattern must be relative, since an absolute one would replace dir_. A slash at its end is
  // kept, which the case "sub/" needs.
  std::string Spec(const std::string& pattern) const {
    return (dir_ / pattern).string();
  }

  // Every name the search delivers, in its order.
  static std::vector<std::string> Drain(SEARCHREC& rec, int first) {
    // The caller passes the result of the call that last filled rec: 0 puts the name it holds now
    // first in the list, anything else gives an empty list.
    std::vector<std::string> names;
    for (int error = first; error == 0; error = FINDNEXT(rec)) {
      names.push_back(rec.NAME);
    }
    return names;
  }

  std::vector<std::string> All(const std::string& pattern, bool details) {
    SEARCHREC rec;
    // A failed start isn't asserted here; it comes back as an empty list, which the callers'
    // comparisons catch.
    const int first = FINDFIRST(Spec(pattern), ARCHIVE, rec, details);
    return Drain(rec, first);
  }

  fs::path dir_;
};

TEST_F(SearchTest, DeliversRegularFilesOnly) {
  Touch("a.tmp");
  Touch("b.tmp");
  // Fits the pattern but for its leading dot, and isn't expected below: the * must not take in a
  // dot at the front.
  Touch(".hidden.tmp");
  Touch("c.txt");
  fs::create_directory(dir_ / "d.tmp");
  // One link leads to a regular file, the other to nothing. Neither is expected, so the link
  // itself decides, not its target.
  fs::create_symlink(dir_ / "a.tmp", dir_ / "link.tmp");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling.tmp");
  ASSERT_EQ(mkfifo((dir_ / "fifo.tmp").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockpath = (dir_ / "s.tmp").string();
  // sun_path is a short fixed array. Under a long temporary path the socket is left out and the
  // other kinds are still checked; the strict < keeps room for the ending zero.
  if (sockpath.size() < sizeof addr.sun_path) {
    std::copy(sockpath.begin(), sockpath.end(), addr.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  close(sock);

  for (const bool details : {false, true}) {
    std::vector<std::string> names = All("*.tmp", details);
    // Directory order is up to the file system, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.tmp", "b.tmp"}))
        << "details " << details;
  }
}

TEST_F(SearchTest, DetailsCarrySizeTimeAndIdentity) {
  Touch("f.tmp");
  ASSERT_EQ(truncate((dir_ / "f.tmp").c_str(), 12345), 0);
  // The access time is left alone and the modification time becomes 31536000, a second in early
  // 1971, which can't be mistaken for the time the file was made.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "f.tmp").c_str(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "f.tmp").c_str(), &st), 0);

  SEARCHREC rec;
  ASSERT_EQ(FINDFIRST(Spec("f.tmp"), ARCHIVE, rec, true), 0);
  EXPECT_EQ(rec.NAME, "f.tmp");
  EXPECT_EQ(rec.SIZE, 12345);
  EXPECT_EQ(rec.TIME, 86400 * 365);
  EXPECT_TRUE(rec.identified);
  EXPECT_EQ(rec.identity.device, st.st_dev);
  EXPECT_EQ(rec.identity.inode, st.st_ino);

  // Without details nothing is looked up: the check before an erase reads
  // the identity itself.
  ASSERT_EQ(FINDFIRST(Spec("f.tmp"), ARCHIVE, rec, false), 0);
  EXPECT_EQ(rec.NAME, "f.tmp");
  // rec still held the identity from the search above, so FINDFIRST has to clear the flag, not
  // just leave it unset.
  EXPECT_FALSE(rec.identified);
}

TEST_F(SearchTest, SearchesThatCannotRunFindNothing) {
  Touch("plain");
  const std::string cases[] = {
      Spec("missing/*"),                                    // no such directory
      Spec("plain/*"),                                      // not a directory
      Spec("sub/"),                                         // ends in "/"
      dir_.string() + "/" + std::string(5000, 'x') + "/*",  // too long
      "",                                                   // empty
  };
  for (const std::string& spec : cases) {
    SEARCHREC rec;
    EXPECT_NE(FINDFIRST(spec, ARCHIVE, rec, true), 0) << spec.substr(0, 80);
    // A search that never started stays ended: going on with its record must fail too.
    EXPECT_NE(FINDNEXT(rec), 0);
  }
}

// Enough entries that the directory is read in several pieces.
TEST_F(SearchTest, CopyGoesOnByItselfAcrossReads) {
  constexpr int kFiles = 12000;
  for (int i = 0; i < kFiles; ++i) {
    Touch("file" + std::to_string(i) + ".tmp");
  }
  // One full search sets the order that the later ones must repeat, so the directory must not
  // change from here on.
  const std::vector<std::string> expected = All("*.tmp", false);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFiles));

  // The first entry, one midway and the last. At 11999 the copy delivers one name and the resumed
  // original none.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{5000}, expected.size() - 1}) {
    SEARCHREC original;
    int error = FINDFIRST(Spec("*.tmp"), ARCHIVE, original, false);
    for (std::size_t i = 0; i < at; ++i) {
      ASSERT_EQ(error, 0);
      error = FINDNEXT(original);
    }
    ASSERT_EQ(error, 0);
    ASSERT_EQ(original.NAME, expected[at]);

    // The copy runs to the end; the original then goes on where it was.
    SEARCHREC copy = original;
    const std::vector<std::string> rest = Drain(copy, 0);
    EXPECT_EQ(rest,
              std::vector<std::string>(expected.begin() + at, expected.end()));
    EXPECT_EQ(original.NAME, expected[at]);
    // original still holds expected[at], so it is moved on first; passing 0 would put that name in
    // the list again.
    const std::vector<std::string> after = Drain(original, FINDNEXT(original));
    EXPECT_EQ(after, std::vector<std::string>(expected.begin() + at + 1,
                                              expected.end()))
        << "original resumed after a copy at " << at;
  }
}

TEST_F(SearchTest, AlternatingCopiesKeepTheirPlaces) {
  for (int i = 0; i < 50; ++i) {
    Touch("n" + std::to_string(i));
  }
  const std::vector<std::string> expected = All("n*", true);
  SEARCHREC a;
  ASSERT_EQ(FINDFIRST(Spec("n*"), ARCHIVE, a, true), 0);
  SEARCHREC b = a;
  std::vector<std::string> seen_a{a.NAME}, seen_b{b.NAME};
  int ea = 0, eb = 0;
  // b moves two entries a round and a moves one, so with 50 files b ends in round 25 and a in
  // round 50. a has to keep its place while b runs ahead, and go on after b has ended.
  while (ea == 0 || eb == 0) {
    if (ea == 0 && (ea = FINDNEXT(a)) == 0) seen_a.push_back(a.NAME);
    if (eb == 0 && (eb = FINDNEXT(b)) == 0) seen_b.push_back(b.NAME);
    if (eb == 0 && (eb = FINDNEXT(b)) == 0) seen_b.push_back(b.NAME);
  }
  EXPECT_EQ(seen_a, expected);
  EXPECT_EQ(seen_b, expected);
}

TEST_F(SearchTest, UnpackTimeIsLocal) {
  setenv("TZ", "UTC0", 1);
  // Makes the C library take in the new TZ; without it a conversion to local time may go on with
  // the old zone.
  tzset();
  DATETIME dt = UNPACKTIME(315532800);  // 1980-01-01 00:00:00 UTC
  EXPECT_EQ(dt.YEAR, 1980);
  EXPECT_EQ(dt.MONTH, 1);
  EXPECT_EQ(dt.DAY, 1);
  EXPECT_EQ(dt.HOUR, 0);
  // POSIX counts the offset westward, so EST5 is five hours behind UTC and midnight on 1 January
  // becomes 19:00 on 31 December.
  setenv("TZ", "EST5", 1);
  tzset();
  dt = UNPACKTIME(315532800);
  EXPECT_EQ(dt.YEAR, 1979);
  EXPECT_EQ(dt.DAY, 31);
  EXPECT_EQ(dt.HOUR, 19);
  unsetenv("TZ");
  tzset();
}

// Times that don't fit in 32 bits, signed or not: they must neither wrap
// (2038-01-19 03:14:08 as 1901-12-13 20:45:52) nor be cut.
TEST_F(SearchTest, UnpackTimeBeyondThirtyTwoBits) {
  setenv("TZ", "UTC0", 1);
  tzset();
  const struct {
    std::int64_t time;
    DATETIME shown;
  } cases[] = {
      {2147483647LL, {2038, 1, 19, 3, 14, 7}},
      {2147483648LL, {2038, 1, 19, 3, 14, 8}},
      {4294967296LL, {2106, 2, 7, 6, 28, 16}},
      {253402300799LL, {9999, 12, 31, 23, 59, 59}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {-2147483648LL, {1901, 12, 13, 20, 45, 52}},
      {-2147483649LL, {1901, 12, 13, 20, 45, 51}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const DATETIME dt = UNPACKTIME(c.time);
    // As vectors the six fields are compared at once, and a mismatch prints both lists.
    EXPECT_EQ(
        (std::vector<int>{dt.YEAR, dt.MONTH, dt.DAY, dt.HOUR, dt.MIN, dt.SEC}),
        (std::vector<int>{c.shown.YEAR, c.shown.MONTH, c.shown.DAY,
                          c.shown.HOUR, c.shown.MIN, c.shown.SEC}));
  }
  unsetenv("TZ");
  tzset();
}

// The creation time and the generation tell a new file under a reused inode
// number only where both readings have them: a reading that has none (the
// search's, say, where nothing opened the file) proves nothing either way.
TEST(FileIdentity, SameFileComparesWhatBothReadingsHave) {
  // Both optional fields are set here, so a row with -1 shows what happens when just one side
  // lacks a value.
  const FileIdentity file{
      .device = 1, .inode = 7, .birth = 100, .generation = 5};
  const struct {
    const char* what;
    FileIdentity other;
    bool same;
  } cases[] = {
      {"the same reading", file, true},
      {"another device", {2, 7, 100, 5}, false},
      {"another inode", {1, 8, 100, 5}, false},
      {"created later", {1, 7, 101, 5}, false},
      {"another generation", {1, 7, 100, 6}, false},
      {"no creation time", {1, 7, -1, 5}, true},
      {"no generation", {1, 7, 100, -1}, true},
      {"neither, a new inode number", {1, 8, -1, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameFile(file, c.other), c.same);
    // Swapped, so that a missing value counts as missing on either side.
    EXPECT_EQ(SameFile(c.other, file), c.same);
  }
}

// Each unequal look differs in one field by 1, so a field that SameLook left out would fail its
// own line.
TEST(FileLook, EveryFieldCounts) {
  const FileLook look{10, 20, 30};
  EXPECT_TRUE(SameLook(look, FileLook{10, 20, 30}));
  EXPECT_FALSE(SameLook(look, FileLook{11, 20, 30}));
  EXPECT_FALSE(SameLook(look, FileLook{10, 21, 30}));
  EXPECT_FALSE(SameLook(look, FileLook{10, 20, 31}));
}

}  // namespace
