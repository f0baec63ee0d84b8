/*
 * Lays out a small two-conference BBS in a temporary tree, runs the programs on it in this process
 * and checks the files they leave. The counts in kFaultConferences drive both the files written
 * and the message numbers expected back, so the two stay in step. The checks read the tree again
 * from disk. The host's part is played by appending a record and its index line, after which
 * Tolvar must run before expectHostWritingCaughtUp is called.
 */
#include "tests/support/programs/fault_tree.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "common/base_journal.h"
#include "common/conference.h"
#include "common/message_base.h"
#include "console/screen.h"
#include "platform/files.h"
#include "purnox/message_base_pack.h"
#include "purnox/purnox_run.h"
#include "tests/support/user_list_line.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/mail_bridge.h"

namespace testing_support {

namespace fs = std::filesystem;

// GENERAL gets caller records 1 to 9 in message.txt and stored files 1 to 6 and 10 to 13; NETMAIL
// gets records 1 to 5 and files 1 to 3 and 6 to 7. The N in the flags makes buildFaultTree address
// the records as netmail.
const FaultConference kFaultConferences[2] = {
    {"GENERAL", 1, "General", "EO", 6, 3, 4},
    {"NETMAIL", 2, "Netmail", "N", 3, 2, 2},
};

namespace {

// Right-aligns the number, so 42 gets four blanks in front. It must fit in six characters, as the
// unsigned subtraction would wrap for a longer one.
std::string number6(long n) {
  std::string s = std::to_string(n);
  return std::string(6 - s.size(), ' ') + s;
}

}  // namespace

// The fixed start of the header line is 13 characters long, and indexMatchesText looks for the
// number right behind it; a change here must be made there too.
std::string hostRecord(const FaultConference& c, long n, const std::string& to) {
  return ";;;0000;0002;" + std::to_string(n) + "\r\n             To:  " + to +
         "\r\n           From:  Mary Jones\r\n        Subject:  " + c.name + " caller " +
         std::to_string(n) + "\r\n           Date:  12-30-26   Time:  10:11am      Conf: " +
         c.name + "\r\n \r\n  Body of caller message " + std::to_string(n) + ".\r\n";
}

// The number goes into the subject, the message id and the body, so a message that ends up under
// another's number shows in a byte comparison. Lines end in a bare CR.
std::string networkMessage(const FaultConference& c, long n) {
  FtsMsgHeader h;
  h.fromUserName = "Pat Network";
  h.toUserName = "All";
  h.subject = c.name + " network " + std::to_string(n);
  h.dateTime = "30 Dec 26  20:15:00";
  h.origNet = 254;
  h.origNode = 1;
  h.destNet = 254;
  h.destNode = 108;
  std::string text = "\x01MSGID: 2:254/1 abcd" + std::to_string(n) +
                     "\rHello from the network, message " + std::to_string(n) +
                     ".\r\rSecond paragraph.\r--- Tosser\r * Origin: Far away (2:254/1)\r"
                     "SEEN-BY: 254/1 108\r\x01PATH: 254/1\r";
  return encodeFtsHeader(h) + text;
}

void buildFaultTree(const TempTree& tree) {
  std::string cfg = "address,2:254/108\r\naddress,1:234/5\r\norigin,The Fault Test BBS\r\n"
                    "dunmere,bbs\r\nfidolist,bbs\\Fidouser.lst\r\n";
  std::string confDat = "0;Main\r\n\r\nx\r\nx\r\nx\r\n";
  for (const FaultConference& c : kFaultConferences) {
    cfg += "area," + std::to_string(c.number) + "," + c.name + ",2:254/108," + c.flags +
           ",3 messages\r\n";
    confDat += std::to_string(c.number) + ";" + c.name + "\r\n" + c.dir + "\\\r\nx\r\nx\r\nx\r\n";
    std::string text;
    std::string index;
    for (long n = 1; n <= c.oldMessages + c.newBbs; ++n) {
      const bool netmail = c.flags.find('N') != std::string::npos;
      // The waiting netmail records 4 and 5 cover both ways of addressing: even numbers carry the
      // address in the To field, odd ones a bare name that the Fidouser.lst written below lists.
      const std::string to = !netmail ? "All" : (n % 2 == 0 ? "John Smith (1:234/56)" : "Ann Lee");
      // The offset is the text's size before the record is added, so the index line must be built
      // first; record 1 gets offset 0.
      index += number6(n) + ";0000;0002;" + std::to_string(text.size()) + "\r\n";
      text += hostRecord(c, n, to);
    }
    tree.write("bbs/" + c.dir + "/message.txt", text);
    tree.write("bbs/" + c.dir + "/message.ndx", index);
    ConfStateRecord state;
    state.name = c.name;
    state.confNumber = static_cast<std::int32_t>(c.number);
    state.highest = static_cast<std::int32_t>(c.oldMessages);
    tree.write("bbs/" + c.dir + "/tolvar.dat", encodeStateRecord(state));
    for (long n = 1; n <= c.oldMessages; ++n)
      tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
    const long first = c.oldMessages + c.newBbs + 1;
    for (long n = first; n < first + c.newStored; ++n)
      tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
  }
  tree.write("Tolvar.cfg", cfg);
  tree.write("bbs/conf.dat", confDat);
  tree.write("bbs/quellin.usr", "Sysop;;;1<\r\nMary Jones;x;y;2<\r\nPat Network;x;y;3<\r\n");
  tree.write("bbs/Fidouser.lst", userListLine("Lee, Ann", "2:254/77"));
  tree.write("bbs/message.dat", "MAIN/000000/000000\r\n");
}

// Continues behind the last stored number, giving GENERAL 14 to 83 as well. A test that then uses
// allNumbers has to pass 70 as `extraStored`.
void addManyStored(const TempTree& tree) {
  const FaultConference& c = kFaultConferences[0];
  const long first = c.oldMessages + c.newBbs + c.newStored + 1;
  for (long n = first; n < first + 70; ++n)
    tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
}

// The current directory belongs to the whole process, so runs must not overlap in threads. `here`
// is declared first and therefore restored last.
int runToEnd(const TempTree& tree, Program program) {
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  platform::FixedClock clock(kFaultTreeNow);
  return program == Program::Tolvar ? runMailBridge(screen, clock) : runPurnox(screen, clock);
}

RecordedRun recordRun(const TempTree& tree, Program program) {
  RecordedRun run;
  // Must come before the program runs, because the recorded changes are applied to this state.
  run.start = readDisk(tree.root().string());
  platform::changes::startRecording();
  run.status = runToEnd(tree, program);
  run.changes = platform::changes::stopRecording();
  return run;
}

// Takes in only what is below bbs/, so files in the tree's top, such as logs, do not count as
// differences between runs.
TreeFiles bbsSnapshot(const TempTree& tree) {
  TreeFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path("bbs"))) {
    if (!entry.is_regular_file()) continue;
    // The note is the programs' own record of work in progress.
    if (entry.path().filename() == kBaseJournalName) continue;
    std::string name = fs::relative(entry.path(), tree.root()).string();
    std::string bytes = tree.read(name);
    const std::size_t msgid = bytes.find("\x01MSGID: ");
    // Cuts from the control byte up to the CR, which stays; without a CR the rest of the file
    // goes. Only the first id in a file is masked.
    if (msgid != std::string::npos) bytes.erase(msgid, bytes.find('\r', msgid) - msgid);
    files[name] = bytes;
  }
  return files;
}

