// bridge_bench: times Tolvar's and Purnox's passes on generated BBS trees
// against floors that move the same bytes (minimal readers and writers built
// into this program), against the same pass on a base a hundred times
// smaller, and, when crashmail is installed, against crashmail doing the same
// job. Every run is a child process of its own, on a fresh copy of its tree,
// so that its time and its peak memory are its own. See --help.

#include <malloc.h>
#include <sys/stat.h>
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
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/child_run.h"
#include "bench/crashmail_setup.h"
#include "bench/floors.h"
#include "bench/tree_copy.h"
#include "common/base_journal.h"
#include "common/pack_switch.h"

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
  long scaleCount = 100;        // messages imported and exported in the scaling pair
  long scaleSmall = 3000;       // the small base of the scaling pair
  long scaleLarge = 300000;     // the large one
  long memoryCount = 20500;     // N.msg of the large import whose memory is measured (about 100 MB)
  long memorySmallCount = 100;  // and of the small one it is measured against
  // Size of message.txt at which writeBaseOfSize stops for the big base. quickSizes leaves it
  // alone, so --quick does not shorten that part's base.
  long long bigBytes = 1LL << 30;
  int reps = 5;
  int scaleReps = 3;
};

// Leaves users, record and message sizes, scaleCount, memorySmallCount and bigBytes at their
// defaults. scaleCount must stay below scaleSmall and exportCount below mainBase, since
// writeTemplates subtracts the one from the other to get the highest number already handled: 300 -
// 100 = 200 for the small base.
Sizes quickSizes() {
  Sizes s;
  s.importBase = 100;
  s.importCount = 100;
  s.mainBase = 10000;
  s.exportCount = 100;
  s.packKeep = 1000;
  s.scanConferences = 5;
  s.scaleSmall = 300;
  s.scaleLarge = 30000;
  s.memoryCount = 2050;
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
  // Parts named with --only; empty means no restriction, except that the big part then needs
  // --big.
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
      "                   import,export,pack,scan,scale,memory,crashmail,big\n"
      "  --seed N         seed of the generated trees (default 1992)\n"
      "  --record-bytes N mean size of a BBS record (default 2650)\n"
      "  --stored-bytes N mean size of a stored message N.msg (default 4900)\n"
      "  --bin DIR        where tolvar and purnox are (default: beside bridge_bench)\n"
      "  --keep-tree      leave the temporary folder in place and print its path\n");
}

// Takes the text only if strtol used it up to its end and the number is above 0, so 12x, an empty
// text, 0 and -3 are refused. On failure value keeps what it had.
bool readLong(const char* text, long& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0) return false;
  value = v;
  return true;
}

// Drops empty items, so a,,b gives a and b. The loop runs while start is at most the length: after
// a trailing separator start equals it, the last item is empty and the missing separator ends the
// loop.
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

// Returns false for anything it does not know or cannot read, and main then shows the usage.
// --help prints it and ends the process from here.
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
      // Every option from here on takes the next argument as its value. The tests on the number
      // sit in the conditions, so a bad value runs through to the last branch just as an unknown
      // name does. --record-bytes starts at 300 and --stored-bytes at 400 because the generators
      // first take off about 230 and 330 bytes of fixed lines.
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

// Tries the folders of PATH in order and returns the first match the user may execute, or an empty
// string. main takes the empty string to mean that no pair against crashmail is run. Empty PATH
// entries are skipped by splitList.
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
  // Works from the right, so an inserted space does not move the places still to come: 1234567
  // first becomes 1234 567, then 1 234 567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ' ');
  return digits;
}

