// SPDX-License-Identifier: MIT
// The in-memory directory tree: the functions of platform/search.h and
// platform/files.h over it.
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_internal.h"
#include "fake_platform.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/pattern.h"
#include "platform/search.h"

// A search's own state: the directory it reads.
struct DIRSTREAM {
  std::string dir;
};

namespace fake {
namespace {

struct Entry {
  File file;
  std::uint64_t id = 0;  // the identity: a new file gets a new one
  bool present = true;
};

struct Tree {
  // Entries keep their places: a removed one stays, marked absent, so that
  // a search's place (an index) stays valid, as a directory's cookie does.
  std::map<std::string, std::vector<Entry>> dirs;
  std::vector<std::string> erased;
  std::function<void(const std::string&)> found;
  std::uint64_t next_id = 1;
};

Tree& State() {
  static Tree tree;
  return tree;
}

Entry* Find(const std::string& dir, const std::string& name) {
  const auto at = State().dirs.find(dir);
  if (at == State().dirs.end()) return nullptr;
  for (Entry& entry : at->second) {
    if (entry.present && entry.file.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

void ResetTree() { State() = Tree{}; }

void Reset() {
  ResetTree();
  ResetConsole();
}

void Add(const std::string& dir, const File& file) {
  State().dirs[dir].push_back({file, State().next_id++, true});
}

void Update(const std::string& dir, const File& file) {
  if (Entry* entry = Find(dir, file.name)) entry->file = file;
}

void Remove(const std::string& dir, const std::string& name) {
  if (Entry* entry = Find(dir, name)) entry->present = false;
}

void Replace(const std::string& dir, const std::string& name) {
  if (Entry* entry = Find(dir, name)) entry->id = State().next_id++;
}

bool Exists(const std::string& dir, const std::string& name) {
  return Find(dir, name) != nullptr;
}

const std::vector<std::string>& Erased() { return State().erased; }

void OnFound(std::function<void(const std::string& name)> found) {
  State().found = std::move(found);
}

}  // namespace fake

int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details) {
  rec = SEARCHREC{};
  rec.ATTR = attr;
  rec.DETAILS = details;
  const SPECPARTS parts = SPLITSPEC(spec);
  if (parts.PATTERN.empty()) return doserror::NOTFOUND;
  const std::string dir(parts.DIRECTORY);
  if (!fake::State().dirs.contains(dir)) return doserror::PATHNOTFOUND;
  rec.FILL = std::make_shared<DIRSTREAM>(DIRSTREAM{dir});
  rec.PATTERN.assign(parts.PATTERN);
  return FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  if (rec.FILL == nullptr) return doserror::NOTFOUND;
  const std::vector<fake::Entry>& entries = fake::State().dirs[rec.FILL->dir];
  while (rec.RESUME < entries.size()) {
    const fake::Entry& entry = entries[rec.RESUME++];
    const fake::File& file = entry.file;
    if (!entry.present || !file.regular || file.name.starts_with('.') ||
        !MATCHNAME(rec.PATTERN, file.name, true)) {
      continue;
    }
    rec.NAME = file.name;
    rec.IDENTIFIED = rec.DETAILS;
    rec.SIZE = rec.DETAILS ? file.size : 0;
    rec.TIME = rec.DETAILS ? file.time : 0;
    rec.DEVICE = 1;
    rec.INODE = rec.DETAILS ? entry.id : 0;
    rec.BIRTH = -1;
    if (fake::State().found) fake::State().found(rec.NAME);
    return 0;
  }
  return doserror::NOTFOUND;
}

DATETIME UNPACKTIME(std::int64_t time) {
  const auto when = static_cast<std::time_t>(time);
  std::tm utc{};
  gmtime_r(&when, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
          utc.tm_hour,        utc.tm_min,     utc.tm_sec};
}

int OPENCHECK(const SEARCHREC& found, FILEHANDLE& target) {
  target = FILEHANDLE{};
  if (found.FILL == nullptr) return doserror::NOTFOUND;
  const fake::Entry* entry = fake::Find(found.FILL->dir, found.NAME);
  if (entry == nullptr || !entry->file.regular) {
    return found.IDENTIFIED ? doserror::NOTFOUND : VANISHED;
  }
  if (found.IDENTIFIED && entry->id != found.INODE) return doserror::NOTFOUND;
  if (entry->file.refusal != 0) return entry->file.refusal;
  target.DEVICE = 1;
  target.INODE = entry->id;
  return 0;
}

int CLOSEFILE(FILEHANDLE& /*target*/) { return 0; }

int ERASEFILE(const SEARCHREC& found, const FILEHANDLE& target) {
  fake::Entry* entry = fake::Find(found.FILL->dir, found.NAME);
  if (entry == nullptr || entry->id != target.INODE) {
    return doserror::NOTFOUND;
  }
  if (entry->file.erase_error != 0) return entry->file.erase_error;
  entry->present = false;
  fake::State().erased.push_back(found.FILL->dir + "/" + found.NAME);
  return 0;
}
