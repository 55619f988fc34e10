// SPDX-License-Identifier: MIT
// The listing of the files still to come, answered with "l" at the prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pty_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Box {
  std::string start, pause, end;
};

// The box lines in a window `cols` wide: cut to it where it is narrower
// than they are, box characters going from the right first (the texts fit
// any window tested here).
Box BoxLines(bool utf8, unsigned cols = 41) {
  const std::string_view box = utf8 ? "\xE2\x94\x80" : "-";
  auto line = [&](unsigned left, std::string_view text, unsigned right) {
    const unsigned over = cols < 41 ? 41 - cols : 0;
    const unsigned cut = std::min(over, right);
    left -= std::min(over - cut, left);
    right -= cut;
    std::string out;
    for (unsigned i = 0; i < left; ++i) out.append(box);
    out.append(text);
    for (unsigned i = 0; i < right; ++i) out.append(box);
    return out;
  };
  return {line(13, " Start of List ", 13),
          line(9, " pausing - press a key ", 9), line(14, " End of List ", 14)};
}

// The file line of `file` as the program shows it (its run has TZ=UTC0).
std::string FileLine(const fs::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << file;
    return {};
  }
  struct tm when {};
  gmtime_r(&st.st_mtime, &when);
  char line[128];
  std::snprintf(line, sizeof line, "%12s%8lld  %02d/%02d/%04d %02d:%02d:%02d ",
                file.filename().c_str(), static_cast<long long>(st.st_size),
                when.tm_mday, when.tm_mon + 1, when.tm_year + 1900,
                when.tm_hour, when.tm_min, when.tm_sec);
  return line;
}

// What the terminal makes of the program's output: with output
// post-processing on, every LF reaches the screen as CR LF.
std::string AsShown(Session& run, std::string_view written) {
  const struct termios now = run.Settings();
  const bool onlcr = (now.c_oflag & OPOST) != 0 && (now.c_oflag & ONLCR) != 0;
  std::string out;
  for (const char c : written) {
    if (c == '\n' && onlcr) out += '\r';
    out += c;
  }
  return out;
}

// The names on the file lines of a listing's screen text: every complete
// line that is neither empty nor a box line.
std::vector<std::string> ListedNames(std::string_view screen, const Box& box) {
  // The paste switch the first key read writes may come after the question
  // is seen, and so stand alone on its line here.
  const std::string text = WithoutPasteMarkers(screen);
  const std::string_view listing = text;
  std::vector<std::string> names;
  for (std::size_t at = 0;;) {
    const std::size_t nl = listing.find('\n', at);
    if (nl == std::string_view::npos) break;
    std::string_view line = listing.substr(at, nl - at);
    at = nl + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == box.start || line == box.pause ||
        line == box.end) {
      continue;
    }
    std::string_view name = line.substr(0, 12);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    names.emplace_back(name);
  }
  return names;
}

// The program's output for one listing of `names` on a screen of `rows`
// rows, from the line end after the question to the question asked again
// about `current`: a pause after file line rows - 2 and then after every
// rows - 1 more (never fewer than one), Esc at pause `esc_at` (0: never).
std::string ExpectedListing(const std::vector<std::string>& names,
                            const std::map<std::string, std::string>& lines,
                            unsigned rows, unsigned esc_at, const Box& box,
                            const std::string& current) {
  const unsigned height = rows == 0 ? 25 : rows;
  const unsigned first = height > 2 ? height - 2 : 1;
  const unsigned every = height > 1 ? height - 1 : 1;
  std::string out = "\r\n" + box.start + "\r\n";
  unsigned pauses = 0;
  bool ended_by_esc = false;
  for (std::size_t i = 1; i <= names.size(); ++i) {
    out += lines.at(names[i - 1]) + "\r\n";
    if (i >= first && (i - first) % every == 0) {
      out += box.pause + "\r\n";
      if (++pauses == esc_at) {
        ended_by_esc = true;
        break;
      }
    }
  }
  if (!ended_by_esc) out += box.end + "\r\n";
  return out + lines.at(current) + std::string(kPrompt);
}