std::string mebibytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// KiB below a mebibyte, MiB above.
std::string sizeText(long long bytes) {
  if (bytes >= 1048576) return mebibytes(bytes);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// Sorts a copy, since the callers keep their times in the order of the runs for timesText. With an
// even count it is the mean of the middle two: 1, 2, 4 and 9 give 3. No values give 0, which
// printRows takes as no usable divisor.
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
  // f_type is a signed word; as unsigned long it compares with constants such as 0x9123683E, which
  // lies above the signed 32-bit range. An unlisted type is printed as its number.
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
  // highest goes into tolvar.dat and records is the length of the base, so records above highest
  // are the messages still to be exported; equal values mean nothing is new.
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
  // A hard link needs both names on one file system, which holds as bases and templates lie under
  // the same temporary folder. The links also share the base's time of change, which knownIndexOf
  // reads through them. The loop stops at the first failure and leaves the links made before it.
  for (const char* name : kBaseFiles) {
    fs::create_hard_link(baseDir / name, confDir / name, ec);
    if (ec) {
      std::fprintf(stderr, "cannot link %s: %s\n", (confDir / name).c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

// What a last run that read the conference's message.ndx knew of it: its
// lines, its highest number, its time of change, the bytes at its ends and
// its word sum. With `highest` set, the last run read the index as it stood
// before the host appended the messages above it.
KnownIndex knownIndexOf(const fs::path& indexPath, long highest = -1) {
  KnownIndex known;
  std::ifstream in(indexPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct stat st {};
  if (::stat(indexPath.c_str(), &st) != 0) return known;
  long lines = 0;
  long highestNumber = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The number fills the first six columns, right-aligned; atol skips the spaces.
    const long number = std::atol(bytes.substr(at, 6).c_str());
    if (highest >= 0 && number > highest) break;
    const std::size_t cr = bytes.find('\r', at);
    highestNumber = std::max(highestNumber, number);
    ++lines;
    // Steps over CR and LF. If the text breaks off right after a CR, at lands one past the end;
    // the resize below then adds a zero byte and the CRLF test rejects the index.
    at = cr == std::string::npos ? bytes.size() : cr + 2;
  }
  bytes.resize(at);
  if (bytes.size() < 2 || !bytes.ends_with("\r\n")) return known;
  // The two hashes cover at most 64 bytes from each end and overlap when the known part is shorter
  // than 128.
  const std::size_t ends = std::min<std::size_t>(bytes.size(), 64);
  known.length = static_cast<std::int64_t>(bytes.size());
  known.lineEnds = lines;
  known.highestNumber = highestNumber;
  known.changedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // Taking off a whole second makes the recorded time differ from the file's, as it would after an
  // append; the rest of the note describes the shorter index.
  if (highest >= 0) known.changedNs -= 1000000000LL;  // the host's append came later
  known.headHash = knownIndexHash(std::string_view(bytes).substr(0, ends));
  known.tailHash = knownIndexHash(std::string_view(bytes).substr(bytes.size() - ends));
  known.wordSumKnown = true;
  known.wordSum = indexWordSum(bytes);
  return known;
}

// A conference that has been bridged before holds the note its last run left
// (tolvar.jnl): nothing in flight, the bookkeeping up to the end of
// message.txt and what that run knew of message.ndx, all of it or, when the
// host added messages since (`highest` below the last), its lines up to
// `highest`.
bool writeLastRunNote(const fs::path& confDir, long highest = -1) {
  // Needs message.txt and message.ndx in place, because it records their sizes and the index's
  // time of change. indexLength is that of the whole index even when highest is given; only
  // knownIndex is held to the lines up to it.
  std::error_code ec;
  BaseJournal journal;
  journal.textLength = static_cast<std::int64_t>(fs::file_size(confDir / "message.txt", ec));
  journal.indexLength = static_cast<std::int64_t>(fs::file_size(confDir / "message.ndx", ec));
  journal.indexedTo = journal.textLength;
  journal.knownIndex = knownIndexOf(confDir / "message.ndx", highest);
  std::ofstream out(confDir / kBaseJournalName, std::ios::binary);
  out << encodeBaseJournal(journal);
  return static_cast<bool>(out);
}

bool writeOneConferenceTree(const fs::path& dir, long users, const bench::ConferenceSpec& conference,
                            const fs::path& baseDir) {
  // The order is fixed: writeHost creates the conference folder, linkBase puts the base into it,
  // and the note is written last because it measures the linked files. A failed link keeps the
  // note from being written. With 100000 records and highest 99000 the note knows 99000 lines;
  // with highest equal to records it is given -1 and knows the whole index.
  bench::HostSpec host;
  host.users = users;
  host.conferences = {conference};
  bench::writeHost(dir, host);
  const fs::path confDir = bench::conferenceDir(dir, conference);
  // The host added the new BBS messages after the last run.
  return linkBase(baseDir, confDir) &&
         writeLastRunNote(confDir, conference.highest >= conference.records ? -1 : conference.highest);
}

std::vector<fs::path> storedMessagesOf(const fs::path& dir) {
  // The number is kept beside the path so that the sort is by value: 999.msg comes before
  // 1000.msg, which a sort of the names would turn round. A directory listing has no order of its
  // own.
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

// One side of a pair: what to run, on which tree, and how to tell that it did its work. Two sides
// may point to the same tree, as a program and its floor do, because runSide restores it before a
// run.
struct Side {
  std::string label;
  bench::WorkTree* tree = nullptr;
  std::vector<std::string> argv;
  Check check;
  bool skipSyncs = false;  // every sync returns at once (the pairs against a program that syncs nothing)
};

struct Measured {
  bench::ChildRun run;
  std::vector<bench::TreeChange> changes;
  std::string problem;
};

// The runs of one side gathered by record. Times are kept one by one for the median, whereas
// memory, syncs and reads keep the highest value seen.
struct SideResult {
  std::vector<double> walls;
  std::vector<double> cpus;  // user + system time of each run
  long peakKiB = 0;
  long syncs = -1;  // -1: not counted
  bool syncsVary = false;
  long long bytesRead = -1;  // -1: not counted; the most of one run
  long long ioCalls = -1;    // reads and writes of one run
  std::vector<std::string> syncCalls;  // of the last run, as syncTrace() gives them
  std::string problem;
  double median() const { return medianOf(walls); }
  double cpuMedian() const { return medianOf(cpus); }
};

// Restores the tree, runs the command on it and lists what changed. The reset comes before the run
// and not after it, so the tree still holds the output when this returns; the parts read sizes,
// offsets and files from there before the next run wipes them. The check is asked last, after a
// start that succeeded and exit status 0.
Measured runSide(const bench::ChildSetup& setup, const Side& side) {
  Measured m;
  if (!bench::resetWorkTree(*side.tree)) {
    m.problem = "cannot restore " + side.tree->root.string();
    return m;
  }
  m.run = bench::runChild(setup, side.argv, side.tree->root, side.skipSyncs);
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

// A run's syncs, each as its kind and its file relative to the tree ("."
// for the tree itself); a stored message's number is left out, so that two
// runs that sync the same kinds of file in the same order compare equal.
std::vector<std::string> syncTrace(const bench::ChildRun& run, const fs::path& root) {
  std::vector<std::string> calls;
  const std::string prefix = root.string() + "/";
  // An entry is the kind of call, a space and the path; with no space the path stays empty. An
  // fsync of bbs/GENERAL/1001.msg below the root comes out as fsync bbs/GENERAL/N.msg.
  for (std::string call : run.syncs.calls) {
    const std::size_t space = call.find(' ');
    std::string path = space == std::string::npos ? "" : call.substr(space + 1);
    if (path == root.string()) path = ".";
    if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t digits = name.find_first_not_of("0123456789");
    // At least one digit, and exactly .msg after the digits. The npos test leaves out a name of
    // digits alone.
    if (digits > 0 && digits != std::string::npos && name.compare(digits, std::string::npos, ".msg") == 0)
      path = path.substr(0, path.size() - name.size()) + "N.msg";
    calls.push_back(call.substr(0, space) + " " + path);
  }
  return calls;
}

// Adds a timed run to its side. The first problem is kept and later ones are dropped, while the
// times go in even for a run that failed, so that the printed list has one entry per run;
// printRows marks the row ERR instead.
void record(SideResult& result, const Measured& m, const fs::path& root) {
  if (!m.problem.empty() && result.problem.empty()) result.problem = m.problem;
  result.walls.push_back(m.run.wallSeconds);
  result.cpus.push_back(m.run.userSeconds + m.run.systemSeconds);
  result.peakKiB = std::max(result.peakKiB, m.run.peakKiB);
  if (m.run.syncs.counted) {
    const long syncs = m.run.syncs.total();
    // result.syncs is -1 until a run has been counted, so the first count is not taken for a
    // variation.
    if (result.syncs >= 0 && result.syncs != syncs) result.syncsVary = true;
    result.syncs = std::max(result.syncs, syncs);
    // Replaced by each counted run, so checkFloorSyncs compares the last runs of the two sides.
    result.syncCalls = syncTrace(m.run, root);
  }
  if (m.run.io.counted) {
    result.bytesRead = std::max(result.bytesRead, m.run.io.bytesRead);
    result.ioCalls = std::max(result.ioCalls, m.run.io.readCalls + m.run.io.writeCalls);
  }
}

// The floor must sync what the program syncs, call for call; the first
// difference, or "".
std::string syncDifference(const SideResult& program, const SideResult& floor) {
  // Compares position by position up to the longer list, with (none) for a missing call, so a
  // surplus call at the end is found as well. Two empty lists, as when syncs are not counted,
  // agree.
  const std::vector<std::string>& a = program.syncCalls;
  const std::vector<std::string>& b = floor.syncCalls;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x != y)
      return "sync " + std::to_string(i + 1) + " of " + std::to_string(a.size()) + ": the program's is \"" + x +
             "\", the floor's \"" + y + "\"";
  }
  return {};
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
  // warmA is false when the caller has already made a's untimed run with warmUp to learn what the
  // floor should do. A problem in an untimed run is kept in the side's result, but its times are
  // not.
  if (warmA) {
    const Measured m = runSide(setup, a);
    if (!m.problem.empty()) ra.problem = m.problem;
  }
  {
    const Measured m = runSide(setup, b);
    if (!m.problem.empty()) rb.problem = m.problem;
  }
  for (int r = 0; r < reps; ++r) {
    // Even rounds start with a and odd rounds with b, so with 5 rounds a comes first 3 times. The
    // results are sorted back to their side below by the same flag.
    const bool aFirst = r % 2 == 0;
    const Side& first = aFirst ? a : b;
    const Side& second = aFirst ? b : a;
    const Measured m1 = runSide(setup, first);
    const Measured m2 = runSide(setup, second);
    record(aFirst ? ra : rb, m1, first.tree->root);
    record(aFirst ? rb : ra, m2, second.tree->root);
  }
  std::printf("    %-9s%s\n    %-9s%s\n", a.label.c_str(), timesText(ra.walls).c_str(), b.label.c_str(),
              timesText(rb.walls).c_str());
  if (!ra.problem.empty()) std::printf("    !! %s: %s\n", a.label.c_str(), ra.problem.c_str());
  if (!rb.problem.empty()) std::printf("    !! %s: %s\n", b.label.c_str(), rb.problem.c_str());
  std::fflush(stdout);
}

// ----------------------------------------------------------------- checks

const bench::TreeChange* changeOf(const std::vector<bench::TreeChange>& changes, const std::string& path) {
  // Returns a pointer into changes, valid as long as that vector is left alone, or null if the
  // path did not change. Paths are relative to the tree.
  for (const bench::TreeChange& c : changes)
    if (c.path == path) return &c;
  return nullptr;
}

// Counts newlines from offset to the end in blocks of 64 KiB, so the size of an index does not
// matter for memory. A file that cannot be opened counts as 0 lines.
long countLinesFrom(const fs::path& path, long long offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  long lines = 0;
  char buffer[1 << 16];
  // The last block is usually short: read then fails, yet gcount tells how much arrived, and that
  // part has to be counted before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    lines += static_cast<long>(std::count(buffer, buffer + in.gcount(), '\n'));
    if (!in) break;
  }
  return lines;
}

// before is negative for a path the tree did not have and after is negative for one that is gone.
// The slash added to dir keeps a folder whose name merely begins the same from matching.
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

// An index that was appended to is counted from its old length on. One that was replaced has no
// such point, so the template's lines are taken from the new total: 2000 now and 1000 before gives
// 1000 added. An untouched index counts as 0 and fails the check.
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

// Counts the whole index left behind, so it needs the final number of messages and not how many
// went.
Check packCheck(long kept) {
  return [kept](const bench::WorkTree& tree, const std::vector<bench::TreeChange>&) {
    return expectCount("index lines kept", countLinesFrom(tree.root / kGeneral / "message.ndx", 0), kept);
  };
}

// Allows other files to change, such as logs and notes; the first change to the message text, an
// index or a stored message fails the run.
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

// The packet's name is not known beforehand, so the messages in every new file that is not empty
// are added up.
Check scanPacketCheck(long count) {
  return [count](const bench::WorkTree& tree, const std::vector<bench::TreeChange>& changes) {
    long packed = 0;
    for (const bench::TreeChange& c : changes)
      if (c.before < 0 && c.after > 0) packed += bench::countPackedMessages(tree.root / c.path);
    return expectCount("messages packed", packed, count);
  };
}

// An empty function, which runSide tests for; the exit status alone then decides.
Check exitOnly() { return {}; }

// ----------------------------------------------------------------- output

struct Row {
  std::string title;
  SideResult a, b;
  // printRows looks at the ratio, then the peak, then the peak above the other side, and shows the
  // first target that is set, so a row should set one kind.
  double ratioTarget = 0;  // a / b at most this; 0: none
  bool ratioBelow = false;  // the target is "below", not "at most"
  long peakTargetKiB = 0;  // a's peak under this; 0: none
  long peakOverTargetKiB = -1;  // a's peak at most this much above b's; -1: none
  long long readTargetBytes = 0;  // a reads at most this many bytes; 0: none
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

// A plus sign tells that the runs did not agree; the number is then the highest count.
std::string syncText(const SideResult& r) {
  if (r.walls.empty() || r.syncs < 0) return "-";
  return std::to_string(r.syncs) + (r.syncsVary ? "+" : "");
}

std::string readText(const SideResult& r) {
  if (r.walls.empty() || r.bytesRead < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(r.bytesRead) / 1e6);
  return text;
}

std::string callsText(const SideResult& r) {
  if (r.walls.empty() || r.ioCalls < 0) return "-";
  return std::to_string(r.ioCalls);
}

void printRows(const char* heading, const char* aColumn, const char* bColumn, const std::vector<Row>& rows) {
  bool any = false;
  for (const Row& row : rows) any = any || row.ran;
  if (!any) return;
  std::printf("\n%s\n", heading);
  // Shared by both heading lines and the rows, so the columns line up; each call has to pass 15
  // strings.
  const char* format = "  %-46s %9s %9s %7s %9s %4s %6s %6s %6s %5s %5s %7s %7s %6s %6s\n";
  std::printf(format, "workload", aColumn, bColumn, "ratio", "target", "met", "cpu", "peak", "peak", "syncs", "syncs",
              "MB read", "MB read", "r+w", "r+w");
  std::printf(format, "", "median", "median", "", "", "", "ratio", aColumn, bColumn, aColumn, bColumn, aColumn, bColumn,
              aColumn, bColumn);
  for (const Row& row : rows) {
    if (!row.ran) continue;
    // A median of 0 on the second side gives ratio 0 rather than a division by zero.
    const double ratio = row.b.median() > 0 ? row.a.median() / row.b.median() : 0;
    char ratioText[32] = "-";
    if (!row.a.walls.empty() && !row.b.walls.empty()) std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
    char cpuText[32] = "-";
    if (row.b.cpuMedian() > 0) std::snprintf(cpuText, sizeof cpuText, "%.2fx", row.a.cpuMedian() / row.b.cpuMedian());
    std::string target = "-";
    std::string met = "";
    if (row.ratioTarget > 0) {
      char t[32];
      std::snprintf(t, sizeof t, "%s%.2fx", row.ratioBelow ? "<" : "<=", row.ratioTarget);
      target = t;
      // The unrounded ratio is judged, so 1.304 prints as 1.30x and still misses a target of
      // 1.30x.
      met = (row.ratioBelow ? ratio < row.ratioTarget : ratio <= row.ratioTarget) ? "yes" : "no";
    } else if (row.peakTargetKiB > 0) {
      target = "<" + std::to_string(row.peakTargetKiB / 1024) + "MiB";
      met = row.a.peakKiB < row.peakTargetKiB ? "yes" : "no";
    } else if (row.peakOverTargetKiB >= 0) {
      char t[64];
      std::snprintf(t, sizeof t, "+%ldK,%lldMB", row.peakOverTargetKiB, row.readTargetBytes / 1000000);
      target = t;
      // A first side that peaks lower than the second gives a negative difference and passes.
      const bool flat = row.a.peakKiB - row.b.peakKiB <= row.peakOverTargetKiB;
      // Reads that were not counted stay at -1 and miss the target, so an unmeasured figure does
      // not pass.
      const bool read = row.readTargetBytes <= 0 || (row.a.bytesRead >= 0 && row.a.bytesRead <= row.readTargetBytes);
      met = flat && read ? "yes" : "no";
    }
    // A problem on either side overrides the target, because times of a run that did not do its
    // work say nothing.
    if (!row.a.problem.empty() || !row.b.problem.empty()) met = "ERR";
    std::printf(format, row.title.c_str(), secondsText(row.a).c_str(), secondsText(row.b).c_str(), ratioText,
                target.c_str(), met.c_str(), cpuText, peakText(row.a).c_str(), peakText(row.b).c_str(), syncText(row.a).c_str(),
                syncText(row.b).c_str(), readText(row.a).c_str(), readText(row.b).c_str(), callsText(row.a).c_str(),
                callsText(row.b).c_str());
  }
}

// ------------------------------------------------------------------ parts

// What every part of the run shares.
struct Context {
  Sizes sizes;
  bench::ChildSetup setup;
  std::uint64_t seed = 0;
  fs::path self;  // this program, which also runs the floors
  std::string tolvar, purnox, crashmail;
  // A tree passes through three of these folders: bases holds the message bases, templates the
  // trees that draw on them, and work the copies that the runs may change. scratch holds the lists
  // made for the floors.
  fs::path root, bases, templates, work, scratch;
};

[[noreturn]] void giveUp(const std::string& why) {
  std::fprintf(stderr, "bridge_bench: %s\n", why.c_str());
  std::exit(1);
}

// The name is the same under templates and work. tossPart and crashmailScanPart rely on that when
// they give writeCrashmailSetup the work path before the copy exists.
void makeTree(const Context& ctx, const std::string& name, bench::WorkTree& tree) {
  if (!bench::makeWorkTree(ctx.templates / name, ctx.work / name, tree)) giveUp("cannot copy the tree " + name);
}

// Puts this program and --floor in front, so main hands the run to runFloor and the floor's name
// is at index 2, which packPart relies on.
std::vector<std::string> floorArgv(const Context& ctx, std::vector<std::string> args) {
  args.insert(args.begin(), {ctx.self.string(), "--floor"});
  return args;
}

// What the program's untimed run kept of the run itself, for its floor to
// keep too: the lock it took, and the bytes it added to the files at the top
// of its tree (Tolvar.log; the echo log where the floor writes none of its
// own), as "--lock NAME" and "--append NAME BYTES".
std::vector<std::string> runRecordArgs(const bench::WorkTree& tree, const std::vector<bench::TreeChange>& changes,
                                       std::initializer_list<std::string_view> writtenByFloor = {}) {
  // Reads the tree as the program's run left it, so it has to be called before the next run
  // restores the tree. The parts do this while they build the floor's Side, ahead of runPairs.
  std::vector<std::string> args;
  std::error_code ec;
  if (fs::is_regular_file(tree.root / "tolvar.lck", ec)) args.insert(args.end(), {"--lock", "tolvar.lck"});
  for (const bench::TreeChange& c : changes) {
    // A slash means the file is not at the top. The lock has its own argument above.
    if (c.path.find('/') != std::string::npos || c.path == "tolvar.lck") continue;
    if (std::find(writtenByFloor.begin(), writtenByFloor.end(), c.path) != writtenByFloor.end()) continue;
    // before is negative for a new file and counts as 0: from -1 to 120 and from 300 to 420 both
    // give 120. A file that did not grow is left out.
    const long long added = c.after - std::max(0LL, c.before);
    if (added > 0) args.insert(args.end(), {"--append", c.path, std::to_string(added)});
  }
  return args;
}

std::vector<std::string> withRunRecords(std::vector<std::string> argv, const std::vector<std::string>& records) {
  argv.insert(argv.end(), records.begin(), records.end());
  return argv;
}

long syncsOf(const Measured& m) { return m.run.syncs.counted ? m.run.syncs.total() : 0L; }

void startPart(const std::string& title) {
  std::printf("\n== %s\n", title.c_str());
  std::fflush(stdout);
}

// The program's untimed first run, whose changes tell the floor what to move.
Measured warmUp(const Context& ctx, const Side& side, SideResult& result) {
  // The tree keeps this run's output, and the caller has to read what it needs from it before
  // runPairs starts. runPairs is then called with warmA false.
  Measured m = runSide(ctx.setup, side);
  if (!m.problem.empty()) result.problem = m.problem;
  return m;
}

std::vector<bench::TreeChange> newStoredMessages(const std::vector<bench::TreeChange>& changes) {
  std::vector<bench::TreeChange> found;
  for (const bench::TreeChange& c : changes)
    if (c.before < 0 && c.path.rfind(kGeneral + "/", 0) == 0 && fs::path(c.path).extension() == ".msg")
      found.push_back(c);
  return found;
}

// The conference serves for its name and record count here; the name General goes into each
// record, and highest plays no part in the base.
void writeBase(const Context& ctx, const char* name, long records, std::uint64_t seed) {
  const bench::BaseFigures f =
      bench::writeBase(ctx.bases / name, general(records, records), ctx.sizes.users, ctx.sizes.recordBytes, seed);
  std::printf("  base %-8s %9s messages, message.txt %10s, message.ndx %10s\n", name, grouped(f.records).c_str(),
              sizeText(f.textBytes).c_str(), sizeText(f.indexBytes).c_str());
  std::fflush(stdout);
}

struct Parts {
  bool memory = false;      // the import of about 100 MB
  bool importTree = false;  // the import, and the crashmail toss
  bool mainTrees = false;   // export, pack and quiet scan, and the crashmail scan
  bool scale = false;
  bool big = false;
};

// The bases, each written once and linked into the trees that use it, and
// one template tree per workload. Returns the 1 GiB base's figures.
bench::BaseFigures writeTemplates(const Context& ctx, const Parts& parts) {
  // Bases and stored messages are seeded with ctx.seed plus a fixed offset, so what one part gets
  // does not depend on which other parts are wanted.
  const Sizes& sizes = ctx.sizes;
  std::error_code ec;
  bench::BaseFigures big;
  if (parts.importTree) {
    writeBase(ctx, "import", sizes.importBase, ctx.seed + 1);
    writeOneConferenceTree(ctx.templates / "import", sizes.users, general(sizes.importBase, sizes.importBase),
                           ctx.bases / "import");
    // Numbered from the base's last number on: with a base of 1000 and 1000 messages the files are
    // 1001.msg to 2000.msg.
    const long long stored = bench::writeStoredMessages(ctx.templates / "import" / kGeneral, sizes.importBase + 1,
                                                        sizes.importCount, sizes.users, sizes.storedBytes, ctx.seed + 11);
    std::printf("  import: %s N.msg, %s in all (mean %s bytes)\n", grouped(sizes.importCount).c_str(),
                sizeText(stored).c_str(), grouped(stored / std::max(1L, sizes.importCount)).c_str());
  }
  if (parts.mainTrees) {
    // One base serves three kinds of tree. For the export highest lies exportCount below the end,
    // so with the defaults 99001 to 100000 are new; for the pack and the scan it equals the end
    // and nothing is new.
    writeBase(ctx, "main", sizes.mainBase, ctx.seed + 2);
    writeOneConferenceTree(ctx.templates / "export", sizes.users,
                           general(sizes.mainBase, sizes.mainBase - sizes.exportCount), ctx.bases / "main");
    writeOneConferenceTree(ctx.templates / "pack", sizes.users, general(sizes.mainBase, sizes.mainBase, sizes.packKeep),
                           ctx.bases / "main");
    bench::HostSpec host;
    host.users = sizes.users;
    for (long i = 1; i <= sizes.scanConferences; ++i) {
      bench::ConferenceSpec c = general(sizes.mainBase, sizes.mainBase);
      c.number = static_cast<int>(i);
      // Two digits with a leading zero: 1 gives 01. It holds up to 99 conferences.
      const std::string digits = std::to_string(100 + i).substr(1);
      c.name = "Conf" + digits;
      c.dir = "CONF" + digits;
      host.conferences.push_back(c);
    }
    bench::writeHost(ctx.templates / "scan", host);
    // The quiet scan reads only the indexes: the conferences share one
    // message text, and each has an index of its own.
    for (const bench::ConferenceSpec& c : host.conferences) {
      const fs::path dir = bench::conferenceDir(ctx.templates / "scan", c);
      fs::create_hard_link(ctx.bases / "main" / "message.txt", dir / "message.txt", ec);
      fs::create_hard_link(ctx.bases / "main" / "dunletr.dat", dir / "dunletr.dat", ec);
      // The note is written after the copy because it records the copy's time of change, which
      // need not be the base's.
      fs::copy_file(ctx.bases / "main" / "message.ndx", dir / "message.ndx", ec);
      writeLastRunNote(dir);
      // A coupled conference holds the stored message of its highest number
      // (else a run would write the high-water stored message first).
      bench::writeStoredMessages(dir, sizes.mainBase, 1, sizes.users, sizes.storedBytes, ctx.seed + 20);
    }
  }
  if (parts.scale) {
    // Each base holds the new BBS messages to export at its end, and the
    // folder the N.msg to import after them.
    writeBase(ctx, "small", sizes.scaleSmall, ctx.seed + 3);
    writeBase(ctx, "large", sizes.scaleLarge, ctx.seed + 4);
    for (const auto& [name, base] : {std::pair<const char*, long>{"small", sizes.scaleSmall}, {"large", sizes.scaleLarge}}) {
      const std::string treeName = std::string("scale-") + name;
      writeOneConferenceTree(ctx.templates / treeName, sizes.users, general(base, base - sizes.scaleCount),
                             ctx.bases / name);
      // Both trees use the same seed, and storedMessage draws the same way whatever the number, so
      // the two sides import messages with the same names and texts, under other numbers.
      bench::writeStoredMessages(ctx.templates / treeName / kGeneral, base + 1, sizes.scaleCount, sizes.users,
                                 sizes.storedBytes, ctx.seed + 12);
    }
  }
  if (parts.memory) {
    // The import part writes the same base with the same seed; this covers the case that it is not
    // wanted.
    if (!parts.importTree) writeBase(ctx, "import", sizes.importBase, ctx.seed + 1);
    for (const auto& [name, count] : {std::pair<const char*, long>{"import-many", sizes.memoryCount},
                                      {"import-few", sizes.memorySmallCount}}) {
      writeOneConferenceTree(ctx.templates / name, sizes.users, general(sizes.importBase, sizes.importBase),
                             ctx.bases / "import");
      // With the same first number and seed, the messages of import-few are the same as the first
      // ones of import-many.
      bench::writeStoredMessages(ctx.templates / name / kGeneral, sizes.importBase + 1, count, sizes.users,
                                 sizes.storedBytes, ctx.seed + 13);
    }
  }
  if (parts.big) {
    // general(0, 0) serves for the name alone, as the number of records is known only once the
    // size is reached.
    big = bench::writeBaseOfSize(ctx.bases / "big", general(0, 0), sizes.users, sizes.recordBytes, sizes.bigBytes,
                                 ctx.seed + 5);
    std::printf("  base %-8s %9s messages, message.txt %10s, message.ndx %10s\n", "big", grouped(big.records).c_str(),
                sizeText(big.textBytes).c_str(), sizeText(big.indexBytes).c_str());
    // main works out the same tenth for packPart's check; the two must agree, or the pack would be
    // judged against a number it was not told to keep.
    const long keep = std::max(1L, big.records / 10);
    writeOneConferenceTree(ctx.templates / "big-pack", sizes.users, general(big.records, big.records, keep),
                           ctx.bases / "big");
    writeOneConferenceTree(ctx.templates / "big-scan", sizes.users, general(big.records, big.records), ctx.bases / "big");
    bench::writeStoredMessages(ctx.templates / "big-scan" / kGeneral, big.records, 1, sizes.users,
                               sizes.storedBytes, ctx.seed + 21);
  }
  return big;
}

// After the pairs of a program and its floor: the floor must have synced
// exactly as the program did.
void checkFloorSyncs(Row& row) {
  // The last timed run of each side is compared. A difference becomes the floor's problem, which
  // turns the row to ERR, but does not replace a problem the floor already has.
  const std::string difference = syncDifference(row.a, row.b);
  if (difference.empty()) {
    std::printf("    the floor's %zu syncs are the program's, call for call\n", row.a.syncCalls.size());
  } else if (row.b.problem.empty()) {
    row.b.problem = "the floor does not sync as the program did: " + difference;
    std::printf("    !! %s\n", row.b.problem.c_str());
  }
}

long countCalls(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<long>(std::count(calls.begin(), calls.end(), call));
}

Row importPart(const Context& ctx, bench::WorkTree& tree) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "import " + grouped(sizes.importCount) + " N.msg into a base of " + grouped(sizes.importBase);
  row.ratioTarget = 1.3;
  startPart(row.title);
  makeTree(ctx, "import", tree);
  const Side program{"tolvar", &tree, {ctx.tolvar}, importCheck(sizes.importCount)};
  // Run once before the floor is built, because the floor's arguments are the byte counts, batches
  // and run records that this run produced.
  const Measured m = warmUp(ctx, program, row.a);
  const bench::TreeChange* text = changeOf(m.changes, kGeneral + "/message.txt");
  const bench::TreeChange* index = changeOf(m.changes, kGeneral + "/message.ndx");
  const long long textBytes = text != nullptr ? text->after - text->before : 0;
  const long long indexBytes = index != nullptr ? index->after - index->before : 0;
  // One sync of the note per batch.
  const long batches = countCalls(syncTrace(m.run, tree.root), "fsync " + kGeneral + "/tolvar.jnl");
  std::printf("    the pass appends %s to message.txt and %s to message.ndx in %ld batches, with %ld syncs;\n"
              "    the floor reads the same N.msg, notes each batch in tolvar.jnl and syncs it, appends as much,\n"
              "    and writes and syncs the bookkeeping as the pass does\n",
              sizeText(textBytes).c_str(), sizeText(indexBytes).c_str(), batches, syncsOf(m));
  const Side floor{"floor", &tree,
                   withRunRecords(floorArgv(ctx, {"import", kGeneral, "bbs", std::to_string(batches),
                                                  std::to_string(textBytes), std::to_string(indexBytes)}),
                                  runRecordArgs(tree, m.changes)),
                   exitOnly()};
  runPairs(ctx.setup, program, floor, sizes.reps, row.a, row.b, false);
  checkFloorSyncs(row);
  row.ran = true;
  return row;
}

// Where the first record of a number above `highest` begins in message.txt.
long long firstNewRecordOffset(const fs::path& indexPath, long highest) {
  std::ifstream in(indexPath, std::ios::binary);
  std::string line;
  // -1 marks that nothing was found yet; at the end it becomes 0, the start of the text.
  long long first = -1;
  while (std::getline(in, line)) {
    if (std::atol(line.substr(0, 6).c_str()) <= highest || line.size() < 18) continue;
    // The offset starts at column 17, after 6 + 1 + 4 + 1 + 4 + 1 characters, as addRecord writes
    // it; a line shorter than 18 holds no digit of it. atoll stops at the CR that getline leaves.
    const long long offset = std::atoll(line.c_str() + 17);
    if (first < 0 || offset < first) first = offset;
  }
  return std::max(0LL, first);
}

// `floorArgs` gets the floor's command, for the pair against crashmail.
Row exportPart(const Context& ctx, bench::WorkTree& tree, std::vector<std::string>& floorArgs) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "export " + grouped(sizes.exportCount) + " new of a base of " + grouped(sizes.mainBase);
  row.ratioTarget = 1.15;
  startPart(row.title);
  makeTree(ctx, "export", tree);
  const Side program{"tolvar", &tree, {ctx.tolvar}, exportCheck(sizes.exportCount)};
  const Measured m = warmUp(ctx, program, row.a);
  const fs::path plan = ctx.scratch / "export-plan.txt";
  long long written = 0;
  long files = 0;
  {
    // One line per file for the floor, its name and its size. The block closes the stream, so the
    // plan is written out before the floor's process opens it.
    std::ofstream out(plan);
    for (const bench::TreeChange& c : newStoredMessages(m.changes)) {
      out << fs::path(c.path).filename().string() << " " << c.after << "\n";
      written += c.after;
      ++files;
    }
  }
  // The trace may hold no syncfs, and the division below needs at least one batch.
  const long batches = std::max(1L, countCalls(syncTrace(m.run, tree.root), "syncfs " + kGeneral));
  // Rounded up, so that the last batch is the short one: 1000 files in 3 batches make 334 each and
  // 332 at the end.
  const long batchSize = (files + batches - 1) / batches;
  const long long textFrom = firstNewRecordOffset(tree.root / kGeneral / "message.ndx", sizes.mainBase - sizes.exportCount);
  std::printf("    the pass writes %s of N.msg in %ld batches, with %ld syncs; the floor reads message.ndx whole\n"
              "    and message.txt from the first new record on (%s), and writes the same files unnamed, a\n"
              "    syncfs per batch before their names, with the pass's other syncs\n",
              sizeText(written).c_str(), batches, syncsOf(m),
              sizeText(static_cast<long long>(fs::file_size(tree.root / kGeneral / "message.txt")) - textFrom).c_str());
  const Side floor{"floor", &tree,
                   withRunRecords(floorArgv(ctx, {"export", kGeneral, plan.string(), std::to_string(batchSize),
                                                  std::to_string(textFrom), "General"}),
                                  runRecordArgs(tree, m.changes, {"Echotoss.log", "Tolvar.ser"})),
                   exitOnly()};
  runPairs(ctx.setup, program, floor, sizes.reps, row.a, row.b, false);
  checkFloorSyncs(row);
  row.ran = true;
  // The plan file named in these arguments stays in scratch, so crashmailScanPart can run the
  // floor again later.
  floorArgs = floor.argv;
  return row;
}

// With `searching`, the pack's floor that also finds every ";" of the text is
// timed against the floor: the least look at the bytes that any pack that
// finds every header line adds to its floor.
void packPart(const Context& ctx, const std::string& name, long records, long keep, int reps, Row& row,
              Row* searching = nullptr) {
  startPart(row.title);
  bench::WorkTree tree;
  makeTree(ctx, name, tree);
  // Purnox keeps the numbers from highest - keep on, so keep + 1 records.
  const Side program{"purnox", &tree, {ctx.purnox}, packCheck(keep + 1)};
  const Measured m = warmUp(ctx, program, row.a);
  std::error_code ec;
  // Taken from the packed tree, so these are the sizes after the pack, which is what the floor has
  // to write.
  const auto textBytes = static_cast<long long>(fs::file_size(tree.root / kGeneral / "message.txt", ec));
  const auto indexBytes = static_cast<long long>(fs::file_size(tree.root / kGeneral / "message.ndx", ec));
  // The floor needs the size of the pack's switch record, not its content, so an empty one is
  // encoded and measured.
  const auto swapBytes = static_cast<long long>(encodePackSwitch(PackSwitch{}).size());
  std::printf("    the pack keeps %s of %s messages: %s of message.txt, %s of message.ndx, with %ld syncs;\n"
              "    the floor reads message.ndx and message.txt in 1 MiB reads, writes as much, and switches\n"
              "    the files with the pack's syncs\n",
              grouped(keep + 1).c_str(), grouped(records).c_str(), sizeText(textBytes).c_str(),
              sizeText(indexBytes).c_str(), syncsOf(m));
  const Side floor{"floor", &tree,
                   withRunRecords(floorArgv(ctx, {"pack", kGeneral, std::to_string(textBytes),
                                                  std::to_string(indexBytes), std::to_string(swapBytes)}),
                                  runRecordArgs(tree, m.changes)),
                   exitOnly()};
  runPairs(ctx.setup, program, floor, reps, row.a, row.b, false);
  checkFloorSyncs(row);
  row.ran = true;
  if (searching == nullptr) return;
  startPart("the pack's floor, finding every \";\" of the text, against the floor");
  std::vector<std::string> searchingArgs = floor.argv;
  // Index 2 is the floor's name, after the program and --floor; the other arguments stay the same.
  searchingArgs[2] = "pack-searching";
  const Side searchingFloor{"searching", &tree, searchingArgs, exitOnly()};
  // The searching floor has had no untimed run yet, so warmA keeps its default. The plain floor is
  // timed anew in turn with it instead of using the times above.
  runPairs(ctx.setup, searchingFloor, floor, reps, searching->a, searching->b);
  searching->ran = true;
}

void quietPart(const Context& ctx, const std::string& name, int reps, Row& row) {
  startPart(row.title);
  bench::WorkTree tree;
  makeTree(ctx, name, tree);
  const fs::path list = ctx.scratch / (name + "-conferences.txt");
  long conferences = 0;
  {
    // The conferences are found by folder, whatever is below bbs/, so that the same part works for
    // the many of the scan tree and the single one of big-scan.
    std::ofstream out(list);
    for (const std::string& dir : tree.directories)
      if (dir.rfind("bbs/", 0) == 0) {
        out << dir << "\n";
        ++conferences;
      }
  }
  const Side program{"tolvar", &tree, {ctx.tolvar}, quietCheck()};
  const Measured m = warmUp(ctx, program, row.a);
  std::printf("    %ld conference%s, nothing new, %ld syncs; every note vouches for its index; the floor reads\n"
              "    each conference's tolvar.dat, lists its folder once, reads its tolvar.jnl and the first\n"
              "    and last 64 bytes of its message.ndx\n",
              conferences, conferences == 1 ? "" : "s", syncsOf(m));
  const Side floor{"floor", &tree, withRunRecords(floorArgv(ctx, {"scan", list.string()}), runRecordArgs(tree, m.changes)),
                   exitOnly()};
  runPairs(ctx.setup, program, floor, reps, row.a, row.b, false);
  checkFloorSyncs(row);
  row.ran = true;
}

// The same import and export on the large and on the small base, in turn.
Row scalePart(const Context& ctx) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "import " + grouped(sizes.scaleCount) + " + export " + grouped(sizes.scaleCount) + ", " +
              grouped(sizes.scaleLarge) + " vs " + grouped(sizes.scaleSmall);
  row.ratioTarget = 1.05;
  startPart(row.title);
  bench::WorkTree large, small;
  const auto start = std::chrono::steady_clock::now();
  makeTree(ctx, "scale-large", large);
  std::printf("    (the large tree was copied in %.1f s)\n", secondsSince(start));
  makeTree(ctx, "scale-small", small);
  // One pass does the import and the export, so both must have come out right; an import problem
  // is reported first.
  const Check both = [count = sizes.scaleCount](const bench::WorkTree& tree,
                                                const std::vector<bench::TreeChange>& changes) {
    std::string problem = importCheck(count)(tree, changes);
    return problem.empty() ? exportCheck(count)(tree, changes) : problem;
  };
  const Side a{"large", &large, {ctx.tolvar}, both};
  const Side b{"small", &small, {ctx.tolvar}, both};
  runPairs(ctx.setup, a, b, sizes.scaleReps, row.a, row.b);
  row.ran = true;
  std::error_code ec;
  fs::remove_all(large.root, ec);
  return row;
}

// Peak memory and bytes read of an import of about 100 MB against one of 100
// messages into the same base.
Row importMemoryPart(const Context& ctx) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "import " + grouped(sizes.memoryCount) + " N.msg vs " + grouped(sizes.memorySmallCount) +
              ": peak, bytes read";
  // ratioTarget stays 0, so printRows judges this row by peak and bytes read.
  row.peakOverTargetKiB = 1024;
  startPart(row.title);
  bench::WorkTree many, few;
  makeTree(ctx, "import-many", many);
  makeTree(ctx, "import-few", few);
  std::error_code ec;
  long long stored = 0;
  for (const fs::path& path : storedMessagesOf(many.root / kGeneral)) stored += static_cast<long long>(fs::file_size(path, ec));
  // The messages once, and a little more for the host's files.
  row.readTargetBytes = stored + stored / 20 + 2000000;
  std::printf("    %s of N.msg; target: a peak at most 1 MiB above the small import's, at most %s read\n",
              sizeText(stored).c_str(), sizeText(row.readTargetBytes).c_str());
  const Side a{"many", &many, {ctx.tolvar}, importCheck(sizes.memoryCount)};
  const Side b{"few", &few, {ctx.tolvar}, importCheck(sizes.memorySmallCount)};
  runPairs(ctx.setup, a, b, sizes.scaleReps, row.a, row.b);
  row.ran = true;
  return row;
}

