// SPDX-License-Identifier: MIT
// The bulk-deletion benchmark: times zapFiles in dangerous silent mode
// against the floor program and find -delete on fresh directories of empty
// *.tmp files, on every file system given, in rotating order; then measures
// zapFiles' peak memory at a small and a large directory and counts its
// system calls per deleted file with strace -c.
//
// Every timed run gets a directory of its own, made (with those of the other
// tools of its round) just before and synced, so that no run inherits a
// directory another has emptied (ext4 never shrinks one) or the writeback of
// its creation.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Options {
  std::string zap;
  std::string floor;
  std::string find = "find";
  std::string strace = "strace";
  std::vector<std::string> bases = {"/dev/shm", "/var/tmp"};
  std::vector<long> sizes = {100000, 1000000};
  int reps_small = 7;  // repetitions for sizes below 1,000,000
  int reps_large = 5;  // and for 1,000,000 and more
  std::vector<long> memory_sizes = {10000, 1000000};
  long strace_size = 100000;
  std::string alloccount;  // the allocation counter to preload, if any
  std::string peakrss;     // the launcher that reports a command's peak
  bool verbose = false;    // every timed run on stderr
};

// The directories made and not yet removed, for the way out.
std::vector<std::string> gLive;
const std::thread::id gMain = std::this_thread::get_id();
volatile std::sig_atomic_t gStop = 0;  // interrupted: clean up and end

long RemoveDir(const std::string& dir);

void Cleanup() {
  const std::vector<std::string> live = std::move(gLive);
  gLive.clear();
  for (const auto& dir : live) RemoveDir(dir);
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "zapbench: %s: %s\n", what.c_str(),
               std::strerror(errno));
  // From a creating thread the others may still be filling theirs.
  if (std::this_thread::get_id() == gMain) Cleanup();
  std::exit(2);
}

// Between runs: on an interrupt, removes what was made and ends.
void CheckStop() {
  if (gStop == 0) return;
  Cleanup();
  std::fputs("zapbench: interrupted\n", stderr);
  std::exit(130);
}

void OnSignal(int /*signal*/) { gStop = 1; }

// Whether `dirs` directories of `count` files each fit on the file system of
// `base` with room to spare (tmpfs has few inodes: a round's three
// directories of a million files do not fit on a 24 GB one).
bool Fits(const std::string& base, long count, int dirs) {
  struct statvfs fs {};
  if (statvfs(base.c_str(), &fs) != 0) Die("statvfs " + base);
  return fs.f_favail >= 2 * static_cast<fsfilcnt_t>(count) * dirs;
}

std::string FsName(const std::string& path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0) Die("statfs " + path);
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "fs 0x%lx",
                    static_cast<unsigned long>(fs.f_type));
      return hex;
    }
  }
}

// `dirs` fresh directories under `base`, each holding `count` empty files
// f0000001.tmp, f0000002.tmp, ..., synced. One thread fills each: a
// directory takes one creation at a time, but separate ones fill in parallel.
std::vector<std::string> MakeDirs(const std::string& base, long count,
                                  int dirs) {
  static int serial = 0;
  std::vector<std::string> made;
  std::vector<std::thread> workers;
  for (int d = 0; d < dirs; ++d) {
    made.push_back(base + "/zapbench." + std::to_string(getpid()) + "." +
                   std::to_string(++serial));
    const std::string& dir = made.back();
    if (mkdir(dir.c_str(), 0755) != 0) Die("mkdir " + dir);
    gLive.push_back(dir);
    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) Die("open " + dir);
    workers.emplace_back([dirfd, count] {
      char name[32];
      for (long i = 1; i <= count && gStop == 0; ++i) {
        std::snprintf(name, sizeof name, "f%07ld.tmp", i);
        if (mknodat(dirfd, name, S_IFREG | 0644, 0) != 0) Die("mknodat");
      }
      syncfs(dirfd);
      close(dirfd);
    });
  }
  for (auto& w : workers) w.join();
  CheckStop();
  return made;
}

// Removes what a run left (nothing, normally) and the directory; returns the
// number of entries that were left, or -1 when the directory could not be
// removed.
long RemoveDir(const std::string& dir) {
  std::erase(gLive, dir);
  const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return -1;
  long left = 0;
  static char buffer[1 << 20];
  for (;;) {
    const long got = syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long used = 0; used < got;) {
      const char* raw = buffer + used;
      unsigned short reclen = 0;
      std::memcpy(&reclen, raw + 16, sizeof reclen);
      const char* name = raw + 19;
      used += reclen;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        continue;
      }
      ++left;
      unlinkat(dirfd, name, 0);
    }
  }
  close(dirfd);
  return rmdir(dir.c_str()) == 0 ? left : -1;
}

