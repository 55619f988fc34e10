// SPDX-License-Identifier: MIT
#include "run/fileline.h"

#include "platform/console.h"
#include "platform/core/text.h"

namespace {

// Spaces in front of a text `columns` wide, up to `width` columns; never
// cut.
void PadLeft(std::string& line, std::size_t columns, std::size_t width) {
  // The subtraction is unsigned: without this test a name wider than its field would ask for a
  // huge run of spaces.
  if (columns < width) {
    line.append(width - columns, ' ');
  }
}

}  // namespace

std::string LEADINGZERO(int n) {
  std::string text = std::to_string(n);
  // The test counts characters, so -5 stays as it is.
  if (text.size() == 1) {
    text.insert(text.begin(), '0');
  }
  return text;
}

std::string FileLine(std::string_view name, std::size_t namecolumns,
                     std::int64_t size, const DATETIME& when) {
  std::string line;
  line.reserve(64 + name.size());
  const std::string sizetext = std::to_string(size);
  // A size of eight digits or more fills its field and would touch the
  // name: one space keeps them apart, taken from the name's field where it
  // has room to spare, so that only such lines change.
  const bool touching = sizetext.size() >= 8;
  PadLeft(line, namecolumns + (touching ? 1 : 0), 12);
  line.append(name);
  if (touching) {
    line.push_back(' ');
  }
  PadLeft(line, sizetext.size(), 8);
  line.append(sizetext);
  line.append("  ");
  line.append(LEADINGZERO(when.DAY));
  line.push_back('/');
  line.append(LEADINGZERO(when.MONTH));
  line.push_back('/');
  line.append(LEADINGZERO(when.YEAR));
  line.push_back(' ');
  line.append(LEADINGZERO(when.HOUR));
  line.push_back(':');
  line.append(LEADINGZERO(when.MIN));
  line.push_back(':');
  line.append(LEADINGZERO(when.SEC));
  line.push_back(' ');
  return line;
}

std::string ShownFileLine(const SEARCHREC& entry, const Charset& charset,
                          std::size_t& columns) {
  const ShownText shown = SafeText(entry.NAME, charset);
  std::string line =
      FileLine(shown.text, shown.columns, entry.SIZE, UNPACKTIME(entry.TIME));
  columns = line.size() - shown.text.size() + shown.columns;
  return line;
}

void WRITEFILEDATA(const SEARCHREC& entry) {
  std::size_t columns = 0;
  WriteText(ShownFileLine(entry, ConsoleCharset(), columns));
}

std::string ShownName(std::string_view name) {
  return SafeText(name, ConsoleCharset()).text;
}