::testing::AssertionResult sameFiles(const TreeFiles& actual, const TreeFiles& expected) {
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      differences += "\n  " + name + " is missing";
      continue;
    }
    if (found->second == bytes) continue;
    // Ends at the first unequal byte, or at the shorter length when one file is the start of the
    // other. The excerpts begin 20 bytes earlier: a difference at byte 100 shows bytes 80 to 139.
    std::size_t at = 0;
    while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at]) ++at;
    differences += "\n  " + name + " differs from byte " + std::to_string(at) + " (" +
                   std::to_string(found->second.size()) + " bytes, expected " +
                   std::to_string(bytes.size()) + "): \"" +
                   found->second.substr(at > 20 ? at - 20 : 0, 60) + "\" where \"" +
                   bytes.substr(at > 20 ? at - 20 : 0, 60) + "\" was expected";
  }
  for (const auto& [name, bytes] : actual)
    if (expected.count(name) == 0) differences += "\n  " + name + " is there too";
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the files differ:" << differences;
}

::testing::AssertionResult indexMatchesText(const TempTree& tree, const std::string& dir) {
  const std::string text = tree.read("bbs/" + dir + "/message.txt");
  std::vector<std::string> lines;
  platform::splitLines(tree.read("bbs/" + dir + "/message.ndx"), platform::LineReader::LineEnds::Dos,
                       lines);
  // A line of blanks is one a repair took out in place: it points nowhere.
  std::erase_if(lines, [](const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
  });
  std::vector<std::string> textLines;
  platform::splitLines(text, platform::LineReader::LineEnds::Dos, textLines);
  const long headers = static_cast<long>(
      std::count_if(textLines.begin(), textLines.end(), [](const std::string& l) {
        return isPackHeaderLine(l) && l[0] != kDroppedStatus;
      }));
  if (headers != static_cast<long>(lines.size()))
    return ::testing::AssertionFailure() << dir << ": " << headers << " records, " << lines.size()
                                         << " index lines";
  for (const std::string& line : lines) {
    const long number = indexLineNumber(line);
    const std::size_t offset = std::stoul(line.substr(line.rfind(';') + 1));
    // The CR LF is part of the comparison so that an index line for 1 does not accept a record
    // numbered 12.
    const std::string expected = std::to_string(number) + "\r\n";
    if (offset >= text.size() || text.compare(offset + 13, expected.size(), expected) != 0 ||
        !isHeaderLine(text.substr(offset, 13)))
      return ::testing::AssertionFailure() << dir << ": index line " << line << " is off";
  }
  return ::testing::AssertionSuccess();
}