struct RunResult {
  double seconds = 0;      // wall clock, spawn to reaping
  double cpu_seconds = 0;  // user and system time of the child
  long max_rss_kib = 0;
  int status = 0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `args` with no input and output, `extra_env` added to the
// environment.
RunResult Run(const std::vector<std::string>& args,
              const std::vector<std::string>& extra_env = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0) {
    Die("spawn " + args[0]);
  }
  int status = 0;
  struct rusage usage {};
  // An interrupt lets the run finish (the child has it too when it came
  // from the terminal).
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Die("wait4");
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  RunResult r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  r.max_rss_kib = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

struct Tool {
  std::string name;
  std::vector<std::string> (*args)(const Options&, const std::string& dir);
};

std::vector<std::string> ZapArgs(const Options& o, const std::string& dir) {
  return {o.zap, "-d", "-s", dir + "/*.tmp"};
}
std::vector<std::string> FloorArgs(const Options& o, const std::string& dir) {
  return {o.floor, dir};
}
std::vector<std::string> FindArgs(const Options& o, const std::string& dir) {
  return {o.find, dir, "-maxdepth", "1", "-name", "*.tmp", "-delete"};
}

const std::array<Tool, 3> kTools = {
    {{"zapFiles", ZapArgs}, {"floor", FloorArgs}, {"find", FindArgs}}};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `tool` on `dir`, which holds `count` files, then removes the
// directory; checks that the tool emptied it. `prefix` goes before the tool's
// own command line (a launcher), `extra_env` into its environment.
RunResult RunIn(const Options& o, const Tool& tool, const std::string& dir,
                long count, const std::vector<std::string>& extra_env = {},
                std::vector<std::string> prefix = {}) {
  for (auto& a : tool.args(o, dir)) prefix.push_back(std::move(a));
  const RunResult r = Run(prefix, extra_env);
  CheckStop();
  const long left = RemoveDir(dir);
  if (r.status != 0 || left != 0) {
    std::fprintf(stderr,
                 "zapbench: %s exited %d and left %ld of %ld files (-1: the "
                 "directory could not be removed)\n",
                 tool.name.c_str(), r.status, left, count);
    Die("run");
  }
  return r;
}

// RunIn on a directory made for the run.
RunResult RunFresh(const Options& o, const Tool& tool, const std::string& base,
                   long count, const std::vector<std::string>& extra_env = {},
                   std::vector<std::string> prefix = {}) {
  return RunIn(o, tool, MakeDirs(base, count, 1).front(), count, extra_env,
               std::move(prefix));
}

// Total calls from the summary strace -c writes.
std::optional<long> StraceTotal(const std::string& path, std::string* table) {
  std::ifstream in(path);
  std::string line;
  std::optional<long> total;
  std::ostringstream all;
  while (std::getline(in, line)) {
    all << "    " << line << "\n";
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() >= 5 && f.back() == "total") total = std::stol(f[3]);
  }
  if (table != nullptr) *table = all.str();
  return total;
}

// The calls, or the errors, of one system call in a table StraceTotal kept.
long StraceColumn(const std::string& table, const std::string& name,
                  bool errors) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5 || f.back() != name) continue;
    if (!errors) return std::stol(f[3]);
    return f.size() >= 6 ? std::stol(f[4]) : 0;
  }
  return 0;
}
long StraceCalls(const std::string& table, const std::string& name) {
  return StraceColumn(table, name, false);
}
long StraceErrors(const std::string& table, const std::string& name) {
  return StraceColumn(table, name, true);
}

void Usage() {
  std::fputs(
      "usage: zapbench --zap PATH --floor PATH --peakrss PATH [--find PATH]\n"
      "  [--strace PATH]"
      "  [--fs DIR[,DIR...]] [--sizes N[,N...]] [--reps-small N]\n"
      "  [--reps-large N] [--memory N,N] [--strace-size N]\n"
      "  [--alloccount PATH-TO-liballoccount.so] [--verbose]\n",
      stderr);
  std::exit(2);
}