// Tolvar's import against crashmail tossing the same messages from a packet.
Row tossPart(const Context& ctx, bench::WorkTree& importTree) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "toss " + grouped(sizes.importCount) + " messages into a *.msg area";
  row.ratioTarget = 1.0;
  row.ratioBelow = true;
  startPart(row.title + " (tolvar's import against crashmail TOSS)");
  // Empty when the import part was left out with --only; otherwise its copy is used again, and
  // runSide restores it.
  if (importTree.root.empty()) makeTree(ctx, "import", importTree);
  const fs::path setupDir = ctx.templates / "crashmail-toss";
  // The setup is written under templates but given the work path, where makeTree puts the copy
  // that crashmail runs on. The packet is made from the import template's stored messages, so both
  // programs get the same mail.
  if (!bench::writeCrashmailSetup(setupDir, ctx.work / "crashmail-toss") ||
      !bench::writePacket(bench::crashmailInbound(setupDir) / "0000bbbb.pkt",
                          storedMessagesOf(ctx.templates / "import" / kGeneral), bench::kCrashmailArea))
    giveUp("cannot write the crashmail setup");
  bench::WorkTree tossTree;
  makeTree(ctx, "crashmail-toss", tossTree);
  std::printf("    one type 2+ packet of the import's %s N.msg, tossed by crashmail into its GENERAL area\n",
              grouped(sizes.importCount).c_str());
  const Side a{"tolvar", &importTree, {ctx.tolvar}, importCheck(sizes.importCount)};
  const Side b{"crashmail", &tossTree,
               {ctx.crashmail, "SETTINGS", bench::crashmailPrefs(tossTree.root).string(), "TOSS"},
               tossCheck(sizes.importCount)};
  runPairs(ctx.setup, a, b, sizes.reps, row.a, row.b);
  row.ran = true;
  return row;
}