// A run in `dir` over `specs` with the file lines of every file there,
// taken before anything is deleted.
class ListingRun {
 public:
  ListingRun(const TempDir& dir, std::vector<std::string> specs,
             unsigned short rows = 25, bool utf8 = true)
      : utf8_(utf8),
        lines_(Lines(dir.path())),
        box_(BoxLines(utf8)),
        run_({.args = std::move(specs),
              .cwd = dir.path(),
              .rows = rows,
              .env = {utf8 ? "LANG=C.UTF-8" : "LANG=C"}}) {}

  Session& session() { return run_; }
  const Box& box() const { return box_; }
  // The box lines as a window `cols` wide shows them.
  void Narrow(unsigned cols) { box_ = BoxLines(utf8_, cols); }
  const std::map<std::string, std::string>& lines() const { return lines_; }

  // Waits for the `n`th question; the name it asks about ("" on time-out).
  // Also waits for its key read: a key typed before it would still be
  // echoed by the terminal.
  std::string Question(std::size_t n) {
    if (!run_.AwaitPrompt(n)) return {};
    const std::string& screen = run_.Screen();
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i < n; ++i) {
      at = screen.find(kPrompt, at == std::string::npos ? 0 : at + 1);
    }
    const std::size_t line = screen.rfind('\n', at);
    std::size_t begin = line == std::string::npos ? 0 : line + 1;
    if (screen.compare(begin, kPasteOn.size(), kPasteOn) == 0) {
      begin += kPasteOn.size();
    }
    std::string_view name(screen.data() + begin, 12);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    return std::string(name);
  }

  // Types "l" at the question on screen and a key at each pause (`keys`
  // in turn, Esc at pause `esc_at`), and returns the screen text from the
  // line end after that question to the question asked again.
  std::string List(const std::vector<std::string>& keys = {" "},
                   unsigned esc_at = 0) {
    const std::size_t questions = run_.Count(kPrompt);
    const std::size_t pauses = run_.Count(box_.pause);
    const std::size_t from = run_.Screen().rfind(kPrompt) + kPrompt.size();
    run_.Type("l");
    for (unsigned pause = 1;; ++pause) {
      // Either the next pause or the question asked again.
      auto shown = [&] {
        return run_.Count(kPrompt) > questions ||
               run_.Count(box_.pause) >= pauses + pause;
      };
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!shown()) {
        if (!run_.Running() || std::chrono::steady_clock::now() > deadline) {
          run_.Screen();
          if (shown()) break;
          ADD_FAILURE() << "no pause and no question after pause " << pause - 1
                        << ":\n"
                        << run_.Screen().substr(from);
          return {};
        }
        run_.WaitForCount(box_.pause, pauses + pause, 10ms);
      }
      if (run_.Count(kPrompt) > questions) break;
      run_.AwaitKeyRead();
      run_.Type(pause == esc_at ? "\x1b" : keys[(pause - 1) % keys.size()]);
    }
    // The question asked again, and its key read begun: a key typed any
    // sooner would be dropped as typed ahead of it.
    EXPECT_TRUE(run_.AwaitKeyRead()) << run_.Screen().substr(from);
    std::string listing = run_.Screen().substr(from);
    if (listing.starts_with(kPasteOn)) listing.erase(0, kPasteOn.size());
    return listing;
  }

  // The prompt still waits: "?" shows the answers and asks again, then "q"
  // ends the run with status 5.
  void ExpectStillAsking() {
    const std::size_t questions = run_.Count(kPrompt);
    EXPECT_TRUE(run_.AwaitKeyRead());
    run_.Type("?");
    EXPECT_TRUE(run_.WaitForCount(kLastAnswerLine, 1) &&
                run_.AwaitPrompt(questions + 1))
        << run_.Screen();
    run_.Type("q");
    EXPECT_EQ(run_.Wait(), 5);
  }

 private:
  static std::map<std::string, std::string> Lines(const fs::path& dir) {
    std::map<std::string, std::string> lines;
    for (const auto& entry : fs::directory_iterator(dir)) {
      lines[entry.path().filename().string()] = FileLine(entry.path());
    }
    return lines;
  }

  bool utf8_;
  std::map<std::string, std::string> lines_;
  Box box_;
  Session run_;
};

// The size of file f`n`: some files empty, the others of different sizes.
std::size_t SizeOf(unsigned n) { return n % 3 == 0 ? n : 0; }