template <typename T>
std::vector<T> SplitList(const std::string& s) {
  std::vector<T> out;
  std::istringstream in(s);
  for (std::string item; std::getline(in, item, ',');) {
    if constexpr (std::is_same_v<T, long>) {
      out.push_back(std::stol(item));
    } else {
      out.push_back(item);
    }
  }
  return out;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const std::string v = argv[++i];
    if (a == "--zap") {
      o.zap = v;
    } else if (a == "--floor") {
      o.floor = v;
    } else if (a == "--find") {
      o.find = v;
    } else if (a == "--strace") {
      o.strace = v;
    } else if (a == "--fs") {
      o.bases = SplitList<std::string>(v);
    } else if (a == "--sizes") {
      o.sizes = SplitList<long>(v);
    } else if (a == "--reps-small") {
      o.reps_small = std::stoi(v);
    } else if (a == "--reps-large") {
      o.reps_large = std::stoi(v);
    } else if (a == "--memory") {
      o.memory_sizes = SplitList<long>(v);
    } else if (a == "--strace-size") {
      o.strace_size = std::stol(v);
    } else if (a == "--peakrss") {
      o.peakrss = v;
    } else if (a == "--alloccount") {
      o.alloccount = v;
    } else {
      Usage();
    }
  }
  if (o.zap.empty() || o.floor.empty() || o.peakrss.empty()) {
    Usage();
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  bool met = true;

  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                        ? CPU_COUNT(&usable)
                        : 0;
  std::printf(
      "Cores usable: %d (zapFiles uses at most 4 threads, and no more "
      "than the cores)\n\n",
      cores);
  std::printf(
      "Time: medians of fresh runs in rotating order; wall seconds, then the\n"
      "ratios, the spread of zapFiles' and the floor's runs (max/min - 1),\n"
      "and the ratio of the CPU time medians (user + system)\n");
  std::printf("%-6s %8s %4s %9s %9s %9s %8s %8s %7s %7s %8s\n", "fs", "files",
              "reps", "zapFiles", "floor", "find", "zap/flr", "zap/find",
              "spr zap", "spr flr", "cpu z/f");
  for (const long size : o.sizes) {
    const int reps = size >= 1000000 ? o.reps_large : o.reps_small;
    for (const auto& base : o.bases) {
      std::map<std::string, std::vector<double>> wall;
      std::map<std::string, std::vector<double>> cpu;
      // An untimed run first: the first run after a change of size or file
      // system came out slowest, whichever tool it was (kernel caches
      // growing to the new size, most likely).
      RunFresh(o, kTools[1], base, size);
      for (int rep = 0; rep < reps; ++rep) {
        // A round: each tool once, on directories made together for it
        // when they fit, else each just before its run.
        const int n = static_cast<int>(kTools.size());
        const bool together = Fits(base, size, n);
        std::vector<std::string> dirs;
        if (together) dirs = MakeDirs(base, size, n);
        for (std::size_t k = 0; k < kTools.size(); ++k) {
          const Tool& tool = kTools[(rep + k) % kTools.size()];
          const std::string dir =
              together ? dirs[k] : MakeDirs(base, size, 1).front();
          const RunResult r = RunIn(o, tool, dir, size);
          if (o.verbose) {
            std::fprintf(stderr, "%s %ld %-8s %8.4f s  cpu %8.4f s\n",
                         FsName(base).c_str(), size, tool.name.c_str(),
                         r.seconds, r.cpu_seconds);
          }
          wall[tool.name].push_back(r.seconds);
          cpu[tool.name].push_back(r.cpu_seconds);
        }
      }
      const double zap = Median(wall["zapFiles"]);
      const double flr = Median(wall["floor"]);
      const double fnd = Median(wall["find"]);
      auto spread = [&](const char* name) {
        const auto& v = wall[name];
        return 100 * (*std::max_element(v.begin(), v.end()) /
                          *std::min_element(v.begin(), v.end()) -
                      1);
      };
      std::printf(
          "%-6s %8ld %4d %9.4f %9.4f %9.4f %8.3f %8.3f %6.1f%% %6.1f%% "
          "%8.3f\n",
          FsName(base).c_str(), size, reps, zap, flr, fnd, zap / flr, zap / fnd,
          spread("zapFiles"), spread("floor"),
          Median(cpu["zapFiles"]) / Median(cpu["floor"]));
      std::fflush(stdout);
      if (zap / fnd > (size >= 1000000 ? 0.90 : 1.00)) met = false;
    }
  }

  std::printf("\nPeak memory (max RSS, KiB) on %s",
              FsName(o.bases.front()).c_str());
  std::printf(o.alloccount.empty() ? "\n"
                                   : ", and zapFiles' heap allocations\n");
  std::printf("%9s %10s %10s %10s %10s\n", "files", "zapFiles", "floor", "find",
              o.alloccount.empty() ? "" : "allocs");
  std::vector<long> zap_rss;
  const std::string count_file =
      o.bases.front() + "/zapbench.allocs." + std::to_string(getpid()) + ".txt";
  const std::string rss_file =
      o.bases.front() + "/zapbench.rss." + std::to_string(getpid()) + ".txt";
  for (const long size : o.memory_sizes) {
    std::array<long, 3> rss{};
    for (std::size_t k = 0; k < kTools.size(); ++k) {
      // Through the launcher: the peak wait4 gives for a child of this
      // process would include this process's own.
      RunFresh(o, kTools[k], o.bases.front(), size, {}, {o.peakrss, rss_file});
      std::ifstream in(rss_file);
      in >> rss[k];
      unlink(rss_file.c_str());
    }
    zap_rss.push_back(rss[0]);
    std::printf("%9ld %10ld %10ld %10ld", size, rss[0], rss[1], rss[2]);
    if (!o.alloccount.empty()) {
      RunFresh(o, kTools[0], o.bases.front(), size,
               {"LD_PRELOAD=" + o.alloccount, "ZAPBENCH_ALLOCS=" + count_file});
      std::ifstream in(count_file);
      long allocs = -1;
      in >> allocs;
      unlink(count_file.c_str());
      std::printf(" %10ld", allocs);
    }
    std::printf("\n");
  }
  if (zap_rss.size() >= 2) {
    const long growth = zap_rss.back() - zap_rss.front();
    std::printf("zapFiles' growth: %ld KiB (target: at most 1024)\n", growth);
    if (growth > 1024) met = false;
  }

  std::printf("\nSystem calls per deleted file (strace -c -f, %ld files, %s)\n",
              o.strace_size, FsName(o.bases.front()).c_str());
  const std::string out =
      o.bases.front() + "/zapbench.strace." + std::to_string(getpid()) + ".txt";
  // The counted run of each tool, then zapFiles once more with every thread
  // refused (clone3 not there, clone not allowed: what a seccomp profile or
  // an old kernel does), which must give the same result on one thread.
  struct Counted {
    std::string label;
    const Tool* tool;
    std::vector<std::string> inject;
  };
  const std::vector<Counted> counted = {
      {"zapFiles", &kTools[0], {}},
      {"floor", &kTools[1], {}},
      {"find", &kTools[2], {}},
      {"zapFiles, threads refused",
       &kTools[0],
       {"-e", "inject=clone3:error=ENOSYS", "-e", "inject=clone:error=EPERM"}}};
  std::vector<std::string> zap_tables;
  for (const Counted& c : counted) {
    const std::string dir = MakeDirs(o.bases.front(), o.strace_size, 1).front();
    std::vector<std::string> args = {o.strace, "-c", "-f", "-o", out};
    for (const auto& a : c.inject) args.push_back(a);
    for (const auto& a : c.tool->args(o, dir)) args.push_back(a);
    const RunResult r = Run(args);
    CheckStop();
    const long left = RemoveDir(dir);
    std::string table;
    const auto total = StraceTotal(out, &table);
    unlink(out.c_str());
    if (r.status != 0 || left != 0 || !total) {
      std::fprintf(stderr,
                   "zapbench: strace of %s failed (status %d, %ld files "
                   "left)\n",
                   c.label.c_str(), r.status, left);
      Die("strace");
    }
    const double per_file =
        static_cast<double>(*total) / static_cast<double>(o.strace_size);
    std::printf("%-26s %9ld calls  %.3f per file\n", c.label.c_str(), *total,
                per_file);
    if (c.tool == &kTools[0]) {
      // Which path ran: threads started (clone3 or clone calls that did not
      // fail) mean the batched one.
      const long threads =
          StraceCalls(table, "clone3") + StraceCalls(table, "clone") -
          StraceErrors(table, "clone3") - StraceErrors(table, "clone");
      std::printf(
          "%-26s path: %s (%ld threads started)\n", "",
          threads > 0 ? "batched, on threads" : "one thread, file by file",
          threads);
      zap_tables.push_back(c.label + ":\n" + table);
      if (per_file > 5) met = false;
    }
  }
  for (const std::string& table : zap_tables) {
    std::printf("%s", table.c_str());
  }

  std::printf(
      "\nTargets (time <= 0.90 x find at 1,000,000 files and more, <= 1.00 "
      "x find below; memory growth <= 1 MiB, "
      "<= 5 calls per file): %s\n",
      met ? "met" : "NOT met");
  return met ? 0 : 1;
}
