// SPDX-License-Identifier: MIT
// The bulk-deletion benchmark: times zapFiles in dangerous silent mode
// against the floor program, find -delete and find | xargs -P4 rm on fresh
// directories of empty *.tmp files, on every file system given, in rotating
// order, wall and CPU time; then measures zapFiles' peak memory at a small
// and a large directory and counts its system calls per deleted file with
// strace -c.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dirs.h"
#include "spawn.h"
#include "stracecount.h"

namespace {

// A file system to measure on: a directory of it, and the sizes there.
struct Place {
  std::string base;
  std::vector<long> sizes;  // empty: Options::sizes
};

struct Options {
  std::string zap;
  std::string floor;
  std::string find = "find";
  std::string strace = "strace";
  std::vector<Place> places = {{"/dev/shm", {}}, {"/var/tmp", {}}};
  std::vector<long> sizes = {100000, 1000000};
  int reps_small = 7;  // repetitions for sizes below 1,000,000
  int reps_large = 5;  // and for 1,000,000 and more
  std::vector<long> memory_sizes = {10000, 1000000};
  long strace_size = 100000;  // 0: no system calls counted
  std::string alloccount;     // the allocation counter to preload, if any
  std::string peakrss;        // the launcher that reports a command's peak
  std::string scratch;        // where zapFiles' statistics go
  std::string before;         // an earlier zapFiles timed in the same rounds
  int busy = 0;               // processes spinning beside the timed runs
  bool verbose = false;       // every timed run on stderr
};

struct Tool {
  std::string name;
  std::vector<std::string> (*args)(const Options&, const std::string& dir);
};

std::vector<std::string> ZapArgs(const Options& o, const std::string& dir) {
  return {o.zap, "-d", "-s", dir + "/*.tmp"};
}
std::vector<std::string> BeforeArgs(const Options& o, const std::string& dir) {
  return {o.before, "-d", "-s", dir + "/*.tmp"};
}
std::vector<std::string> FloorArgs(const Options& o, const std::string& dir) {
  return {o.floor, dir};
}
std::vector<std::string> FindArgs(const Options& o, const std::string& dir) {
  return {o.find, dir, "-maxdepth", "1", "-name", "*.tmp", "-delete"};
}
// What people run to delete many files at once: four rm processes side by
// side, nothing checked.
std::vector<std::string> XargsArgs(const Options& o, const std::string& dir) {
  return {"sh",
          "-c",
          "\"$1\" \"$2\" -maxdepth 1 -name '*.tmp' -print0 | "
          "xargs -0 -P4 rm -f",
          "sh",
          o.find,
          dir};
}

const std::array<Tool, 4> kTools = {{{"zapFiles", ZapArgs},
                                     {"floor", FloorArgs},
                                     {"find", FindArgs},
                                     {"xargs", XargsArgs}}};
const Tool& kZap = kTools[0];
const Tool kBefore = {"before", BeforeArgs};

// The machine's load average over the last minute.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string load;
  in >> load;
  return load;
}

// Processes that spin until killed, `count` of them; their ids.
std::vector<pid_t> Spin(int count) {
  std::vector<pid_t> spinning;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long n = 0;
      for (;;) n = n + 1;
    }
    if (pid > 0) spinning.push_back(pid);
  }
  return spinning;
}

