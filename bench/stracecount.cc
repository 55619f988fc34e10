// SPDX-License-Identifier: MIT
#include "stracecount.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Reads the summary by splitting rows at white space: the last word is the call's name, the fourth
// its count. StraceTotal runs first and keeps the text that StraceCalls and StraceErrors then
// search.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  return f;
}

long StraceColumn(const std::string& table, const std::string& name,
                  bool errors) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 5 || f.back() != name) continue;
    if (!errors) return std::stol(f[3]);
    // The errors column is blank for a call without failures, leaving five words; in "0.50
    // 0.000012 3 4 1 clone3" f[4] is 1.
    return f.size() >= 6 ? std::stol(f[4]) : 0;
  }
  return 0;
}

}  // namespace

std::optional<long> StraceTotal(const std::string& path, std::string* table) {
  std::ifstream in(path);
  // Stays empty when the file cannot be read or has no total row.
  std::optional<long> total;
  std::ostringstream all;
  for (std::string line; std::getline(in, line);) {
    all << "    " << line << "\n";
    const std::vector<std::string> f = Fields(line);
    if (f.size() >= 5 && f.back() == "total") total = std::stol(f[3]);
  }
  if (table != nullptr) *table = all.str();
  return total;
}

long StraceCalls(const std::string& table, const std::string& name) {
  return StraceColumn(table, name, false);
}
long StraceErrors(const std::string& table, const std::string& name) {
  return StraceColumn(table, name, true);
}
