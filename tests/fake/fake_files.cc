// SPDX-License-Identifier: MIT
// The in-memory directory tree: the functions of platform/search.h and
// platform/files.h over it.
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_internal.h"
#include "fake_platform.h"
#include "platform/core/errors.h"
#include "platform/core/pattern.h"
#include "platform/files.h"
#include "platform/posix/dir.h"
#include "platform/search.h"

// A search's own state: the directory it reads.
struct DirStream {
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
  std::map<std::string, int> open_errors;
  std::vector<std::string> erased;
  std::vector<std::string> looked_again;
  std::function<void(const std::string&)> found;
  std::function<void(const std::string&)> checked;
  std::uint64_t next_id = 1;
};

Tree& State() {
  static Tree tree;
  return tree;
}

// Skips absent entries, so a name removed and added again gives the newer entry. The pointer lasts
// only until the directory's vector grows; an unknown directory gives null and isn't created.
Entry* Find(const std::string& dir, const std::string& name) {
  const auto at = State().dirs.find(dir);
  if (at == State().dirs.end()) return nullptr;
  for (Entry& entry : at->second) {
    if (entry.present && entry.file.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

// The hooks, error settings and logs go too, and identities start again at 1.
void ResetTree() { State() = Tree{}; }

void Reset() {
  ResetTree();
  ResetConsole();
}

void Add(const std::string& dir, const File& file) {
  // Identities start at 1, so none equals the 0 that FINDNEXT reports without details.
  State().dirs[dir].push_back({file, State().next_id++, true});
}

void FailOpen(const std::string& dir, int error) {
  // Creates the directory if it is new: without it, FINDFIRST would answer kPathNotFound before
  // looking at the open errors.
  State().dirs[dir];
  State().open_errors[dir] = error;
}

void Update(const std::string& dir, const File& file) {
  // The file's own name is the key, so this can't rename. A new size or time still makes
  // CheckOpenable turn down an identified record.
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

const std::vector<std::string>& LookedAgain() { return State().looked_again; }

void OnFound(std::function<void(const std::string& name)> found) {
  State().found = std::move(found);
}

void OnChecked(std::function<void(const std::string& name)> checked) {
  State().checked = std::move(checked);
}

}  // namespace fake

namespace {

// Kept outside Tree, so a reset leaves it as it was. FINDFIRST copies it into the record, so a
// change reaches only later searches.
bool g_utf8 = true;

}  // namespace

void MatchNamesAsUtf8(bool utf8) { g_utf8 = utf8; }

int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details) {
  rec = SEARCHREC{};
  rec.ATTR = attr;
  rec.details = details;
  rec.utf8 = g_utf8;
  const SpecParts parts = SplitSpec(spec);
  if (parts.pattern.empty()) return doserror::kNotFound;
  const std::string dir(parts.directory);
  if (!fake::State().dirs.contains(dir)) return doserror::kPathNotFound;
  if (const auto failed = fake::State().open_errors.find(dir);
      failed != fake::State().open_errors.end()) {
    return failed->second;
  }
  rec.FILL = std::make_shared<DirStream>(DirStream{dir});
  rec.pattern.assign(parts.pattern);
  return FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  if (rec.FILL == nullptr) return doserror::kNotFound;
  // Looked up again on every call, so files added during a search are still reached.
  const std::vector<fake::Entry>& entries = fake::State().dirs[rec.FILL->dir];
  while (rec.resume < entries.size()) {
    const fake::Entry& entry = entries[rec.resume];
    const fake::File& file = entry.file;
    // Tested before the place moves on, so a repeated call stops here with the same error. It also
    // comes before the presence test: a removed entry still blocks.
    if (file.read_error != 0) return file.read_error;
    ++rec.resume;
    // What the directory lists of the entry, to the search's own rule.
    if (!entry.present ||
        !Offered(rec, DirEntry{file.name.c_str(), file.regular, rec.resume})) {
      continue;
    }
    rec.NAME = file.name;
    // With details, a file is either unreadable or identified; without them it is neither, and
    // size, time and inode stay 0.
    rec.unreadable = rec.details && file.unreadable;
    rec.identified = rec.details && !file.unreadable;
    rec.SIZE = rec.details ? file.size : 0;
    rec.TIME = rec.details ? file.time : 0;
    rec.identity = FileIdentity{};
    rec.identity.device = 1;
    rec.identity.inode = rec.details ? entry.id : 0;
    rec.look = FileLook{};
    rec.look.size = rec.SIZE;
    // The hook runs last because it may add files here, which can move the vector's storage and
    // leave `entry` dangling.
    if (fake::State().found) fake::State().found(rec.NAME);
    return 0;
  }
  return doserror::kNotFound;
}

DATETIME UNPACKTIME(std::int64_t time) {
  using namespace std::chrono;
  const sys_seconds when{seconds{time}};
  // Rounds down, not toward zero, so times before 1970 work: -1 gives the day 1969-12-31 and the
  // clock 23:59:59.
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss clock{when - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

int CheckOpenable(const SEARCHREC& found, FileHandle& target) {
  // Cleared first, so a failed check leaves no earlier file's identity behind.
  target = FileHandle{};
  if (found.FILL == nullptr) return doserror::kNotFound;
  const fake::Entry* entry = fake::Find(found.FILL->dir, found.NAME);
  if (entry == nullptr || !entry->file.regular) return Gone(found);
  // A shown file must still look as shown.
  if (found.identified &&
      (entry->id != found.identity.inode || entry->file.size != found.SIZE ||
       entry->file.time != found.TIME)) {
    return doserror::kNotFound;
  }
  if (entry->file.unreadable) return doserror::kRefused;
  if (entry->file.refusal != 0) return entry->file.refusal;
  target.identity.device = 1;
  target.identity.inode = entry->id;
  // Called once the identity is in `target`, so a hook that replaces the file makes EraseFile see
  // another identity and refuse.
  if (fake::State().checked) fake::State().checked(found.NAME);
  return 0;
}

void CloseFile(FileHandle& /*target*/) {}

// `found` must still hold its FILL, which is used here without a null test.
int EraseFile(const SEARCHREC& found, const FileHandle& target, bool waited) {
  if (waited) {
    // Noted before the outcome is known, so erases that then fail are listed too.
    fake::State().looked_again.push_back(found.FILL->dir + "/" + found.NAME);
  }
  fake::Entry* entry = fake::Find(found.FILL->dir, found.NAME);
  // Without details, a name already gone counts as success but isn't added to the erased list; an
  // identified one gives kNotFound.
  if (entry == nullptr && !found.identified) return 0;
  if (entry == nullptr || entry->id != target.identity.inode) {
    return doserror::kNotFound;
  }
  // The file stays present and unlisted, so a later erase can be tried and meets the same error.
  if (entry->file.erase_error != 0) return entry->file.erase_error;
  entry->present = false;
  fake::State().erased.push_back(found.FILL->dir + "/" + found.NAME);
  return 0;
}