// Files f0001 ... f`count` in `dir`; their file lines are 42 columns wide.
std::vector<std::string> Files(const TempDir& dir, unsigned count) {
  return NumberedFiles(dir.path(), "f%04u", 1, count, SizeOf);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

struct PageCase {
  const char* what;
  unsigned short rows;
  unsigned files;
  unsigned esc_at;  // 0: never
  std::vector<std::string> keys = {" "};
  bool utf8 = true;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.what; }

class ListingPages : public testing::TestWithParam<PageCase> {};

// Lists f0001... from the first file on, checks the screen byte for byte,
// then makes sure the prompt still waits and nothing was deleted.
TEST_P(ListingPages, PagesByTheScreenHeight) {
  const PageCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> created = Files(dir, c.files);
  ListingRun run(dir, {"f*"}, c.rows, c.utf8);
  const std::string current = run.Question(1);
  ASSERT_FALSE(current.empty()) << run.session().Screen();

  const std::string listing = run.List(c.keys, c.esc_at);
  const std::vector<std::string> names = ListedNames(listing, run.box());
  ASSERT_FALSE(names.empty()) << listing;
  EXPECT_EQ(names.front(), current);
  if (c.esc_at == 0) {
    EXPECT_EQ(Sorted(names), created);
  } else {
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
              names.size());
  }
  EXPECT_EQ(listing, AsShown(run.session(),
                             ExpectedListing(names, run.lines(), c.rows,
                                             c.esc_at, run.box(), current)));
  run.ExpectStillAsking();
  EXPECT_EQ(Names(dir.path()), created);
}

// Keys with no character of their own, which arrive as escape sequences and
// whose codes equal answers (F9 67 "C", PgDn 81 "Q", Del 83 "S"), and keys
// that answer at the prompt: at a pause each one only turns the page.
const std::vector<std::string> kPauseKeys = {
    "\x1b[20~",                                // F9
    "\x1b[6~",                                 // PgDn
    "\x1by",                                   // Alt+y
    "\x1b[A",   "\x1b[B", "\x1b[C", "\x1b[D",  // arrows
    "\x1bOA",                                  // Up in application mode
    "\x1b[3~",                                 // Del
    "y",        "c",      "q",      "\r",     "n", "l", "?"};

INSTANTIATE_TEST_SUITE_P(
    Screens, ListingPages,
    testing::Values(PageCase{"Rows25NoPause", 25, 22, 0},
                    PageCase{"Rows25PauseAfter23", 25, 23, 0},
                    PageCase{"Rows25ExactPageBoundary", 25, 47, 0},
                    PageCase{"Rows25ThreePages", 25, 60, 0},
                    PageCase{"Rows25EscAtFirstPause", 25, 30, 1},
                    PageCase{"Rows25EscAtSecondPause", 25, 80, 2},
                    PageCase{"UnknownHeightIs25", 0, 30, 0},
                    PageCase{"Rows10", 10, 30, 0},
                    PageCase{"Rows60", 60, 130, 0},
                    PageCase{"Rows60EscAtSecondPause", 60, 130, 2},
                    PageCase{"Rows1", 1, 4, 0}, PageCase{"Rows2", 2, 4, 0},
                    PageCase{"Rows3", 3, 6, 0},
                    PageCase{"ExtendedAndAnswerKeysAtPauses", 5, 64, 0,
                             kPauseKeys},
                    PageCase{"ExtendedKeysThenEsc", 5, 64, 4, kPauseKeys},
                    PageCase{"NotUtf8", 10, 20, 0, {" "}, false},
                    PageCase{"ManyFiles", 25, 2000, 0},
                    PageCase{"ManyFilesEsc", 25, 2000, 40}),
    [](const testing::TestParamInfo<PageCase>& info) {
      return std::string(info.param.what);
    });

TEST(Listing, LastFileOfTheLastSpec) {
  TempDir dir;
  dir.File("x1", 10);
  dir.File("x2", 20);
  ListingRun run(dir, {"x1", "x2"});
  ASSERT_EQ(run.Question(1), "x1");
  run.session().Type("n");
  ASSERT_EQ(run.Question(2), "x2");
  const std::string listing = run.List();
  EXPECT_EQ(listing,
            AsShown(run.session(),
                    "\r\n" + run.box().start + "\r\n" + run.lines().at("x2") +
                        "\r\n" + run.box().end + "\r\n" + run.lines().at("x2") +
                        std::string(kPrompt)));
  run.ExpectStillAsking();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"x1", "x2"}));
}

