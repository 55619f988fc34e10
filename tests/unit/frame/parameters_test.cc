// SPDX-License-Identifier: MIT
#include "frame/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// One command line and what ReadParameters must make of it; Check does the comparing. The last two
// members default to the state with no switch given, so a row names them only when "-d" or "-s"
// changes something. They are filled by position: a single trailing false sets confirm, and silent
// can be given only after it.
struct ReadCase {
  std::string what;
  std::vector<std::string> args;
  bool help;
  // Compared even when help is expected, so a row with help set must still give the right count.
  unsigned unknowns;
  std::vector<std::string> specs;  // expected FILEPARMS[1..PARMCOUNT]
  bool confirm = true;
  bool silent = false;
};

std::vector<std::string> Repeat(const std::string& arg, unsigned times) {
  return std::vector<std::string>(times, arg);
}

// The names run from f1 to f<count>. None starts with "-", so each one counts as a file spec.
std::vector<std::string> Numbered(unsigned count) {
  std::vector<std::string> names;
  for (unsigned i = 1; i <= count; ++i)
    names.push_back("f" + std::to_string(i));
  return names;
}

// The first list is taken by value, so appending to it leaves the caller's own list as it was.
std::vector<std::string> Join(std::vector<std::string> a,
                              const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs one row through ReadParameters. The help flag and the count of unknown options are compared
// first, as they hold for every row; settings and specs follow only for a usable command line.
void Check(const ReadCase& c) {
  SCOPED_TRACE(c.what);
  // The views point into the strings of c.args, which outlive this call, so nothing is copied.
  const std::vector<std::string_view> views(c.args.begin(), c.args.end());
  const Parameters read = ReadParameters(views);
  EXPECT_EQ(read.show_help, c.help);
  EXPECT_EQ(read.unknowns, c.unknowns);
  if (c.help)
    return;  // the settings of a command line that can't be used
             // are never looked at
  EXPECT_EQ(read.CONFIRM, c.confirm);
  EXPECT_EQ(read.SILENT, c.silent);
  // A wrong count has to end the function here: the loop below runs to PARMCOUNT and would
  // otherwise read past the end of c.specs. Only this row is left; the caller goes on with the
  // next.
  ASSERT_EQ(read.PARMCOUNT, c.specs.size());
  for (unsigned i = 1; i <= read.PARMCOUNT; ++i) {
    // FILEPARMS is counted from 1 and the expected list from 0, hence the shift by one.
    EXPECT_EQ(read.FILEPARMS[i], c.specs[i - 1]) << "entry " << i;
  }
}

TEST(ReadParameters, OptionForms) {
  // The first letter after the dash decides and further switch letters add nothing: "-sd" leaves
  // confirm true, while "-ds" leaves silent false. One letter that is no switch makes the whole
  // parameter unknown, so "-sx" does not turn silent on. Separate switches add up, in any order
  // and before or after the specs.
  const ReadCase cases[] = {
      {"defaults", {"*.bak"}, false, 0, {"*.bak"}},
      {"-s", {"-s", "x"}, false, 0, {"x"}, true, true},
      {"-S", {"-S", "x"}, false, 0, {"x"}, true, true},
      {"-d", {"-d", "x"}, false, 0, {"x"}, false, false},
      {"-D", {"-D", "x"}, false, 0, {"x"}, false, false},
      {"both", {"-d", "-s", "x"}, false, 0, {"x"}, false, true},
      {"-sd is silent only", {"-sd", "x"}, false, 0, {"x"}, true, true},
      {"-ds is dangerous only", {"-ds", "x"}, false, 0, {"x"}, false, false},
      {"-Ds is dangerous only", {"-Ds", "x"}, false, 0, {"x"}, false, false},
      {"-ssdd is silent only", {"-ssdd", "x"}, false, 0, {"x"}, true, true},
      {"lone - changes nothing", {"-", "x"}, false, 0, {"x"}},
      {"repeated option",
       {"-d", "-d", "-s", "-s", "x"},
       false,
       0,
       {"x"},
       false,
       true},
      {"-x unknown", {"-x", "x"}, false, 1, {"x"}},
      {"-sx unknown", {"-sx", "x"}, false, 1, {"x"}},
      {"--d unknown", {"--d", "x"}, false, 1, {"x"}},
      {"-? unknown", {"-?", "x"}, false, 1, {"x"}},
      {"-q, -y, -c, -l unknown",
       {"-q", "-y", "-c", "-l", "x"},
       false,
       4,
       {"x"}},
      {"unknowns counted, known ones still work",
       {"-x", "-d", "-z", "x", "-s"},
       false,
       2,
       {"x"},
       false,
       true},
      {"a dash inside is no option", {"a-d", "x-"}, false, 0, {"a-d", "x-"}},
  };
  for (const ReadCase& c : cases) Check(c);
}

// Only "-" and switch letters make a switch: a word or a name that starts
// with "-d" or "-s" must not turn on dangerous or silent mode.
TEST(ReadParameters, WordsAndNamesAfterADashAreUnknown) {
  const ReadCase cases[] = {
      {"-dry-run", {"-dry-run", "*.bak"}, false, 1, {"*.bak"}},
      {"-delete", {"-delete", "*.bak"}, false, 1, {"*.bak"}},
      {"-dangerous", {"-dangerous", "x"}, false, 1, {"x"}},
      {"-silent", {"-silent", "x"}, false, 1, {"x"}},
      {"-d.bak, a name the shell put there",
       {"-d.bak", "a.bak", "b.bak"},
       false,
       1,
       {"a.bak", "b.bak"}},
      {"-s.bak", {"-s.bak", "x"}, false, 1, {"x"}},
      {"--help", {"--help", "x"}, false, 1, {"x"}},
      {"-d-", {"-d-", "x"}, false, 1, {"x"}},
      {"-d and a space", {"-d ", "x"}, false, 1, {"x"}},
      {"-d and a NUL", {std::string("-d\0", 3), "x"}, false, 1, {"x"}},
      {"-d and a byte beyond ASCII", {"-d\xC3\xA9", "x"}, false, 1, {"x"}},
      {"a real switch still works beside them",
       {"-dry-run", "-s", "x"},
       false,
       1,
       {"x"},
       true,
       true},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST(ReadParameters, NoFileSpecAsksForHelp) {
  // Help is asked for because no spec is left, not because an option is unknown. In the last row
  // "-x" and "-y" make two unknowns; the lone "-" and the known "-d" add none.
  const ReadCase cases[] = {
      {"no parameters", {}, true, 0, {}},
      {"lone -", {"-"}, true, 0, {}},
      {"only known options", {"-d", "-s"}, true, 0, {}},
      {"unknown options are still counted",
       {"-x", "-", "-y", "-d"},
       true,
       2,
       {}},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST(ReadParameters, SpecsKeptWholeInOrder) {
  // A length of 300 shows that a spec comes back uncut.
  const std::string long_spec(300, 'n');
  // Switches are taken out without leaving a gap: "a", "", "-d", "b" gives three specs, with the
  // empty one still second. Nothing is sorted, merged or changed in case.
  const ReadCase cases[] = {
      // Thirteen characters and more: cutting would match other files.
      {"13 characters", {"abcdefghi.txt"}, false, 0, {"abcdefghi.txt"}},
      {"directory part",
       {"projects/build/*.o"},
       false,
       0,
       {"projects/build/*.o"}},
      {"300 characters", {long_spec}, false, 0, {long_spec}},
      {"case and form kept",
       {"*.BAK", "A?b[c]\\d", "/abs/x*"},
       false,
       0,
       {"*.BAK", "A?b[c]\\d", "/abs/x*"}},
      {"empty parameter is a spec", {""}, false, 0, {""}},
      {"empty among others",
       {"a", "", "-d", "b"},
       false,
       0,
       {"a", "", "b"},
       false},
      {"a spec given twice stays twice",
       {"*.o", "*.c", "*.o"},
       false,
       0,
       {"*.o", "*.c", "*.o"}},
      {"options anywhere",
       {"a", "-d", "b", "-s", "c"},
       false,
       0,
       {"a", "b", "c"},
       false,
       true},
      {"option last", {"a", "b", "-d"}, false, 0, {"a", "b"}, false},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST(ReadParameters, AtMostFiftyParameters) {
  // The limit counts all parameters, switches included: "-d" and 49 specs make 50 and are read, as
  // are 10 unknown options and 40 specs. The mixed row has 20 + 2 + 29 = 51, so it asks for help
  // and reports 0 unknowns, not 20.
  const ReadCase cases[] = {
      {"50 file specs all held", Numbered(50), false, 0, Numbered(50)},
      {"49 specs and an option", Join({"-d"}, Numbered(49)), false, 0,
       Numbered(49), false},
      {"50 with unknown options", Join(Repeat("-x", 10), Numbered(40)), false,
       10, Numbered(40)},
      // Over the limit no option is looked at: no unknowns counted.
      {"51 file specs", Numbered(51), true, 0, {}},
      {"51 unknown options", Repeat("-x", 51), true, 0, {}},
      {"51 mixed",
       Join(Repeat("-z", 20), Join({"-d", "-s"}, Numbered(29))),
       true,
       0,
       {}},
      {"200 parameters", Numbered(200), true, 0, {}},
  };
  for (const ReadCase& c : cases) Check(c);
}

}  // namespace