// Tolvar's export against crashmail scanning the N.msg that export wrote;
// with `skipSyncs` Tolvar's syncs return at once (crashmail makes none), and
// the export's floor, its syncs skipped too, is timed against crashmail as
// well: what writing the files at all costs beside crashmail's reading them.
void crashmailScanPart(const Context& ctx, bench::WorkTree& exportTree, bool skipSyncs,
                       const std::vector<std::string>& exportFloorArgs, std::vector<Row>& rows) {
  const Sizes& sizes = ctx.sizes;
  Row row;
  row.title = "scan " + grouped(sizes.exportCount) + " N.msg into a packet" + (skipSyncs ? ", no syncs" : "");
  row.ratioTarget = 1.0;
  row.ratioBelow = true;
  startPart(row.title + " (tolvar's export against crashmail SCAN)");
  if (exportTree.root.empty()) makeTree(ctx, "export", exportTree);
  Side a{"tolvar", &exportTree, {ctx.tolvar}, exportCheck(sizes.exportCount)};
  a.skipSyncs = skipSyncs;
  // Run once for its files: the new N.msg are copied out of the tree below, before runPairs
  // restores it, and become what crashmail scans.
  const Measured m = runSide(ctx.setup, a);
  // A name for each variant, as both calls in main write a template and a work copy.
  const std::string setupName = skipSyncs ? "crashmail-scan-nosync" : "crashmail-scan";
  const fs::path setupDir = ctx.templates / setupName;
  if (!bench::writeCrashmailSetup(setupDir, ctx.work / setupName)) giveUp("cannot write the crashmail setup");
  long copied = 0;
  std::error_code ec;
  for (const bench::TreeChange& c : newStoredMessages(m.changes)) {
    fs::copy_file(exportTree.root / c.path, bench::crashmailAreaDir(setupDir) / fs::path(c.path).filename(), ec);
    ++copied;
  }
  bench::WorkTree scanTree;
  makeTree(ctx, setupName, scanTree);
  std::printf("    the %s N.msg of tolvar's export, scanned by crashmail from its GENERAL area%s\n",
              grouped(copied).c_str(), skipSyncs ? "; tolvar's syncs return at once" : "");
  const Side b{"crashmail", &scanTree,
               {ctx.crashmail, "SETTINGS", bench::crashmailPrefs(scanTree.root).string(), "SCANAREA",
                bench::kCrashmailArea},
               scanPacketCheck(copied)};
  runPairs(ctx.setup, a, b, sizes.reps, row.a, row.b);
  row.ran = true;
  rows.push_back(row);
  // The floor's arguments are empty when the export part was not run, and then there is no floor
  // to time.
  if (!skipSyncs || exportFloorArgs.empty()) return;
  Row floorRow;
  floorRow.title = "  the export's floor, no syncs, against it";
  startPart("the export's floor against crashmail SCAN, no syncs on either side");
  Side floor{"floor", &exportTree, exportFloorArgs, exitOnly()};
  floor.skipSyncs = true;
  runPairs(ctx.setup, floor, b, sizes.reps, floorRow.a, floorRow.b);
  floorRow.ran = true;
  rows.push_back(floorRow);
}