void StopSpinning(const std::vector<pid_t>& spinning) {
  for (const pid_t pid : spinning) kill(pid, SIGKILL);
  for (const pid_t pid : spinning) waitpid(pid, nullptr, 0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The thread count zapFiles says its bulk step settled at (ZAP_BULK_STATS),
// or -1.
int SettledThreads(const std::string& errors) {
  std::ifstream in(errors);
  int threads = -1;
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("settled at ");
    if (at != std::string::npos) {
      threads = std::atoi(line.c_str() + at + 11);
    }
  }
  return threads;
}

// Runs `tool` on `dir`, which holds `count` files, then removes the
// directory; checks that the tool emptied it. `prefix` goes before the tool's
// own command line (a launcher), `extra_env` into its environment;
// `threads` gets what zapFiles said of its threads.
RunResult RunIn(const Options& o, const Tool& tool, const std::string& dir,
                long count, const std::vector<std::string>& extra_env = {},
                std::vector<std::string> prefix = {}, int* threads = nullptr) {
  for (auto& a : tool.args(o, dir)) prefix.push_back(std::move(a));
  std::vector<std::string> env = extra_env;
  const std::string errors = threads != nullptr ? o.scratch : "";
  if (threads != nullptr) env.emplace_back("ZAP_BULK_STATS=1");
  const RunResult r = Run(prefix, env, errors);
  CheckStop();
  if (threads != nullptr) {
    *threads = SettledThreads(errors);
    unlink(errors.c_str());
  }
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

// The thread counts seen, "2" or "1-3"; "-" when zapFiles said none.
std::string Range(const std::vector<int>& threads) {
  if (threads.empty()) return "-";
  const auto [low, high] = std::minmax_element(threads.begin(), threads.end());
  if (*low < 0) return "-";
  if (*low == *high) return std::to_string(*low);
  return std::to_string(*low) + "-" + std::to_string(*high);
}

// The targets of one file system and size: zapFiles' time against xargs'
// on tmpfs and ext4, against find's elsewhere and on small directories
// (process start to end), and its processor time against find's.
struct TimeTarget {
  const char* against;
  double factor;
  const char* missed;
  double cpu = 2;  // at most this many times find's processor time
  const char* cpu_missed = " cpu>2find";
};

TimeTarget TimeTargetOf(const std::string& fs, long size) {
  if (size < 10000) return {"find", 1.1, " time>1.1find"};
  if (fs == "tmpfs" || fs.starts_with("ext")) {
    return {"xargs", 0.95, " time>0.95xargs", 1.8, " cpu>1.8find"};
  }
  if (fs == "xfs" || fs == "btrfs") {
    return {"find", 1, " time>find", 1.4, " cpu>1.4find"};
  }
  return {"find", 1, " time>find"};
}

// zapFiles' time over the other tool's, round by round (the tools of a
// round run one right after the other, so a slow spell of the machine
// weighs on them alike), sorted.
std::vector<double> RoundRatios(const std::vector<double>& zap,
                                const std::vector<double>& other) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < zap.size() && i < other.size(); ++i) {
    ratios.push_back(zap[i] / other[i]);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

// What was missed of the targets, or "": the time target on the medians,
// CPU within its bound. A time missed while some round met it is marked
// as within the rounds' spread: the runs do not tell it from the machine's
// other work.
std::string Missed(const TimeTarget& target, double zap, double other,
                   const std::vector<double>& ratios, double zap_cpu,
                   double find_cpu) {
  std::string missed;
  if (zap > target.factor * other) {
    missed += target.missed;
    if (!ratios.empty() && ratios.front() <= target.factor) {
      missed += " (in spread)";
    }
  }
  if (zap_cpu > target.cpu * find_cpu) missed += target.cpu_missed;
  return missed;
}

// Times every tool on every file system and size; false when a target was
// missed.
bool TimeAll(const Options& o) {
  bool met = true;
  std::printf(
      "Time: medians of fresh runs in rotating order. Wall seconds, the\n"
      "ratios to find -delete and zapFiles/xargs, CPU seconds (user +\n"
      "system, all threads and children), the spread of zapFiles' runs\n"
      "(max/min - 1), the threads zapFiles' bulk step settled at, and\n"
      "zapFiles' time over the tool its target names, round by round: the\n"
      "median and the least and greatest of the rounds\n");
  std::printf(
      "%-14s %8s %4s | %8s %8s %8s %8s | %7s %7s %7s | %7s %7s %7s %7s | "
      "%5s %5s | %-24s | %s\n",
      "fs", "files", "reps", "zapFiles", "floor", "find", "xargs", "zap/fnd",
      "xar/fnd", "zap/xar", "cpu zap", "cpu fnd", "cpu xar", "z/f cpu", "spr",
      "thr", "rounds", "targets");
  for (const Place& place : o.places) {
    const std::string fs = FsName(place.base);
    for (const long size : place.sizes.empty() ? o.sizes : place.sizes) {
      const int reps = size >= 1000000 ? o.reps_large : o.reps_small;
      std::map<std::string, std::vector<double>> wall;
      std::map<std::string, std::vector<double>> cpu;
      std::vector<int> threads;
      // An untimed run first: the first run after a change of size or file
      // system came out slowest, whichever tool it was (kernel caches
      // growing to the new size, most likely).
      RunFresh(o, kTools[1], place.base, size);
      std::vector<const Tool*> tools;
      for (const Tool& tool : kTools) tools.push_back(&tool);
      if (!o.before.empty()) tools.push_back(&kBefore);
      const auto n = static_cast<int>(tools.size());
      const std::string load_start = Load();
      const std::vector<pid_t> spinning = Spin(o.busy);
      for (int rep = 0; rep < reps; ++rep) {
        // A round: each tool once, on directories made together for it
        // when they fit, else each just before its run.
        const bool together = Fits(place.base, size, n);
        std::vector<std::string> dirs;
        if (together) dirs = MakeDirs(place.base, size, n);
        for (int k = 0; k < n; ++k) {
          const Tool& tool = *tools[(rep + k) % n];
          const std::string dir =
              together ? dirs[k] : MakeDirs(place.base, size, 1).front();
          int settled = -1;
          const bool zap = &tool == &kZap || &tool == &kBefore;
          const RunResult r =
              RunIn(o, tool, dir, size, {}, {}, zap ? &settled : nullptr);
          if (&tool == &kZap) threads.push_back(settled);
          if (o.verbose) {
            std::fprintf(
                stderr, "%s %ld %-8s %8.4f s  cpu %8.4f s%s\n", fs.c_str(),
                size, tool.name.c_str(), r.seconds, r.cpu_seconds,
                zap ? ("  threads " + std::to_string(settled)).c_str() : "");
          }
          wall[tool.name].push_back(r.seconds);
          cpu[tool.name].push_back(r.cpu_seconds);
        }
      }
      StopSpinning(spinning);
      const std::string load_end = Load();
      const double zap = Median(wall["zapFiles"]);
      const double fnd = Median(wall["find"]);
      const double xar = Median(wall["xargs"]);
      const double zap_cpu = Median(cpu["zapFiles"]);
      const double find_cpu = Median(cpu["find"]);
      const auto& z = wall["zapFiles"];
      const double spread = 100 * (*std::max_element(z.begin(), z.end()) /
                                       *std::min_element(z.begin(), z.end()) -
                                   1);
      const TimeTarget target = TimeTargetOf(fs, size);
      const std::vector<double> ratios = RoundRatios(z, wall[target.against]);
      const std::string missed = Missed(
          target, zap, Median(wall[target.against]), ratios, zap_cpu, find_cpu);
      if (!missed.empty()) met = false;
      char rounds[64] = "-";
      if (!ratios.empty()) {
        std::snprintf(rounds, sizeof rounds, "/%-5s %5.3f %5.3f-%5.3f",
                      target.against, Median(ratios), ratios.front(),
                      ratios.back());
      }
      std::printf(
          "%-14s %8ld %4d | %8.4f %8.4f %8.4f %8.4f | %7.3f %7.3f %7.3f | "
          "%7.3f %7.3f %7.3f %7.2f | %4.0f%% %5s | %-24s | %s\n",
          fs.c_str(), size, reps, zap, Median(wall["floor"]), fnd, xar,
          zap / fnd, xar / fnd, zap / xar, zap_cpu, find_cpu,
          Median(cpu["xargs"]), zap_cpu / find_cpu, spread,
          Range(threads).c_str(), rounds,
          missed.empty() ? "met" : missed.c_str());
      if (!o.before.empty()) {
        const double was = Median(wall["before"]);
        const std::vector<double> against = RoundRatios(z, wall["before"]);
        std::printf(
            "%-14s %8s %4s | %8.4f  before: zap/fnd %5.3f zap/xar %5.3f cpu "
            "%7.3f z/f cpu %5.2f | now/before %5.3f %5.3f-%5.3f\n",
            "", "", "", was, was / fnd, was / xar, Median(cpu["before"]),
            Median(cpu["before"]) / find_cpu, Median(against), against.front(),
            against.back());
      }
      std::printf("%-14s %8s %4s | load %s to %s%s\n", "", "", "",
                  load_start.c_str(), load_end.c_str(),
                  o.busy > 0 ? (", " + std::to_string(o.busy) +
                                " processes spinning beside")
                                   .c_str()
                             : "");
      std::fflush(stdout);
    }
  }
  return met;
}

// Peak memory of zapFiles, the floor and find at each of the memory sizes;
// false when zapFiles' grows by more than 1 MiB.
bool MeasureMemory(const Options& o) {
  const std::string& base = o.places.front().base;
  std::printf("\nPeak memory (max RSS, KiB) on %s", FsName(base).c_str());
  std::printf(o.alloccount.empty() ? "\n"
                                   : ", and zapFiles' heap allocations\n");
  std::printf("%9s %10s %10s %10s %10s\n", "files", "zapFiles", "floor", "find",
              o.alloccount.empty() ? "" : "allocs");
  std::vector<long> zap_rss;
  const std::string count_file =
      base + "/zapbench.allocs." + std::to_string(getpid()) + ".txt";
  const std::string rss_file =
      base + "/zapbench.rss." + std::to_string(getpid()) + ".txt";
  for (const long size : o.memory_sizes) {
    std::array<long, 3> rss{};
    for (std::size_t k = 0; k < rss.size(); ++k) {
      // Through the launcher: the peak wait4 gives for a child of this
      // process would include this process's own.
      RunFresh(o, kTools[k], base, size, {}, {o.peakrss, rss_file});
      std::ifstream in(rss_file);
      in >> rss[k];
      unlink(rss_file.c_str());
    }
    zap_rss.push_back(rss[0]);
    std::printf("%9ld %10ld %10ld %10ld", size, rss[0], rss[1], rss[2]);
    if (!o.alloccount.empty()) {
      RunFresh(o, kZap, base, size,
               {"LD_PRELOAD=" + o.alloccount, "ZAPBENCH_ALLOCS=" + count_file});
      std::ifstream in(count_file);
      long allocs = -1;
      in >> allocs;
      unlink(count_file.c_str());
      std::printf(" %10ld", allocs);
    }
    std::printf("\n");
  }
  if (zap_rss.size() < 2) return true;
  const long growth = zap_rss.back() - zap_rss.front();
  std::printf("zapFiles' growth: %ld KiB (target: at most 1024)\n", growth);
  return growth <= 1024;
}

// System calls per deleted file of each tool, and of zapFiles with every
// thread refused; false when zapFiles makes more than five per file.
bool CountCalls(const Options& o) {
  const std::string& base = o.places.front().base;
  std::printf("\nSystem calls per deleted file (strace -c -f, %ld files, %s)\n",
              o.strace_size, FsName(base).c_str());
  const std::string out =
      base + "/zapbench.strace." + std::to_string(getpid()) + ".txt";
  // The counted run of each tool, then zapFiles once more with every thread
  // refused (clone3 not there, clone not allowed: what a seccomp profile or
  // an old kernel does), which must give the same result on one thread.
  struct Counted {
    std::string label;
    const Tool* tool;
    std::vector<std::string> inject;
  };
  const std::vector<Counted> counted = {
      {"zapFiles", &kZap, {}},
      {"floor", &kTools[1], {}},
      {"find", &kTools[2], {}},
      {"zapFiles, threads refused",
       &kZap,
       {"-e", "inject=clone3:error=ENOSYS", "-e", "inject=clone:error=EPERM"}}};
  bool met = true;
  std::vector<std::string> zap_tables;
  for (const Counted& c : counted) {
    const std::string dir = MakeDirs(base, o.strace_size, 1).front();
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
    if (c.tool == &kZap) {
      // Threads started: clone3 or clone calls that did not fail.
      const long threads =
          StraceCalls(table, "clone3") + StraceCalls(table, "clone") -
          StraceErrors(table, "clone3") - StraceErrors(table, "clone");
      std::printf("%-26s %ld threads started\n", "", threads);
      zap_tables.push_back(c.label + ":\n" + table);
      if (per_file > 5) met = false;
    }
  }
  for (const std::string& table : zap_tables) {
    std::printf("%s", table.c_str());
  }
  return met;
}

void Usage() {
  std::fputs(
      "usage: zapbench --zap PATH --floor PATH --peakrss PATH [--find PATH]\n"
      "  [--strace PATH] [--fs DIR[:N+N...][,DIR...]] [--sizes N[,N...]]\n"
      "  [--reps-small N] [--reps-large N] [--memory N,N|none]\n"
      "  [--strace-size N] [--alloccount PATH-TO-liballoccount.so]\n"
      "  [--before PATH] [--busy N] [--verbose]\n",
      stderr);
  std::exit(2);
}

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string item; std::getline(in, item, by);) out.push_back(item);
  return out;
}

