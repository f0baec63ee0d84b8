// bridge_bench: times Tolvar's and Purnox's passes on generated BBS trees
// against floors that move the same bytes (minimal readers and writers built
// into this program), against the same pass on a base a hundred times
// smaller, and, when crashmail is installed, against crashmail doing the same
// job. Every run is a child process of its own, on a fresh copy of its tree,
// so that its time and its peak memory are its own. See --help.

#include <malloc.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/child_run.h"
#include "bench/crashmail_setup.h"
#include "bench/floors.h"
#include "bench/tree_copy.h"

namespace {

namespace fs = std::filesystem;

// What one run of the benchmark measures. The defaults are the workloads of
// the speed targets; --quick takes a tenth of most of them.
struct Sizes {
  long users = 3000;            // lines of quellin.usr
  long recordBytes = 2650;      // mean BBS record in message.txt
  long storedBytes = 4900;      // mean stored message N.msg
  long importBase = 1000;       // messages in the conference the import goes into
  long importCount = 1000;      // N.msg to import
  long mainBase = 100000;       // the base the export, the pack and the quiet scan work on
  long exportCount = 1000;      // its newest messages, exported
  long packKeep = 10000;        // what the pack keeps of it
  long scanConferences = 50;    // conferences of the quiet scan, each with the main base's index
  long scaleCount = 100;        // messages imported and exported in the scaling pairs
  long scaleSmall = 10000;      // the small base of the scaling pairs
  long scaleLarge = 999899;     // the large one: its new numbers end at 999 999
  long long bigBytes = 1LL << 30;
  int reps = 5;
  int scaleReps = 3;
};

Sizes quickSizes() {
  Sizes s;
  s.importBase = 100;
  s.importCount = 100;
  s.mainBase = 10000;
  s.exportCount = 100;
  s.packKeep = 1000;
  s.scanConferences = 5;
  s.scaleSmall = 1000;
  s.scaleLarge = 100000;
  s.reps = 3;
  s.scaleReps = 3;
  return s;
}

struct Options {
  bool quick = false;
  bool big = false;
  bool crashmail = true;
  bool keepTree = false;
  int reps = 0;  // 0: the sizes' own
  long recordBytes = 0;
  long storedBytes = 0;
  std::uint64_t seed = 1992;
  fs::path binDir;
  std::vector<std::string> only;
};

void showUsage() {
  std::printf(
      "Usage: bridge_bench [options]\n"
      "Times Tolvar's and Purnox's passes on generated BBS trees in a temporary folder\n"
      "and prints, for every workload, the program's median, the median of a floor that\n"
      "moves the same bytes, their ratio and the peak resident memory.\n"
      "  --quick          smaller workloads (about a tenth) and 3 paired runs\n"
      "  --big            also the pack and the quiet scan of a 1 GiB base (peak memory)\n"
      "  --no-crashmail   leave out the pairs against crashmail\n"
      "  --reps N         paired runs per workload (default 5, scaling pairs 3)\n"
      "  --only LIST      only these parts, comma separated:\n"
      "                   import,export,pack,scan,scale,crashmail,big\n"
      "  --seed N         seed of the generated trees (default 1992)\n"
      "  --record-bytes N mean size of a BBS record (default 2650)\n"
      "  --stored-bytes N mean size of a stored message N.msg (default 4900)\n"
      "  --bin DIR        where tolvar and purnox are (default: beside bridge_bench)\n"
      "  --keep-tree      leave the temporary folder in place and print its path\n");
}

bool readLong(const char* text, long& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0) return false;
  value = v;
  return true;
}