void printLegend(const Sizes& sizes) {
  // The +1024K,110MB in this text is a fixed example; the table prints the figure importMemoryPart
  // worked out. The text has to be changed by hand when a column or a target changes.
  std::printf(
      "\n  median   wall time of the pass, median of %d paired runs (%d for the scaling pairs and the 1 GiB\n"
      "           base): the two sides run in turn, each in a child process of its own, on a fresh copy of\n"
      "           its tree that is flushed to the disk before the run (page cache warm); one untimed run of\n"
      "           each side first. What each floor does is shown under its workload above; every floor\n"
      "           also holds the run's lock and appends to the run's logs as many bytes as its program did\n"
      "  ratio    first median / second median; target and met: the goal for that ratio (or peak);\n"
      "           +1024K,110MB: the first side's peak at most 1 MiB above the second's, and at most 110 MB read\n"
      "  cpu      the same for the processor time of the runs (user + system, from wait4): it leaves out the\n"
      "           waits on the disk, and is less moved by other work on the machine; no target is set on it\n"
      "  peak     highest peak resident memory of one run (ru_maxrss from wait4), MiB\n"
      "  syncs    fsync, fdatasync, syncfs, sync and sync_file_range calls of one run, counted and traced by\n"
      "           a preloaded library (\"+\": not the same in every run); a floor must make the same calls on\n"
      "           the same files in the same order as its program, or the pair fails\n"
      "  MB read  bytes that read() and pread() gave the run (rchar of /proc/PID/io), cached or not, in MB\n"
      "  r+w      read and write calls of one run (syscr + syscw)\n"
      "  ERR      a run failed or did not do its work; the lines above the tables say which\n",
      sizes.reps, sizes.scaleReps);
}