std::vector<long> Numbers(const std::string& s, char by) {
  std::vector<long> out;
  if (s == "none") return out;
  for (const auto& item : Split(s, by)) out.push_back(std::stol(item));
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
      o.places.clear();
      for (const auto& item : Split(v, ',')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) {
          o.places.push_back({item, {}});
        } else {
          o.places.push_back(
              {item.substr(0, colon), Numbers(item.substr(colon + 1), '+')});
        }
      }
      if (o.places.empty()) Usage();
    } else if (a == "--sizes") {
      o.sizes = Numbers(v, ',');
    } else if (a == "--reps-small") {
      o.reps_small = std::stoi(v);
    } else if (a == "--reps-large") {
      o.reps_large = std::stoi(v);
    } else if (a == "--memory") {
      o.memory_sizes = Numbers(v, ',');
    } else if (a == "--strace-size") {
      o.strace_size = std::stol(v);
    } else if (a == "--peakrss") {
      o.peakrss = v;
    } else if (a == "--alloccount") {
      o.alloccount = v;
    } else if (a == "--before") {
      o.before = v;
    } else if (a == "--busy") {
      o.busy = std::stoi(v);
    } else {
      Usage();
    }
  }
  if (o.zap.empty() || o.floor.empty() || o.peakrss.empty()) {
    Usage();
  }
  o.scratch = o.places.front().base + "/zapbench.stats." +
              std::to_string(getpid()) + ".txt";
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  CatchStops();
  const auto start = std::chrono::steady_clock::now();

  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                        ? CPU_COUNT(&usable)
                        : 0;
  std::printf("Cores usable: %d (zapFiles uses no more threads)\n\n", cores);
  bool met = TimeAll(o);
  if (!o.memory_sizes.empty()) met = MeasureMemory(o) && met;
  if (o.strace_size > 0) met = CountCalls(o) && met;

  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count() /
      60;
  std::printf(
      "\nTargets (tmpfs and ext4: time <= 0.95 x xargs -P4 rm, CPU <= 1.8 x "
      "find's; xfs and btrfs: time <= find -delete, CPU <= 1.4 x; under "
      "10,000 files: time <= 1.1 x find; elsewhere <= find, CPU <= 2 x; "
      "memory growth <= 1 MiB; <= 5 calls per file): %s (%.1f minutes)\n",
      met ? "met" : "NOT met", minutes);
  return met ? 0 : 1;
}