std::vector<std::string> splitList(const std::string& text, char separator = ',') {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(separator, start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      showUsage();
      std::exit(0);
    }
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--big") {
      options.big = true;
    } else if (arg == "--no-crashmail") {
      options.crashmail = false;
    } else if (arg == "--keep-tree") {
      options.keepTree = true;
    } else if (i + 1 < argc) {
      const char* value = argv[++i];
      long number = 0;
      if (arg == "--reps" && readLong(value, number)) {
        options.reps = static_cast<int>(number);
      } else if (arg == "--seed" && readLong(value, number)) {
        options.seed = static_cast<std::uint64_t>(number);
      } else if (arg == "--record-bytes" && readLong(value, number) && number >= 300) {
        options.recordBytes = number;
      } else if (arg == "--stored-bytes" && readLong(value, number) && number >= 400) {
        options.storedBytes = number;
      } else if (arg == "--bin") {
        options.binDir = value;
      } else if (arg == "--only") {
        options.only = splitList(value);
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

bool wanted(const Options& options, const std::string& part) {
  return options.only.empty() || std::find(options.only.begin(), options.only.end(), part) != options.only.end();
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& dir : splitList(path != nullptr ? path : "", ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// "1 234 567", so that sizes read at a glance.
std::string grouped(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ' ');
  return digits;
}

std::string mebibytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fileSystemOf(const fs::path& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return "an unknown file system";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlayfs";
    default: return "a file system of type " + std::to_string(static_cast<unsigned long>(info.f_type));
  }
}

std::string machineText(const fs::path& temp) {
  utsname names{};
  ::uname(&names);
  return std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + names.sysname + " " + names.release +
         ", temporary folder on " + fileSystemOf(temp);
}

// ---------------------------------------------------------------- the trees

bench::ConferenceSpec general(long records, long highest, long keep = 0) {
  bench::ConferenceSpec c;
  c.number = 1;
  c.name = "General";
  c.dir = "GENERAL";
  c.records = records;
  c.highest = highest;
  c.keep = keep;
  return c;
}

const char* const kBaseFiles[] = {"message.txt", "message.ndx", "dunletr.dat"};

// The trees share their message bases through hard links; each working copy
// gets files of its own.
bool linkBase(const fs::path& baseDir, const fs::path& confDir) {
  std::error_code ec;
  for (const char* name : kBaseFiles) {
    fs::create_hard_link(baseDir / name, confDir / name, ec);
    if (ec) {
      std::fprintf(stderr, "cannot link %s: %s\n", (confDir / name).c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

bool writeOneConferenceTree(const fs::path& dir, long users, const bench::ConferenceSpec& conference,
                            const fs::path& baseDir) {
  bench::HostSpec host;
  host.users = users;
  host.conferences = {conference};
  bench::writeHost(dir, host);
  return linkBase(baseDir, bench::conferenceDir(dir, conference));
}

std::vector<fs::path> storedMessagesOf(const fs::path& dir) {
  std::vector<std::pair<long, fs::path>> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".msg") found.emplace_back(std::atol(entry.path().filename().c_str()), entry.path());
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [number, path] : found) paths.push_back(path);
  return paths;
}

// ------------------------------------------------------------ paired runs

// "" when the run did what it should; otherwise what went wrong.
using Check = std::function<std::string(const bench::WorkTree&, const std::vector<bench::TreeChange>&)>;

struct Side {
  std::string label;
  bench::WorkTree* tree = nullptr;
  std::vector<std::string> argv;
  Check check;
};

struct Measured {
  bench::ChildRun run;
  std::vector<bench::TreeChange> changes;
  std::string problem;
};

struct SideResult {
  std::vector<double> walls;
  long peakKiB = 0;
  long syncs = -1;  // -1: not counted
  bool syncsVary = false;
  std::string problem;
  double median() const { return medianOf(walls); }
};

Measured runSide(const bench::ChildSetup& setup, const Side& side) {
  Measured m;
  if (!bench::resetWorkTree(*side.tree)) {
    m.problem = "cannot restore " + side.tree->root.string();
    return m;
  }
  m.run = bench::runChild(setup, side.argv, side.tree->root);
  m.changes = bench::changesOf(*side.tree);
  if (!m.run.started) {
    m.problem = "could not start " + side.argv[0];
  } else if (m.run.exitStatus != 0) {
    m.problem = "exit status " + std::to_string(m.run.exitStatus) + ": " + m.run.errorText;
  } else if (side.check) {
    m.problem = side.check(*side.tree, m.changes);
  }
  return m;
}

void record(SideResult& result, const Measured& m) {
  if (!m.problem.empty() && result.problem.empty()) result.problem = m.problem;
  result.walls.push_back(m.run.wallSeconds);
  result.peakKiB = std::max(result.peakKiB, m.run.peakKiB);
  if (m.run.syncs.counted) {
    const long syncs = m.run.syncs.total();
    if (result.syncs >= 0 && result.syncs != syncs) result.syncsVary = true;
    result.syncs = std::max(result.syncs, syncs);
  }
}

std::string timesText(const std::vector<double>& walls) {
  std::string text;
  char one[32];
  for (double w : walls) {
    std::snprintf(one, sizeof one, " %.3f", w);
    text += one;
  }
  return text;
}

// Runs `a` and `b` in turn, `reps` times each, after one untimed run of
// each; the order changes every round so that neither side always comes
// first.
void runPairs(const bench::ChildSetup& setup, const Side& a, const Side& b, int reps, SideResult& ra,
              SideResult& rb, bool warmA = true) {
  if (warmA) {
    const Measured m = runSide(setup, a);
    if (!m.problem.empty()) ra.problem = m.problem;
  }
  {
    const Measured m = runSide(setup, b);
    if (!m.problem.empty()) rb.problem = m.problem;
  }
  for (int r = 0; r < reps; ++r) {
    const bool aFirst = r % 2 == 0;
    const Side& first = aFirst ? a : b;
    const Side& second = aFirst ? b : a;
    const Measured m1 = runSide(setup, first);
    const Measured m2 = runSide(setup, second);
    record(aFirst ? ra : rb, m1);
    record(aFirst ? rb : ra, m2);
  }
  std::printf("    %-9s%s\n    %-9s%s\n", a.label.c_str(), timesText(ra.walls).c_str(), b.label.c_str(),
              timesText(rb.walls).c_str());
  if (!ra.problem.empty()) std::printf("    !! %s: %s\n", a.label.c_str(), ra.problem.c_str());
  if (!rb.problem.empty()) std::printf("    !! %s: %s\n", b.label.c_str(), rb.problem.c_str());
  std::fflush(stdout);
}

// ----------------------------------------------------------------- checks

const bench::TreeChange* changeOf(const std::vector<bench::TreeChange>& changes, const std::string& path) {
  for (const bench::TreeChange& c : changes)
    if (c.path == path) return &c;
  return nullptr;
}

long countLinesFrom(const fs::path& path, long long offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  long lines = 0;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    lines += static_cast<long>(std::count(buffer, buffer + in.gcount(), '\n'));
    if (!in) break;
  }
  return lines;
}

long newFilesBelow(const std::vector<bench::TreeChange>& changes, const std::string& dir, const std::string& ext) {
  long count = 0;
  for (const bench::TreeChange& c : changes)
    if (c.before < 0 && c.after >= 0 && c.path.rfind(dir + "/", 0) == 0 && fs::path(c.path).extension() == ext) ++count;
  return count;
}

std::string expectCount(const char* what, long got, long expected) {
  if (got == expected) return {};
  return std::string(what) + ": " + std::to_string(got) + " where " + std::to_string(expected) + " were due";
}

const std::string kGeneral = "bbs/GENERAL";

Check importCheck(long count) {
  return [count](const bench::WorkTree& tree, const std::vector<bench::TreeChange>& changes) {
    const bench::TreeChange* index = changeOf(changes, kGeneral + "/message.ndx");
    long lines = 0;
    if (index != nullptr && !index->replaced) {
      lines = countLinesFrom(tree.root / index->path, index->before);
    } else if (index != nullptr) {  // written anew: count against the template's lines
      lines = countLinesFrom(tree.root / index->path, 0) - countLinesFrom(tree.files.at(index->path).templatePath, 0);
    }
    return expectCount("index lines added", lines, count);
  };
}

Check exportCheck(long count) {
  return [count](const bench::WorkTree&, const std::vector<bench::TreeChange>& changes) {
    return expectCount("N.msg written", newFilesBelow(changes, kGeneral, ".msg"), count);
  };
}

Check packCheck(long kept) {
  return [kept](const bench::WorkTree& tree, const std::vector<bench::TreeChange>&) {
    return expectCount("index lines kept", countLinesFrom(tree.root / kGeneral / "message.ndx", 0), kept);
  };
}

Check quietCheck() {
  return [](const bench::WorkTree&, const std::vector<bench::TreeChange>& changes) -> std::string {
    for (const bench::TreeChange& c : changes) {
      const std::string name = fs::path(c.path).filename().string();
      if (name == "message.txt" || name == "message.ndx" || fs::path(c.path).extension() == ".msg")
        return "the quiet scan changed " + c.path;
    }
    return {};
  };
}

Check tossCheck(long count) {
  return [count](const bench::WorkTree&, const std::vector<bench::TreeChange>& changes) {
    return expectCount("messages tossed into the area", newFilesBelow(changes, "general", ".msg"), count);
  };
}

Check scanPacketCheck(long count) {
  return [count](const bench::WorkTree& tree, const std::vector<bench::TreeChange>& changes) {
    long packed = 0;
    for (const bench::TreeChange& c : changes)
      if (c.before < 0 && c.after > 0) packed += bench::countPackedMessages(tree.root / c.path);
    return expectCount("messages packed", packed, count);
  };
}

Check exitOnly() { return {}; }

// ----------------------------------------------------------------- output

struct Row {
  std::string title;
  SideResult a, b;
  double ratioTarget = 0;  // a / b at most this; 0: none
  bool ratioBelow = false;  // the target is "below", not "at most"
  long peakTargetKiB = 0;  // a's peak under this; 0: none
  bool ran = false;
};

std::string secondsText(const SideResult& r) {
  if (r.walls.empty()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", r.median());
  return text;
}

std::string peakText(const SideResult& r) {
  if (r.walls.empty()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(r.peakKiB) / 1024.0);
  return text;
}

std::string syncText(const SideResult& r) {
  if (r.walls.empty() || r.syncs < 0) return "-";
  return std::to_string(r.syncs) + (r.syncsVary ? "+" : "");
}

void printRows(const char* heading, const char* aColumn, const char* bColumn, const std::vector<Row>& rows) {
  bool any = false;
  for (const Row& row : rows) any = any || row.ran;
  if (!any) return;
  std::printf("\n%s\n", heading);
  std::printf("  %-50s %10s %10s %8s %8s %4s %7s %7s %6s %6s\n", "workload", aColumn, bColumn, "ratio", "target",
              "met", "peak", "peak", "syncs", "syncs");
  std::printf("  %-50s %10s %10s %8s %8s %4s %7s %7s %6s %6s\n", "", "median", "median", "", "", "", aColumn, bColumn,
              aColumn, bColumn);
  for (const Row& row : rows) {
    if (!row.ran) continue;
    const double ratio = row.b.median() > 0 ? row.a.median() / row.b.median() : 0;
    char ratioText[32] = "-";
    if (!row.a.walls.empty() && !row.b.walls.empty()) std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
    std::string target = "-";
    std::string met = "";
    if (row.ratioTarget > 0) {
      char t[32];
      std::snprintf(t, sizeof t, "%s%.1fx", row.ratioBelow ? "<" : "<=", row.ratioTarget);
      target = t;
      met = (row.ratioBelow ? ratio < row.ratioTarget : ratio <= row.ratioTarget) ? "yes" : "no";
    } else if (row.peakTargetKiB > 0) {
      target = "<" + std::to_string(row.peakTargetKiB / 1024) + "MiB";
      met = row.a.peakKiB < row.peakTargetKiB ? "yes" : "no";
    }
    if (!row.a.problem.empty() || !row.b.problem.empty()) met = "ERR";
    std::printf("  %-50s %10s %10s %8s %8s %4s %7s %7s %6s %6s\n", row.title.c_str(), secondsText(row.a).c_str(),
                secondsText(row.b).c_str(), ratioText, target.c_str(), met.c_str(), peakText(row.a).c_str(),
                peakText(row.b).c_str(), syncText(row.a).c_str(), syncText(row.b).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--floor") return bench::runFloor(argc, argv);

  Options options;
  if (!parseOptions(argc, argv, options)) {
    showUsage();
    return 64;
  }
  bench::ChildSetup setup;
  if (!bench::startLauncher(setup)) {
    std::fprintf(stderr, "bridge_bench: cannot start the launcher of the runs: %s\n", std::strerror(errno));
    return 1;
  }
  Sizes sizes = options.quick ? quickSizes() : Sizes{};
  if (options.reps > 0) sizes.reps = sizes.scaleReps = options.reps;
  if (options.recordBytes > 0) sizes.recordBytes = options.recordBytes;
  if (options.storedBytes > 0) sizes.storedBytes = options.storedBytes;

  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path binDir = options.binDir.empty() ? self.parent_path() : fs::absolute(options.binDir);
  const std::string tolvar = (binDir / "tolvar").string();
  const std::string purnox = (binDir / "purnox").string();
  for (const std::string& program : {tolvar, purnox}) {
    if (::access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bridge_bench: %s not found (build it, or name its folder with --bin)\n", program.c_str());
      return 1;
    }
  }
  const std::string crashmail = options.crashmail && wanted(options, "crashmail") ? findOnPath("crashmail") : "";

  std::string pattern = (fs::temp_directory_path() / "bridge_bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "bridge_bench: cannot create a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  const fs::path root = pattern;
  const fs::path bases = root / "bases";
  const fs::path templates = root / "templates";
  const fs::path work = root / "work";
  const fs::path scratch = root / "scratch";
  for (const fs::path& dir : {bases, templates, work, scratch}) fs::create_directories(dir, ec);

  setup.scratch = scratch;
  if (fs::exists(self.parent_path() / "bridge_bench_sync.so")) setup.syncCounter = self.parent_path() / "bridge_bench_sync.so";

  const auto benchStart = std::chrono::steady_clock::now();
  std::printf("bridge_bench%s: seed %llu, %ld users, BBS records of %ld bytes and N.msg of %ld bytes on average\n",
              options.quick ? " --quick" : "", static_cast<unsigned long long>(options.seed), sizes.users,
              sizes.recordBytes, sizes.storedBytes);
  std::printf("  machine: %s\n", machineText(root).c_str());
  const std::string buildType = BRIDGE_BENCH_BUILD_TYPE;
  std::printf("  programs: %s  %s (%s build%s)\n", tolvar.c_str(), purnox.c_str(), buildType.c_str(),
              buildType == "Release" ? "" : ", not Release: scripts/bench.sh builds one");
  std::printf("  crashmail: %s\n  syncs counted: %s\n", crashmail.empty() ? "not run" : crashmail.c_str(),
              setup.syncCounter.empty() ? "no (bridge_bench_sync.so not found)" : "yes");

  // ---- the bases, each written once and linked into the trees that use it
  std::printf("\nWriting the trees in %s\n", root.c_str());
  std::fflush(stdout);
  const auto generateStart = std::chrono::steady_clock::now();
  const std::uint64_t seed = options.seed;
  const bool runImport = wanted(options, "import") || !crashmail.empty();
  const bool runExport = wanted(options, "export") || !crashmail.empty();
  const bool runMain = runExport || wanted(options, "pack") || wanted(options, "scan");
  const bool runScale = wanted(options, "scale");
  const bool runBig = options.only.empty() ? options.big : wanted(options, "big");

  auto writeBase = [&](const char* name, long records, std::uint64_t baseSeed) {
    const bench::BaseFigures f = bench::writeBase(bases / name, general(records, records), sizes.users,
                                                  sizes.recordBytes, baseSeed);
    std::printf("  base %-8s %9s messages, message.txt %10s, message.ndx %9s\n", name, grouped(f.records).c_str(),
                mebibytes(f.textBytes).c_str(), mebibytes(f.indexBytes).c_str());
    std::fflush(stdout);
    return f;
  };
  if (runImport) writeBase("import", sizes.importBase, seed + 1);
  if (runMain) writeBase("main", sizes.mainBase, seed + 2);
  if (runScale) {
    writeBase("small", sizes.scaleSmall, seed + 3);
    writeBase("large", sizes.scaleLarge, seed + 4);
  }
  bench::BaseFigures big;
  if (runBig) {
    big = bench::writeBaseOfSize(bases / "big", general(0, 0), sizes.users, sizes.recordBytes, sizes.bigBytes, seed + 5);
    std::printf("  base %-8s %9s messages, message.txt %10s, message.ndx %9s\n", "big", grouped(big.records).c_str(),
                mebibytes(big.textBytes).c_str(), mebibytes(big.indexBytes).c_str());
  }

  // ---- the templates: one tree per workload
  long long storedTotal = 0;
  if (runImport) {
    writeOneConferenceTree(templates / "import", sizes.users, general(sizes.importBase, sizes.importBase), bases / "import");
    storedTotal = bench::writeStoredMessages(templates / "import" / kGeneral, sizes.importBase + 1, sizes.importCount,
                                             sizes.users, sizes.storedBytes, seed + 11);
    std::printf("  import: %s N.msg, %s in all (mean %s bytes)\n", grouped(sizes.importCount).c_str(),
                mebibytes(storedTotal).c_str(), grouped(storedTotal / std::max(1L, sizes.importCount)).c_str());
  }
  if (runMain) {
    writeOneConferenceTree(templates / "export", sizes.users, general(sizes.mainBase, sizes.mainBase - sizes.exportCount),
                           bases / "main");
    writeOneConferenceTree(templates / "pack", sizes.users, general(sizes.mainBase, sizes.mainBase, sizes.packKeep),
                           bases / "main");
    bench::HostSpec host;
    host.users = sizes.users;
    for (long i = 1; i <= sizes.scanConferences; ++i) {
      bench::ConferenceSpec c = general(sizes.mainBase, sizes.mainBase);
      c.number = static_cast<int>(i);
      const std::string digits = std::to_string(100 + i).substr(1);
      c.name = "Conf" + digits;
      c.dir = "CONF" + digits;
      host.conferences.push_back(c);
    }
    bench::writeHost(templates / "scan", host);
    for (const bench::ConferenceSpec& c : host.conferences) {
      const fs::path dir = bench::conferenceDir(templates / "scan", c);
      fs::create_hard_link(bases / "main" / "message.txt", dir / "message.txt", ec);
      fs::create_hard_link(bases / "main" / "dunletr.dat", dir / "dunletr.dat", ec);
      fs::copy_file(bases / "main" / "message.ndx", dir / "message.ndx", ec);  // an index of its own
    }
  }
  if (runScale) {
    for (const auto& [name, base] : {std::pair<const char*, long>{"small", sizes.scaleSmall}, {"large", sizes.scaleLarge}}) {
      const std::string importName = std::string("scale-import-") + name;
      writeOneConferenceTree(templates / importName, sizes.users, general(base, base), bases / name);
      bench::writeStoredMessages(templates / importName / kGeneral, base + 1, sizes.scaleCount, sizes.users,
                                 sizes.storedBytes, seed + 12);
      writeOneConferenceTree(templates / (std::string("scale-export-") + name), sizes.users,
                             general(base, base - sizes.scaleCount), bases / name);
    }
  }
  const long bigKeep = std::max(1L, big.records / 10);
  if (runBig) {
    writeOneConferenceTree(templates / "big-pack", sizes.users, general(big.records, big.records, bigKeep), bases / "big");
    writeOneConferenceTree(templates / "big-scan", sizes.users, general(big.records, big.records), bases / "big");
  }
  bench::syncFileSystem(root);
  ::malloc_trim(0);
  std::printf("  written in %.1f s\n", secondsSince(generateStart));
  if (::access("/bin/true", X_OK) == 0) {
    const bench::ChildRun idle = bench::runChild(setup, {"/bin/true"}, root);
    std::printf("  a child that does nothing (/bin/true) peaks at %.1f MiB\n", static_cast<double>(idle.peakKiB) / 1024.0);
  }

  auto makeTree = [&](const std::string& name, bench::WorkTree& tree) {
    const auto start = std::chrono::steady_clock::now();
    if (!bench::makeWorkTree(templates / name, work / name, tree)) {
      std::fprintf(stderr, "bridge_bench: cannot copy the tree %s\n", name.c_str());
      std::exit(1);
    }
    return secondsSince(start);
  };
  auto floorArgv = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {self.string(), "--floor"});
    return args;
  };
  auto syncsOf = [](const Measured& m) { return m.run.syncs.counted ? m.run.syncs.total() : 0L; };
  auto startPart = [](const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
  };
  auto warm = [&](const Side& side, SideResult& result) {
    const Measured m = runSide(setup, side);
    if (!m.problem.empty()) result.problem = m.problem;
    return m;
  };

  std::vector<Row> mainRows, scaleRows, crashRows, bigRows;
  bench::WorkTree importTree, exportTree;

  // ---- import
  if (wanted(options, "import")) {
    Row row;
    row.title = "import " + grouped(sizes.importCount) + " N.msg into a conference of " + grouped(sizes.importBase);
    row.ratioTarget = 1.5;
    startPart(row.title);
    makeTree("import", importTree);
    const Side program{"tolvar", &importTree, {tolvar}, importCheck(sizes.importCount)};
    const Measured m = warm(program, row.a);
    const bench::TreeChange* text = changeOf(m.changes, kGeneral + "/message.txt");
    const bench::TreeChange* index = changeOf(m.changes, kGeneral + "/message.ndx");
    const long long textBytes = text != nullptr ? text->after - text->before : 0;
    const long long indexBytes = index != nullptr ? index->after - index->before : 0;
    std::printf("    the pass appends %s to message.txt and %s to message.ndx, with %ld syncs; the floor\n"
                "    reads the same N.msg and appends as much in 1 MiB writes, with as many fsyncs\n",
                mebibytes(textBytes).c_str(), mebibytes(indexBytes).c_str(), syncsOf(m));
    const Side floor{"floor", &importTree,
                     floorArgv({"import", kGeneral, std::to_string(textBytes), std::to_string(indexBytes),
                                std::to_string(syncsOf(m))}),
                     exitOnly()};
    runPairs(setup, program, floor, sizes.reps, row.a, row.b, false);
    row.ran = true;
    mainRows.push_back(row);
  }

  // ---- export
  if (wanted(options, "export")) {
    Row row;
    row.title = "export " + grouped(sizes.exportCount) + " new of a base of " + grouped(sizes.mainBase);
    row.ratioTarget = 1.5;
    startPart(row.title);
    makeTree("export", exportTree);
    const Side program{"tolvar", &exportTree, {tolvar}, exportCheck(sizes.exportCount)};
    const Measured m = warm(program, row.a);
    const fs::path plan = scratch / "export-plan.txt";
    long long written = 0;
    {
      std::ofstream out(plan);
      for (const bench::TreeChange& c : m.changes)
        if (c.before < 0 && c.path.rfind(kGeneral + "/", 0) == 0 && fs::path(c.path).extension() == ".msg") {
          out << fs::path(c.path).filename().string() << " " << c.after << "\n";
          written += c.after;
        }
    }
    std::printf("    the pass writes %s of N.msg, with %ld syncs; the floor reads message.txt once\n"
                "    in 1 MiB reads and creates the same files, with as many fsyncs\n",
                mebibytes(written).c_str(), syncsOf(m));
    const Side floor{"floor", &exportTree, floorArgv({"export", kGeneral, plan.string(), std::to_string(syncsOf(m))}),
                     exitOnly()};
    runPairs(setup, program, floor, sizes.reps, row.a, row.b, false);
    row.ran = true;
    mainRows.push_back(row);
  }

  // ---- pack (also used for the 1 GiB base)
  auto runPack = [&](const std::string& name, long records, long keep, int reps, Row& row) {
    bench::WorkTree tree;
    makeTree(name, tree);
    // Purnox keeps the numbers from highest - keep on, so keep + 1 records.
    const Side program{"purnox", &tree, {purnox}, packCheck(keep + 1)};
    const Measured m = warm(program, row.a);
    const long long textBytes = std::max<long long>(0, fs::file_size(tree.root / kGeneral / "message.txt", ec));
    const long long indexBytes = std::max<long long>(0, fs::file_size(tree.root / kGeneral / "message.ndx", ec));
    // A pack is safe only once both new files are on the disk: the floor
    // flushes each of them at least once.
    const long floorSyncs = std::max(2L, syncsOf(m));
    std::printf("    the pack keeps %s of %s messages: %s of message.txt, %s of message.ndx, with %ld syncs;\n"
                "    the floor reads message.ndx and message.txt in 1 MiB reads, writes as much, with %ld fsyncs\n",
                grouped(keep + 1).c_str(), grouped(records).c_str(), mebibytes(textBytes).c_str(),
                mebibytes(indexBytes).c_str(), syncsOf(m), floorSyncs);
    const Side floor{"floor", &tree,
                     floorArgv({"pack", kGeneral, std::to_string(textBytes), std::to_string(indexBytes),
                                std::to_string(floorSyncs)}),
                     exitOnly()};
    runPairs(setup, program, floor, reps, row.a, row.b, false);
    row.ran = true;
  };
  if (wanted(options, "pack")) {
    Row row;
    row.title = "pack a base of " + grouped(sizes.mainBase) + " keeping " + grouped(sizes.packKeep);
    row.ratioTarget = 1.3;
    startPart(row.title);
    runPack("pack", sizes.mainBase, sizes.packKeep, sizes.reps, row);
    mainRows.push_back(row);
  }

  // ---- quiet scan
  auto runQuiet = [&](const std::string& name, long conferences, int reps, Row& row) {
    bench::WorkTree tree;
    makeTree(name, tree);
    const fs::path list = scratch / (name + "-conferences.txt");
    {
      std::ofstream out(list);
      for (const std::string& dir : tree.directories)
        if (dir.rfind("bbs/", 0) == 0) out << dir << "\n";
    }
    const Side program{"tolvar", &tree, {tolvar}, quietCheck()};
    const Measured m = warm(program, row.a);
    std::printf("    %ld conferences, nothing new, %ld syncs; the floor reads every message.ndx in 1 MiB reads\n"
                "    and writes each tolvar.dat back, with as many fsyncs\n",
                conferences, syncsOf(m));
    const Side floor{"floor", &tree, floorArgv({"scan", list.string(), std::to_string(syncsOf(m))}), exitOnly()};
    runPairs(setup, program, floor, reps, row.a, row.b, false);
    row.ran = true;
  };
  if (wanted(options, "scan")) {
    Row row;
    row.title = "quiet scan, " + grouped(sizes.scanConferences) + " conferences x " + grouped(sizes.mainBase) +
                " index lines";
    row.ratioTarget = 1.2;
    startPart(row.title);
    runQuiet("scan", sizes.scanConferences, sizes.reps, row);
    mainRows.push_back(row);
  }

  // ---- scaling pairs: the same pass on the large and on the small base
  if (runScale) {
    for (const char* pass : {"import", "export"}) {
      Row row;
      row.title = std::string(pass) + " " + grouped(sizes.scaleCount) + (std::string(pass) == "import" ? " into" : " from") +
                  " " + grouped(sizes.scaleLarge) + " vs " + grouped(sizes.scaleSmall);
      row.ratioTarget = 1.2;
      startPart(row.title);
      bench::WorkTree large, small;
      const double copySeconds = makeTree(std::string("scale-") + pass + "-large", large);
      makeTree(std::string("scale-") + pass + "-small", small);
      std::printf("    (the large tree was copied in %.1f s)\n", copySeconds);
      const auto check = std::string(pass) == "import" ? importCheck(sizes.scaleCount) : exportCheck(sizes.scaleCount);
      const Side a{"large", &large, {tolvar}, check};
      const Side b{"small", &small, {tolvar}, check};
      runPairs(setup, a, b, sizes.scaleReps, row.a, row.b);
      row.ran = true;
      scaleRows.push_back(row);
      std::error_code removeError;
      fs::remove_all(large.root, removeError);  // gigabytes
    }
  }

  // ---- crashmail pairs
  if (!crashmail.empty()) {
    {
      Row row;
      row.title = "toss " + grouped(sizes.importCount) + " messages into a *.msg area";
      row.ratioTarget = 1.0;
      row.ratioBelow = true;
      startPart(row.title + " (tolvar's import against crashmail TOSS)");
      if (importTree.root.empty()) makeTree("import", importTree);
      const fs::path setupDir = templates / "crashmail-toss";
      bench::writeCrashmailSetup(setupDir, work / "crashmail-toss");
      bench::writePacket(bench::crashmailInbound(setupDir) / "0000bbbb.pkt",
                         storedMessagesOf(templates / "import" / kGeneral), bench::kCrashmailArea);
      bench::WorkTree tossTree;
      makeTree("crashmail-toss", tossTree);
      std::printf("    one type 2+ packet of the import's %s N.msg, tossed by crashmail into its GENERAL area\n",
                  grouped(sizes.importCount).c_str());
      const Side a{"tolvar", &importTree, {tolvar}, importCheck(sizes.importCount)};
      const Side b{"crashmail", &tossTree,
                   {crashmail, "SETTINGS", bench::crashmailPrefs(tossTree.root).string(), "TOSS"},
                   tossCheck(sizes.importCount)};
      runPairs(setup, a, b, sizes.reps, row.a, row.b);
      row.ran = true;
      crashRows.push_back(row);
    }
    {
      Row row;
      row.title = "scan " + grouped(sizes.exportCount) + " N.msg into a packet";
      row.ratioTarget = 1.0;
      row.ratioBelow = true;
      startPart(row.title + " (tolvar's export against crashmail SCAN)");
      if (exportTree.root.empty()) makeTree("export", exportTree);
      const Side export_{"tolvar", &exportTree, {tolvar}, exportCheck(sizes.exportCount)};
      runSide(setup, export_);
      const fs::path setupDir = templates / "crashmail-scan";
      bench::writeCrashmailSetup(setupDir, work / "crashmail-scan");
      long copied = 0;
      for (const bench::TreeChange& c : bench::changesOf(exportTree))
        if (c.before < 0 && c.path.rfind(kGeneral + "/", 0) == 0 && fs::path(c.path).extension() == ".msg") {
          fs::copy_file(exportTree.root / c.path, bench::crashmailAreaDir(setupDir) / fs::path(c.path).filename(), ec);
          ++copied;
        }
      bench::WorkTree scanTree;
      makeTree("crashmail-scan", scanTree);
      std::printf("    the %ld N.msg of tolvar's export, scanned by crashmail from its GENERAL area\n", copied);
      const Side b{"crashmail", &scanTree,
                   {crashmail, "SETTINGS", bench::crashmailPrefs(scanTree.root).string(), "SCANAREA",
                    bench::kCrashmailArea},
                   scanPacketCheck(copied)};
      runPairs(setup, export_, b, sizes.reps, row.a, row.b);
      row.ran = true;
      crashRows.push_back(row);
    }
  }

  // ---- peak memory on a 1 GiB base
  if (runBig) {
    Row pack;
    pack.title = "pack a " + mebibytes(big.textBytes) + " base keeping " + grouped(bigKeep);
    pack.peakTargetKiB = 16 * 1024;
    startPart(pack.title);
    runPack("big-pack", big.records, bigKeep, sizes.scaleReps, pack);
    bigRows.push_back(pack);
    Row quiet;
    quiet.title = "quiet scan of a " + mebibytes(big.textBytes) + " base";
    quiet.peakTargetKiB = 16 * 1024;
    startPart(quiet.title);
    runQuiet("big-scan", 1, sizes.scaleReps, quiet);
    bigRows.push_back(quiet);
  }

  // ---- the tables
  std::printf("\n%s\n", std::string(118, '=').c_str());
  printRows("Each pass against its floor (the same bytes, moved by a minimal reader/writer)", "program", "floor",
            mainRows);
  printRows("Scaling: the same pass on a large and on a small base", "large", "small", scaleRows);
  printRows("Against crashmail doing the same job", "tolvar", "crashmail", crashRows);
  printRows("Peak memory on a 1 GiB base", "program", "floor", bigRows);
  std::printf(
      "\n  median   wall time of the pass, median of %d paired runs (%d for the scaling pairs and the 1 GiB\n"
      "           base): the two sides run in turn, each in a child process of its own, on a fresh copy of\n"
      "           its tree that is flushed to the disk before the run (page cache warm); one untimed run of\n"
      "           each side first\n"
      "  ratio    first median / second median; target and met: the goal for that ratio (or peak)\n"
      "  peak     highest peak resident memory of one run (ru_maxrss from wait4), MiB\n"
      "  syncs    fsync, fdatasync, syncfs, sync and sync_file_range calls of one run, counted by a\n"
      "           preloaded library (\"+\": not the same in every run); each floor makes as many as its program\n"
      "  ERR      a run failed or did not do its work; the lines above the tables say which\n",
      sizes.reps, sizes.scaleReps);
  std::printf("\n  whole benchmark: %.0f s\n", secondsSince(benchStart));

  bench::stopLauncher(setup);
  bool failed = false;
  for (const std::vector<Row>* rows : {&mainRows, &scaleRows, &crashRows, &bigRows})
    for (const Row& row : *rows) failed = failed || !row.a.problem.empty() || !row.b.problem.empty();
  if (options.keepTree) {
    std::printf("\nTree kept in %s\n", root.c_str());
  } else {
    fs::remove_all(root, ec);
    if (ec) std::fprintf(stderr, "bridge_bench: cannot remove %s: %s\n", root.c_str(), ec.message().c_str());
  }
  return failed ? 1 : 0;
}