std::set<std::string> listedAreas(const TempTree& tree) {
  std::vector<std::string> lines;
  platform::splitLines(tree.read("Echotoss.log"), platform::LineReader::LineEnds::Dos, lines);
  std::set<std::string> names(lines.begin(), lines.end());
  // The set hides repeats, so a smaller size adds a marker name that makes the result differ from
  // a plain list of areas.
  if (names.size() != lines.size()) names.insert("(a name twice)");
  return names;
}

// A file is taken out only if it is a .msg that `before` had and `after` lacks; a message stored
// during the run stays in the comparison.
TreeFiles withoutTrimmed(TreeFiles files, const TreeFiles& before, const TreeFiles& after) {
  for (const auto& [name, bytes] : before) {
    if (name.ends_with(".msg") && after.count(name) == 0) files.erase(name);
  }
  return files;
}

std::vector<long> allNumbers(const FaultConference& c, long extraStored, bool withHost) {
  std::vector<long> numbers;
  for (long n = 1; n <= c.oldMessages + c.newBbs + c.newStored + extraStored; ++n)
    numbers.push_back(n);
  if (withHost) numbers.push_back(kHostNumber);
  return numbers;
}

void appendHostMessage(const TempTree& tree, const FaultConference& c, long number) {
  const std::string textPath = "bbs/" + c.dir + "/message.txt";
  const std::string indexPath = "bbs/" + c.dir + "/message.ndx";
  // Read before the write, because its size is the offset the new index line needs; the record
  // begins at exactly that byte even when the text stops in the middle of a line.
  const std::string text = tree.read(textPath);
  tree.write(textPath, text + hostRecord(c, number, "All"));
  tree.write(indexPath, tree.read(indexPath) + number6(number) + ";0000;0002;" +
                            std::to_string(text.size()) + "\r\n");
}

::testing::AssertionResult eachLiveOnce(const TempTree& tree, const std::string& dir,
                                        const std::vector<long>& numbers) {
  std::vector<std::string> lines;
  platform::splitLines(tree.read("bbs/" + dir + "/message.txt"),
                       platform::LineReader::LineEnds::Dos, lines);
  std::map<long, int> live;
  for (const std::string& line : lines)
    if (isPackHeaderLine(line) && line[0] != kDroppedStatus) ++live[parseHeaderLine(line).number];
  std::string wrong;
  // live[number] adds a zero for an absent number, which is then reported as standing 0 times.
  // Numbers outside the list may stand once, but the next loop reports their repeats.
  for (long number : numbers)
    if (live[number] != 1)
      wrong += " " + std::to_string(number) + " stands " + std::to_string(live[number]) + " times;";
  for (const auto& [number, times] : live)
    if (times > 1 && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
      wrong += " " + std::to_string(number) + " stands " + std::to_string(times) + " times;";
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << dir << ":" << wrong;
}

void expectHostWritingCaughtUp(const TempTree& tree, const std::vector<long>& numbers) {
  const FaultConference& general = kFaultConferences[0];
  EXPECT_TRUE(eachLiveOnce(tree, general.dir, numbers));
  for (const FaultConference& c : kFaultConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
  EXPECT_TRUE(tree.exists("bbs/" + general.dir + "/" + std::to_string(kHostNumber) + ".msg"));
  EXPECT_EQ(leftovers(tree), "");
  // Taken before the second run and the pack: the run must leave these files as they are, whereas
  // the pack may take records out.
  const TreeFiles once = bbsSnapshot(tree);
  EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
  EXPECT_TRUE(sameFiles(bbsSnapshot(tree), once));
  {
    ScopedCurrentDir here(tree.root());
    // 500 is above the other numbers in the trees, so no live record should fall out because of
    // its number.
    EXPECT_EQ(packMessageBase("bbs\\" + general.dir + "\\", kHostNumber, kHostNumber).status,
              PackStatus::Packed);
  }
  EXPECT_TRUE(eachLiveOnce(tree, general.dir, numbers));
  EXPECT_EQ(tree.read("bbs/" + general.dir + "/message.txt").find("\r\nK;;"), std::string::npos);
  EXPECT_TRUE(indexMatchesText(tree, general.dir));
}

// Returns the bare names, each followed by a blank, or an empty string when none is left.
std::string leftovers(const TempTree& tree) {
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".new") || name == "message.swap")
      found += name + " ";
  }
  return found;
}

}  // namespace testing_support