// Later specs are searched afresh: one that matches nothing adds nothing, one
// that matches a file already listed lists it again; earlier specs are left
// out.
TEST(Listing, LaterSpecsSearchedAfresh) {
  TempDir dir;
  for (const char* name : {"a1", "a2", "b1", "b2"}) dir.File(name, 1);
  ListingRun run(dir, {"a*", "none*", "b*", "missing/b1", "b1"});
  const std::string first = run.Question(1);
  ASSERT_FALSE(first.empty()) << run.session().Screen();
  std::vector<std::string> names = ListedNames(run.List(), run.box());
  ASSERT_EQ(names.size(), 5u) << run.session().Screen();
  EXPECT_EQ(names[0], first);
  EXPECT_EQ(Sorted({names[0], names[1]}),
            (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(Sorted({names[2], names[3]}),
            (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(names[4], "b1");
  const std::vector<std::string> all = names;

  // From a file of the third spec on: no file of the first.
  run.session().Type("n");
  ASSERT_EQ(run.Question(3), all[1]);
  run.session().Type("n");
  ASSERT_EQ(run.Question(4), all[2]);
  const std::string listing = run.List();
  names = ListedNames(listing, run.box());
  EXPECT_EQ(names, (std::vector<std::string>{all[2], all[3], "b1"}));
  EXPECT_EQ(listing,
            AsShown(run.session(), ExpectedListing(names, run.lines(), 25, 0,
                                                   run.box(), all[2])));
  run.ExpectStillAsking();
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

// After listings and answer lists the pass goes on where it was: "y" deletes
// the file asked about and the next question is about the file after it.
TEST(Listing, PassContinuesAfterListings) {
  TempDir dir;
  for (const char* name : {"a", "b", "c", "d", "e"}) dir.File(name, 3);
  ListingRun run(dir, {"*"});
  Session& s = run.session();

  std::vector<std::string> order = {run.Question(1)};
  ASSERT_FALSE(order[0].empty()) << s.Screen();
  s.Type("n");
  const std::string second = run.Question(2);
  std::vector<std::string> listed = ListedNames(run.List(), run.box());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), second);
  order.insert(order.end(), listed.begin(), listed.end());
  ASSERT_EQ(Sorted(order), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  auto rest = [&](std::size_t from) {
    return std::vector<std::string>(order.begin() + static_cast<long>(from),
                                    order.end());
  };
  // Answers the question about order[i] with "y" and checks that the next
  // question is about order[i + 1], right after the deleting line.
  auto yes = [&](std::size_t i) {
    const std::size_t from = s.Screen().size();
    s.Type("y");
    const std::string next =
        i + 1 < order.size() ? run.lines().at(order[i + 1]) : std::string();
    EXPECT_TRUE(s.WaitFor(
        AsShown(s, "\r\n  deleting " + order[i] + "\r\n" + next), 5s, from))
        << s.Screen().substr(from);
  };

  yes(1);
  ASSERT_EQ(run.Question(4), order[2]);
  std::size_t questions = 4;
  for (const char key : {'?', 'l', 'l', '?'}) {
    if (key == 'l') {
      EXPECT_EQ(ListedNames(run.List(), run.box()), rest(2));
    } else {
      s.Type("?");
    }
    ASSERT_EQ(run.Question(++questions), order[2]);
  }
  yes(2);
  ASSERT_EQ(run.Question(++questions), order[3]);
  EXPECT_EQ(ListedNames(run.List(), run.box()), rest(3));
  ASSERT_EQ(run.Question(++questions), order[3]);
  s.Type("n");
  ASSERT_EQ(run.Question(++questions), order[4]);
  EXPECT_EQ(ListedNames(run.List(), run.box()), rest(4));
  ASSERT_EQ(run.Question(++questions), order[4]);
  yes(4);
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_EQ(Names(dir.path()), Sorted({order[0], order[3]}));
}

// The number of file lines on each page of a listing's screen text: the
// pages are cut at the pause lines.
std::vector<std::size_t> PageLengths(std::string_view listing, const Box& box) {
  std::vector<std::size_t> pages;
  for (std::size_t at = 0;;) {
    const std::size_t pause = listing.find(box.pause, at);
    pages.push_back(ListedNames(listing.substr(at, pause - at), box).size());
    if (pause == std::string_view::npos) break;
    at = pause + box.pause.size();
  }
  return pages;
}

// The window resized at each pause: every next page is as long as the
// window is then, rows - 1 file lines of one row each.
TEST(ListingWindow, PagesFollowTheWindowResizedAtAPause) {
  TempDir dir;
  Files(dir, 65);
  ListingRun run(dir, {"f*"}, 24);
  Session& s = run.session();
  ASSERT_FALSE(run.Question(1).empty()) << s.Screen();
  const std::size_t from = s.Screen().size();
  s.Type("l");
  const unsigned short sizes[] = {10, 30, 12};
  for (std::size_t pause = 1; pause <= std::size(sizes); ++pause) {
    ASSERT_TRUE(s.WaitForCount(run.box().pause, pause) && s.AwaitKeyRead())
        << s.Screen();
    s.Resize(sizes[pause - 1], 80);
    s.Type(" ");
  }
  ASSERT_TRUE(s.WaitForCount(kPrompt, 2)) << s.Screen();
  const std::string listing = s.Screen().substr(from);
  EXPECT_EQ(PageLengths(listing, run.box()),
            (std::vector<std::size_t>{22, 9, 29, 5}))
      << listing;
  EXPECT_NE(listing.find(run.box().end), std::string::npos);
  run.ExpectStillAsking();
}

// In a window narrower than a file line each line takes two rows: a page
// holds as many as fit, so that no line scrolls away before it was seen.
// The box lines are cut to a window narrower than they are and take one
// row, leaving no lone box character on the next.
TEST(ListingWindow, WideLinesCountTheRowsTheyTake) {
  const struct {
    unsigned short rows, cols;
    std::vector<std::size_t> pages;
  } cases[] = {
      {25, 40, {11, 12, 12, 5}},
      {13, 40, {5, 6, 6, 6, 6, 6, 5}},
      {25, 41, {11, 12, 12, 5}},
      {25, 42, {23, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " by " << c.cols);
    TempDir dir;
    Files(dir, 40);
    ListingRun run(dir, {"f*"}, c.rows);
    Session& s = run.session();
    s.Resize(c.rows, c.cols);  // read as the listing starts
    ASSERT_FALSE(run.Question(1).empty()) << s.Screen();
    run.Narrow(c.cols);
    const std::string listing = run.List();
    const Box& box = run.box();
    EXPECT_EQ(PageLengths(listing, box), c.pages) << listing;
    EXPECT_EQ(Sorted(ListedNames(listing, box)).size(), 40u);
    EXPECT_NE(listing.find("\n" + box.start + "\r"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("\n" + box.end + "\r"), std::string::npos)
        << listing;
    run.ExpectStillAsking();
  }
}

// At a pause a key turns the page; keys typed with it came before the next
// pause line was on the screen and do nothing, and none of them is left to
// answer the question after the listing (a typed "echo y" once turned pages
// and then deleted a file with its "y").
TEST(ListingTypeAhead, AKeyTurnsOnePageAndTheKeysWithItAreDropped) {
  TempDir dir;
  NumberedFiles(dir.path(), "f%02u.txt", 1, 30);
  const std::string_view pausing = " pausing - press a key ";
  Session run({.args = {"*.txt"}, .cwd = dir.path(), .rows = 10, .cols = 40});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(run.WaitForCount(pausing, 1) && run.AwaitKeyRead())
      << run.Screen();
  run.Type("echo y");
  ASSERT_TRUE(run.WaitForCount(pausing, 2) && run.AwaitKeyRead())
      << run.Screen();
  EXPECT_EQ(run.Count(pausing), 2u);
  run.Type("\x1b");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_EQ(run.Count(pausing), 2u);
  EXPECT_EQ(Names(dir.path()).size(), 30u);
}

}  // namespace
}  // namespace e2e
