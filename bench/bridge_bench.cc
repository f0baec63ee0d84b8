// bridge_bench: times Tolvar's and Purnox's real runs on a large generated
// BBS tree and shows how much memory each run took at its peak. Each run
// goes in a child process of its own, so that its peak is its own.
//
//   bridge_bench [--scale F] [--users N] [--userlist N] [--existing N]
//                [--imports N] [--exports N] [--netmail N]
//                [--netmail-existing N] [--keep-tree]

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/bench_tree.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "purnox/purnox_run.h"
#include "tolvar/mail_bridge.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  bench::TreeSizes sizes;
  double scale = 1.0;
  bool keepTree = false;
};

void showUsage() {
  std::printf(
      "Usage: bridge_bench [options]\n"
      "Generates a large BBS tree in a temporary folder, runs Tolvar (twice) and\n"
      "Purnox on it and shows the wall time and peak memory of every run.\n"
      "  --scale F             multiplies every size below (default 1)\n"
      "  --users N             users in quellin.usr (3000)\n"
      "  --userlist N          lines of Fidouser.lst (50000)\n"
      "  --existing N          old BBS messages of General (20000)\n"
      "  --imports N           new N.msg files to import into General (5000)\n"
      "  --exports N           new BBS messages to export from General (4000)\n"
      "  --netmail N           new netmail messages to export, most looked up (1000)\n"
      "  --netmail-existing N  old BBS messages of Netmail (2000)\n"
      "  --keep-tree           leave the folder in place and show its path\n");
}

bool readCount(const char* text, long& value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0) return false;
  value = v;
  return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      showUsage();
      std::exit(0);
    }
    if (arg == "--keep-tree") {
      options.keepTree = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    bench::TreeSizes& s = options.sizes;
    bool ok = true;
    if (arg == "--scale") {
      char* end = nullptr;
      options.scale = std::strtod(value, &end);
      ok = end != value && *end == '\0' && options.scale > 0;
    } else if (arg == "--users") {
      ok = readCount(value, s.users);
    } else if (arg == "--userlist") {
      ok = readCount(value, s.userListLines);
    } else if (arg == "--existing") {
      ok = readCount(value, s.existing);
    } else if (arg == "--imports") {
      ok = readCount(value, s.imports);
    } else if (arg == "--exports") {
      ok = readCount(value, s.echoExports);
    } else if (arg == "--netmail") {
      ok = readCount(value, s.netmailExports);
    } else if (arg == "--netmail-existing") {
      ok = readCount(value, s.netmailExisting);
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  auto scaled = [&options](long& n) { n = static_cast<long>(static_cast<double>(n) * options.scale + 0.5); };
  bench::TreeSizes& s = options.sizes;
  for (long* n : {&s.users, &s.userListLines, &s.existing, &s.imports, &s.echoExports,
                  &s.netmailExisting, &s.netmailExports})
    scaled(*n);
  return true;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double mebibytes(long kibibytes) { return static_cast<double>(kibibytes) / 1024.0; }

struct RunFigures {
  double wall = 0;
  double user = 0;
  double system = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `program` in a child process with `root` as its current directory.
RunFigures runInChild(const fs::path& root, const std::function<void()>& program) {
  RunFigures figures;
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return figures;
  if (child == 0) {
    if (::chdir(root.c_str()) != 0) ::_exit(2);
    program();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return figures;
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.user = seconds(usage.ru_utime);
  figures.system = seconds(usage.ru_stime);
  figures.peakKiB = usage.ru_maxrss;  // KiB on Linux
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

void showRun(const char* name, const RunFigures& f) {
  std::printf("  %-22s %8.2f %8.2f %8.2f %10.1f%s\n", name, f.wall, f.user, f.system,
              mebibytes(f.peakKiB), f.ok ? "" : "   (run failed)");
}

long countFiles(const fs::path& dir, std::string_view extension) {
  long count = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == extension) ++count;
  return count;
}

long countLines(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return 0;
  long lines = 0;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (std::size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  std::fclose(f);
  return lines;
}

// What the tree holds now, so that a run that did nothing shows.
void showTree(const fs::path& root, const char* when) {
  const fs::path bbs = root / "bbs";
  std::printf("  %-22s General %6ld *.msg %7ld index lines | Netmail %6ld *.msg %7ld index lines\n", when,
              countFiles(bbs / "GENERAL", ".msg"), countLines(bbs / "GENERAL" / "message.ndx"),
              countFiles(bbs / "NETMAIL", ".msg"), countLines(bbs / "NETMAIL" / "message.ndx"));
}

// The benchmark's own resident size now, which a child starts from.
long selfResidentKiB() {
  long pages = 0;
  long resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    showUsage();
    return 2;
  }
  const bench::TreeSizes& s = options.sizes;

  std::string pattern = (fs::temp_directory_path() / "bridge_bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  const fs::path root = pattern;

  std::printf("Tree: %ld users, Fidouser.lst %ld lines\n", s.users, s.userListLines);
  std::printf("  General: %ld old BBS messages, %ld N.msg to import, %ld BBS messages to export, keep %ld\n",
              s.existing, s.imports, s.echoExports, bench::generalKeep(s));
  std::printf("  Netmail: %ld old BBS messages, %ld netmail messages to export, keep %ld\n",
              s.netmailExisting, s.netmailExports, bench::netmailKeep(s));

  const auto generateStart = std::chrono::steady_clock::now();
  const bench::TreeFigures tree = bench::writeTree(root, s);
  const double generateSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - generateStart).count();
  ::malloc_trim(0);
  std::printf("  written in %.2f s: message.txt %.1f MiB, N.msg %.1f MiB, Fidouser.lst %.1f MiB\n\n",
              generateSeconds, static_cast<double>(tree.messageTextBytes) / 1048576.0,
              static_cast<double>(tree.storedBytes) / 1048576.0,
              static_cast<double>(tree.userListBytes) / 1048576.0);

  const platform::DateTime at{1992, 6, 1, 21, 5, 0};
  auto tolvar = [&at] {
    console::Screen screen(nullptr);
    platform::FixedClock clock(at);
    runMailBridge(screen, clock);
  };
  auto purnox = [&at] {
    console::Screen screen(nullptr);
    platform::FixedClock clock(at);
    runPurnox(screen, clock);
  };

  std::printf("  %-22s %8s %8s %8s %10s\n", "run", "wall s", "user s", "sys s", "peak MiB");
  const long baseKiB = selfResidentKiB();
  const RunFigures first = runInChild(root, tolvar);
  showRun("tolvar (moves mail)", first);
  const RunFigures second = runInChild(root, tolvar);
  showRun("tolvar (nothing new)", second);
  showTree(root, "after tolvar:");
  const RunFigures pack = runInChild(root, purnox);
  showRun("purnox", pack);
  showTree(root, "after purnox:");
  std::printf("\n  Peak is each child's ru_maxrss; a child starts from the benchmark's own %.1f MiB.\n",
              mebibytes(baseKiB));

  if (options.keepTree) {
    std::printf("\nTree kept in %s\n", root.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(root, ec);
    if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", root.c_str(), ec.message().c_str());
  }
  return first.ok && second.ok && pack.ok ? 0 : 1;
}