// Missed targets do not count, only runs that failed or did not do their work, so a slow result
// alone does not change the exit status.
bool anyProblem(const std::vector<Row>& rows) {
  for (const Row& row : rows)
    if (!row.a.problem.empty() || !row.b.problem.empty()) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The floors are this same program run as a child, so this has to come before parseOptions,
  // which does not know --floor.
  if (argc > 1 && std::string_view(argv[1]) == "--floor") return bench::runFloor(argc, argv);

  Options options;
  if (!parseOptions(argc, argv, options)) {
    showUsage();
    // 64 is the usage error of sysexits.h.
    return 64;
  }
  Context ctx;
  // Comes first because the runs are made through ctx.setup; stopLauncher ends it after the last
  // of them.
  if (!bench::startLauncher(ctx.setup)) giveUp(std::string("cannot start the launcher of the runs: ") + std::strerror(errno));
  ctx.sizes = options.quick ? quickSizes() : Sizes{};
  Sizes& sizes = ctx.sizes;
  // --reps replaces both counts, so the scaling pairs get as many runs as the rest.
  if (options.reps > 0) sizes.reps = sizes.scaleReps = options.reps;
  if (options.recordBytes > 0) sizes.recordBytes = options.recordBytes;
  if (options.storedBytes > 0) sizes.storedBytes = options.storedBytes;
  ctx.seed = options.seed;

  std::error_code ec;
  // The link names the running binary whatever argv[0] or the working folder is. The sync counter
  // is looked for beside it, and so are the programs unless --bin is given.
  ctx.self = fs::read_symlink("/proc/self/exe", ec);
  // Made absolute because a run is given its tree's folder, where a relative --bin would point
  // elsewhere.
  const fs::path binDir = options.binDir.empty() ? ctx.self.parent_path() : fs::absolute(options.binDir);
  ctx.tolvar = (binDir / "tolvar").string();
  ctx.purnox = (binDir / "purnox").string();
  for (const std::string& program : {ctx.tolvar, ctx.purnox})
    if (::access(program.c_str(), X_OK) != 0) giveUp(program + " not found (build it, or name its folder with --bin)");
  if (options.crashmail && wanted(options, "crashmail")) ctx.crashmail = findOnPath("crashmail");

  std::string pattern = (fs::temp_directory_path() / "bridge_bench.XXXXXX").string();
  // mkdtemp replaces the six X in place, hence the writable data of the string; the path is read
  // back from pattern afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) giveUp(std::string("cannot create a temporary folder: ") + std::strerror(errno));
  ctx.root = pattern;
  ctx.bases = ctx.root / "bases";
  ctx.templates = ctx.root / "templates";
  ctx.work = ctx.root / "work";
  ctx.scratch = ctx.root / "scratch";
  for (const fs::path& dir : {ctx.bases, ctx.templates, ctx.work, ctx.scratch}) fs::create_directories(dir, ec);
  ctx.setup.scratch = ctx.scratch;
  const fs::path syncCounter = ctx.self.parent_path() / "bridge_bench_sync.so";
  if (fs::exists(syncCounter)) ctx.setup.syncCounter = syncCounter;

  const auto benchStart = std::chrono::steady_clock::now();
  std::printf("bridge_bench%s: seed %llu, %ld users, BBS records of %ld bytes and N.msg of %ld bytes on average\n",
              options.quick ? " --quick" : "", static_cast<unsigned long long>(options.seed), sizes.users,
              sizes.recordBytes, sizes.storedBytes);
  std::printf("  machine: %s\n", machineText(ctx.root).c_str());
  const std::string buildType = BRIDGE_BENCH_BUILD_TYPE;
  std::printf("  programs: %s  %s (%s build%s)\n", ctx.tolvar.c_str(), ctx.purnox.c_str(), buildType.c_str(),
              buildType == "Release" ? "" : ", not Release: scripts/bench.sh builds one");
  std::printf("  crashmail: %s\n  syncs counted: %s\n", ctx.crashmail.empty() ? "not run" : ctx.crashmail.c_str(),
              ctx.setup.syncCounter.empty() ? "no (bridge_bench_sync.so not found)" : "yes");

  Parts parts;
  // The crashmail pairs need the trees of the import and the export even if those parts are not
  // wanted.
  parts.importTree = wanted(options, "import") || !ctx.crashmail.empty();
  parts.mainTrees = wanted(options, "export") || wanted(options, "pack") || wanted(options, "scan") || !ctx.crashmail.empty();
  parts.scale = wanted(options, "scale");
  parts.memory = wanted(options, "memory");
  // With --only the list alone decides, so --big beside a list without big has no effect.
  parts.big = options.only.empty() ? options.big : wanted(options, "big");

  std::printf("\nWriting the trees in %s\n", ctx.root.c_str());
  std::fflush(stdout);
  const auto generateStart = std::chrono::steady_clock::now();
  const bench::BaseFigures big = writeTemplates(ctx, parts);
  // Flushes the templates now, so that writing them back does not fall into the timed runs.
  bench::syncFileSystem(ctx.root);
  ::malloc_trim(0);
  std::printf("  written in %.1f s\n", secondsSince(generateStart));
  if (::access("/bin/true", X_OK) == 0) {
    // Shows how much of the peaks below is the cost of starting a child at all.
    const bench::ChildRun idle = bench::runChild(ctx.setup, {"/bin/true"}, ctx.root);
    std::printf("  a child that does nothing (/bin/true) peaks at %.1f MiB\n", static_cast<double>(idle.peakKiB) / 1024.0);
  }

  std::vector<Row> mainRows, scaleRows, crashRows, bigRows;
  bench::WorkTree importTree, exportTree;  // the crashmail pairs run on them again
  if (wanted(options, "import")) mainRows.push_back(importPart(ctx, importTree));
  std::vector<std::string> exportFloorArgs;
  if (wanted(options, "export")) mainRows.push_back(exportPart(ctx, exportTree, exportFloorArgs));
  if (wanted(options, "pack")) {
    Row row;
    row.title = "pack a base of " + grouped(sizes.mainBase) + " keeping " + grouped(sizes.packKeep);
    row.ratioTarget = 1.1;
    Row searching;
    searching.title = "  the pack's floor, finding every \";\", against it";
    packPart(ctx, "pack", sizes.mainBase, sizes.packKeep, sizes.reps, row, &searching);
    mainRows.push_back(row);
    mainRows.push_back(searching);
  }
  if (wanted(options, "scan")) {
    Row row;
    row.title = "quiet scan, " + grouped(sizes.scanConferences) + " conferences x " + grouped(sizes.mainBase) +
                " index lines";
    row.ratioTarget = 1.5;
    quietPart(ctx, "scan", sizes.reps, row);
    mainRows.push_back(row);
  }
  if (parts.scale)
    scaleRows.push_back(scalePart(ctx));
  if (parts.memory) scaleRows.push_back(importMemoryPart(ctx));
  if (!ctx.crashmail.empty()) {
    crashRows.push_back(tossPart(ctx, importTree));
    crashmailScanPart(ctx, exportTree, false, exportFloorArgs, crashRows);
    crashmailScanPart(ctx, exportTree, true, exportFloorArgs, crashRows);
  }
  if (parts.big) {
    const long keep = std::max(1L, big.records / 10);
    Row pack;
    pack.title = "pack a " + mebibytes(big.textBytes) + " base keeping " + grouped(keep);
    // In KiB, so 16 MiB. With no ratio target set, printRows judges the row by this peak.
    pack.peakTargetKiB = 16 * 1024;
    packPart(ctx, "big-pack", big.records, keep, sizes.scaleReps, pack);
    bigRows.push_back(pack);
    Row quiet;
    quiet.title = "quiet scan of a " + mebibytes(big.textBytes) + " base";
    quiet.peakTargetKiB = 16 * 1024;
    quietPart(ctx, "big-scan", sizes.scaleReps, quiet);
    bigRows.push_back(quiet);
  }

  std::printf("\n%s\n", std::string(118, '=').c_str());
  printRows("Each pass against its floor (the same bytes, moved by a minimal reader/writer)", "program", "floor",
            mainRows);
  printRows("Scaling: the same passes on a large and on a small base, a large import against a small one", "large", "small", scaleRows);
  printRows("Against crashmail doing the same job", "tolvar", "crashmail", crashRows);
  printRows("Peak memory on a 1 GiB base", "program", "floor", bigRows);
  printLegend(sizes);
  std::printf("\n  whole benchmark: %.0f s\n", secondsSince(benchStart));

  // After the last run and before the temporary folder is removed.
  bench::stopLauncher(ctx.setup);
  const bool failed = anyProblem(mainRows) || anyProblem(scaleRows) || anyProblem(crashRows) || anyProblem(bigRows);
  if (options.keepTree) {
    std::printf("\nTree kept in %s\n", ctx.root.c_str());
  } else {
    fs::remove_all(ctx.root, ec);
    if (ec) std::fprintf(stderr, "bridge_bench: cannot remove %s: %s\n", ctx.root.c_str(), ec.message().c_str());
  }
  return failed ? 1 : 0;
}
