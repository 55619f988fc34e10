// SPDX-License-Identifier: MIT
// The run's reactions to searches that fail, on the fake platform: a spec
// whose directory leads nowhere finds nothing, silently; a directory that
// can't be opened or read on takes the run-time error exit with that error,
// after the files before it were handled; a listed name whose status can't
// be read is refused before it is shown. The listing is a preview only.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/core/errors.h"
#include "run_support.h"

namespace runtest {
namespace {

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string keys;
  std::function<void()> stage;  // on a tree of a.o and b.o in "good"
  int status;
  std::vector<std::string> erased;
  std::vector<std::string> transcript;
  std::string stdout_text = "";
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const std::string kSearch005 = "Runtime error 005 at 0001:0003.\r\n";
const std::string kSearch162 = "Runtime error 162 at 0001:0003.\r\n";

// "bad" holds x.o, then a place it can't be read on from, then y.o.
void DamagedAfterOne() {
  fake::Add("bad", {.name = "x.o"});
  fake::Add("bad", {.name = "gap", .read_error = doserror::kDiskFault});
  fake::Add("bad", {.name = "y.o"});
}

const FailureCase kCases[] = {
    {"NowhereIsSilent",
     {"-d", "missing/*.o", "good/*.o"},
     "",
     [] {},
     0,
     {"good/a.o", "good/b.o"},
     {"deleting a.o", "deleting b.o"}},
    {"RefusedAtTheStart",
     {"-d", "good/*.o", "bad/*.o", "good/*.o"},
     "",
     [] { fake::FailOpen("bad", doserror::kRefused); },
     5,
     {"good/a.o", "good/b.o"},
     {"deleting a.o", "deleting b.o"},
     kSearch005},
    {"RefusedAtTheStartAsked",
     {"bad/*.o", "good/*.o"},
     "",
     [] { fake::FailOpen("bad", doserror::kRefused); },
     5,
     {},
     {},
     kSearch005},
    {"NoMemory",
     {"-d", "-s", "bad/*.o"},
     "",
     [] { fake::FailOpen("bad", doserror::kNoMemory); },
     8,
     {},
     {},
     "Runtime error 008 at 0001:0003.\r\n"},
    {"DamagedMidwayAsked",
     {"bad/*.o", "good/*.o"},
     "y",
     DamagedAfterOne,
     162,
     {"bad/x.o"},
     {"ask x.o", "deleting x.o"},
     kSearch162},
    {"DamagedMidwayDangerous",
     {"-d", "bad/*.o", "good/*.o"},
     "",
     DamagedAfterOne,
     162,
     {"bad/x.o"},
     {"deleting x.o"},
     kSearch162},
    {"DamagedMidwaySilent",
     {"-d", "-s", "bad/*.o", "good/*.o"},
     "",
     DamagedAfterOne,
     162,
     {"bad/x.o"},
     {},
     kSearch162},
    {"DamagedMidwayAfterAll",
     {"bad/*.o"},
     "c",
     DamagedAfterOne,
     162,
     {"bad/x.o"},
     {"ask x.o", "deleting x.o"},
     kSearch162},
    // The listing stops at the failure, and so does the pass, once the
    // files before it were answered.
    {"ListingIsAPreview",
     {"good/*.o", "bad/*.o"},
     "lyyy",
     DamagedAfterOne,
     162,
     {"good/a.o", "good/b.o", "bad/x.o"},
     {"ask a.o", "start", "list a.o", "list b.o", "list x.o", "end", "ask a.o",
      "deleting a.o", "ask b.o", "deleting b.o", "ask x.o", "deleting x.o"},
     kSearch162},
    // A status that can't be read is refused before anything is shown.
    {"UnreadableStatusAsked",
     {"good/*.o", "bad/*.o"},
     "yy",
     [] {
       fake::Add("bad", {.name = "x.o", .unreadable = true});
       fake::Add("bad", {.name = "y.o"});
     },
     6,
     {"good/a.o", "good/b.o"},
     {"ask a.o", "deleting a.o", "ask b.o", "deleting b.o", "Cannot find x.o"}},
    {"UnreadableStatusDangerous",
     {"-d", "-s", "bad/*.o"},
     "",
     [] {
       fake::Add("bad", {.name = "x.o", .unreadable = true});
       fake::Add("bad", {.name = "y.o"});
     },
     6,
     {},
     {"Cannot find x.o"}},
    {"UnreadableStatusListed",
     {"good/*.o", "bad/*.o"},
     "lq",
     [] {
       fake::Add("bad", {.name = "x.o", .unreadable = true});
       fake::Add("bad", {.name = "y.o"});
     },
     5,
     {},
     {"ask a.o", "start", "list a.o", "list b.o", "end", "ask a.o"}},
};

class SearchFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SearchFailure, Ends) {
  const FailureCase& c = GetParam();
  fake::Reset();
  fake::Add("good", {.name = "a.o"});
  fake::Add("good", {.name = "b.o"});
  c.stage();
  fake::Script(Keys(c.keys));
  ExpectRun(c.args, {c.status, c.stdout_text, c.erased, c.transcript});
}

INSTANTIATE_TEST_SUITE_P(Fake, SearchFailure, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace runtest
