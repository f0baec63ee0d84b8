#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/files.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

TEST(HostPath, TurnsSeparatorsAndCollapsesDoubles) {
  TempTree tree;
  ScopedCurrentDir here(tree.root());
  EXPECT_EQ(platform::hostPath(""), ".");
  EXPECT_EQ(platform::hostPath("conf1\\57.msg"), "conf1/57.msg");
  EXPECT_EQ(platform::hostPath("conf1\\\\57.msg"), "conf1/57.msg");
  EXPECT_EQ(platform::hostPath("conf1\\"), "conf1/");
  EXPECT_EQ(platform::hostPath("C:\\BBS\\conf.dat"), "C:/BBS/conf.dat");  // drive not mapped
}

TEST(HostPath, HostAndProgramMeetInTheSameFileWhateverTheCase) {
  TempTree tree;
  tree.write("BBS/CONF1/MESSAGE.TXT", "host line\r\n");
  ScopedCurrentDir here(tree.root());

  EXPECT_EQ(platform::hostPath("bbs\\conf1\\message.txt"), "BBS/CONF1/MESSAGE.TXT");
  ASSERT_TRUE(platform::appendFile("bbs\\conf1\\message.txt", "tolvar line\r\n"));
  EXPECT_EQ(tree.read("BBS/CONF1/MESSAGE.TXT"), "host line\r\ntolvar line\r\n");
  EXPECT_FALSE(tree.exists("BBS/CONF1/message.txt"));
}

TEST(HostPath, MissingFileIsCreatedUnderTheProgramsName) {
  TempTree tree;
  tree.write("BBS/CONF1/MESSAGE.TXT", "");
  ScopedCurrentDir here(tree.root());

  EXPECT_EQ(platform::hostPath("bbs\\conf1\\tolvar.dat"), "BBS/CONF1/tolvar.dat");
  ASSERT_TRUE(platform::createIfMissing("bbs\\conf1\\tolvar.dat"));
  EXPECT_TRUE(tree.exists("BBS/CONF1/tolvar.dat"));
  // Below a missing directory nothing is looked up; the text is kept.
  EXPECT_EQ(platform::hostPath("bbs\\Nowhere\\Tolvar.log"), "BBS/Nowhere/Tolvar.log");
}

TEST(HostPath, AbsolutePathsResolveToo) {
  TempTree tree;
  tree.write("Conf/Origin", "x");
  std::string root = tree.root().string();
  // An absolute host path begins with "/"; the rest may use "\".
  std::string dos = root;
  for (char& c : dos) c = c == '/' ? '\\' : c;
  dos.front() = '/';
  EXPECT_EQ(platform::hostPath(dos + "\\conf\\origin"), root + "/Conf/Origin");
  EXPECT_EQ(platform::hostPath(root + "\\conf\\origin"), root + "/Conf/Origin");
}

// A path built on an empty Dunmere directory begins with "\", the root of the
// DOS drive: it is the current directory, never the root of the file system.
TEST(HostPath, LeadingBackslashIsBelowTheCurrentDirectory) {
  TempTree tree;
  tree.write("QUELLIN.USR", "x");
  tree.write("General/message.txt", "");
  ScopedCurrentDir here(tree.root());
  EXPECT_EQ(platform::hostPath("\\quellin.usr"), "QUELLIN.USR");
  EXPECT_EQ(platform::hostPath("\\\\quellin.usr"), "QUELLIN.USR");  // a Dunmere dir of "\"
  EXPECT_EQ(platform::hostPath("\\GENERAL\\message.txt"), "General/message.txt");
  EXPECT_EQ(platform::hostPath("\\"), ".");
  EXPECT_EQ(platform::hostPath("\\conf.dat"), "conf.dat");  // missing: created here
  EXPECT_EQ(platform::fileLength("\\quellin.usr"), 1);
  EXPECT_TRUE(platform::directoryExists("\\"));
  EXPECT_EQ(platform::hostPath("/etc"), "/etc");
}

TEST(HostPath, EmptyExtensionIsTheFileWithoutOne) {
  for (const char* onDisk : {"origin", "ORIGIN", "origin."}) {
    SCOPED_TRACE(onDisk);
    TempTree tree;
    tree.write(std::string("conf/") + onDisk, "My origin\r\n");
    ScopedCurrentDir here(tree.root());
    EXPECT_EQ(platform::hostPath("conf\\origin.   "), std::string("conf/") + onDisk);
    EXPECT_EQ(platform::hostPath("conf\\origin."), std::string("conf/") + onDisk);
    EXPECT_EQ(platform::fileLength("conf\\origin.   "), 11);
  }
  TempTree empty;
  ScopedCurrentDir here(empty.root());
  EXPECT_FALSE(platform::fileExists("origin.   "));
  // Created, a name with an empty extension is the bare name.
  EXPECT_EQ(platform::hostPath("origin.   "), "origin");
}

TEST(HostPath, PaddingBlanksOfADosNameAreNotPartOfIt) {
  TempTree tree;
  tree.write("conf1/message.txt", "");
  ScopedCurrentDir here(tree.root());
  EXPECT_EQ(platform::hostPath("CONF1   \\MESSAGE .TXT"), "conf1/message.txt");
  EXPECT_EQ(platform::hostPath("CONF2   \\tolvar.dat"), "CONF2/tolvar.dat");
  // A dot with nothing after it ends no name; a name that begins with one keeps it.
  EXPECT_EQ(platform::hostPath("CONF2\\new."), "CONF2/new");
  EXPECT_EQ(platform::hostPath("CONF2\\.profile"), "CONF2/.profile");
  EXPECT_EQ(platform::hostPath("CONF2\\a.b.c"), "CONF2/a.b.c");
}

TEST(HostPath, ExactNameWinsOverOneInAnotherCase) {
  TempTree tree;
  tree.write("Message.txt", "a");
  tree.write("message.txt", "b");
  ScopedCurrentDir here(tree.root());
  EXPECT_EQ(platform::hostPath("message.txt"), "message.txt");
  EXPECT_EQ(platform::hostPath("Message.txt"), "Message.txt");
  EXPECT_EQ(platform::hostPath("MESSAGE.TXT"), "Message.txt");  // first in byte order
}

// Names of few letters are found by trying their spellings, longer ones by
// reading the directory; both ways give the same answers.
TEST(HostPath, ShortAndLongNamesResolveAlike) {
  struct Case {
    std::vector<std::string> onDisk;
    std::string asked;
    std::string found;
  };
  const std::vector<Case> cases = {
      {{"57.MSG"}, "57.msg", "57.MSG"},
      {{"57.mSg", "57.MsG"}, "57.msg", "57.MsG"},  // first in byte order
      {{"57.msg", "57.MSG"}, "57.MSG", "57.MSG"},  // the exact name first
      {{"5.MSG"}, "58.msg", "58.msg"},             // not there: kept as asked
      {{"ORIG."}, "orig", "ORIG."},
      {{"123"}, "123.", "123"},
      {{"MESSAGE.NDX"}, "message.ndx", "MESSAGE.NDX"},
      {{"Message.Ndx", "MESSAGE.NDX"}, "message.ndx", "MESSAGE.NDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    TempTree tree;
    for (const std::string& name : c.onDisk) tree.write("conf/" + name, "x");
    ScopedCurrentDir here(tree.root());
    EXPECT_EQ(platform::hostPath("conf\\" + c.asked), "conf/" + c.found);
  }
}

// With a name cache a folder is listed once; every answer is the one the
// file system gives without it.
TEST(NameCache, AnswersAsWithoutIt) {
  const std::vector<std::string> onDisk = {"57.MSG", "57.mSg", "Message.txt", "message.txt",
                                           "ORIGIN.", "tolvar.dat", "MESSAGE.NDX"};
  const std::vector<std::string> asked = {
      "conf\\57.msg",       "conf\\57.MSG",        "conf\\58.msg",      "conf\\message.txt",
      "conf\\MESSAGE.TXT",  "conf\\origin.   ",    "conf\\origin",      "conf\\TOLVAR.DAT ",
      "conf\\message.ndx",  "CONF\\sub\\x.msg",   "conf\\sub",         "conf\\",
      "nowhere\\57.msg",    "conf\\57.msg.tmp",    "\\conf\\Message.Txt", "conf\\..\\conf\\57.msg"};
  TempTree tree;
  for (const std::string& name : onDisk) tree.write("conf/" + name, "x");
  tree.write("conf/Sub/X.MSG", "x");
  ScopedCurrentDir here(tree.root());
  std::vector<std::string> plain;
  for (const std::string& path : asked) plain.push_back(platform::hostPath(path));
  platform::NameCache cache;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(platform::hostPath(asked[i]), plain[i]) << asked[i];
  }
}

// The cache follows what the program itself creates, renames and removes,
// names in another case included.
TEST(NameCache, FollowsTheProgramsOwnChanges) {
  TempTree tree;
  tree.write("conf/OLD.MSG", "x");
  ScopedCurrentDir here(tree.root());
  platform::NameCache cache;
  EXPECT_EQ(platform::hostPath("conf\\57.msg.tmp"), "conf/57.msg.tmp");  // lists conf
  ASSERT_TRUE(platform::writeFile("conf\\57.MSG.TMP", "bytes"));
  EXPECT_EQ(platform::hostPath("conf\\57.msg.tmp"), "conf/57.MSG.TMP");
  bool leftBehind = true;
  ASSERT_EQ(platform::renameToNewName("conf\\57.msg.tmp", "conf\\57.Msg", leftBehind),
            platform::NewFileResult::Written);
  EXPECT_FALSE(leftBehind);
  EXPECT_EQ(platform::hostPath("conf\\57.msg"), "conf/57.Msg");
  EXPECT_FALSE(platform::fileExists("conf\\57.msg.tmp"));
  // A name taken in another case is refused like the exact name, and
  // nothing is replaced.
  ASSERT_TRUE(platform::writeFile("conf\\58.msg.tmp", "other"));
  EXPECT_EQ(platform::renameToNewName("conf\\58.msg.tmp", "conf\\57.MSG", leftBehind),
            platform::NewFileResult::Exists);
  EXPECT_EQ(tree.read("conf/57.Msg"), "bytes");
  ASSERT_TRUE(platform::deleteFile("conf\\58.msg.tmp"));
  EXPECT_EQ(platform::hostPath("conf\\57.MSG.TMP"), "conf/57.MSG.TMP");  // gone: kept as asked
  ASSERT_TRUE(platform::renameFile("conf\\old.msg", "conf\\New.msg"));
  EXPECT_EQ(platform::hostPath("conf\\old.msg"), "conf/old.msg");
  EXPECT_EQ(platform::hostPath("conf\\NEW.MSG"), "conf/New.msg");
  ASSERT_TRUE(platform::replaceFile("conf\\STATE.DAT", "state"));
  EXPECT_EQ(platform::hostPath("conf\\state.dat"), "conf/STATE.DAT");
  EXPECT_EQ(platform::hostPath("conf\\state.dat.tmp"), "conf/state.dat.tmp");
  {
    platform::File file = platform::File::open("conf\\Tolvar.JNL", platform::File::Mode::ReadWrite);
    ASSERT_TRUE(file.ok());
  }
  EXPECT_EQ(platform::hostPath("conf\\TOLVAR.jnl"), "conf/Tolvar.JNL");
  EXPECT_EQ(platform::deleteFiles("conf\\", "*.msg"), 2);
  EXPECT_EQ(platform::hostPath("conf\\new.msg"), "conf/new.msg");
  EXPECT_EQ(platform::hostPath("conf\\57.msg"), "conf/57.msg");
}

// What another program changes while a cache lives is not seen; the next
// cache sees it.
TEST(NameCache, EndsWithItsScope) {
  TempTree tree;
  tree.write("conf/a.txt", "x");
  ScopedCurrentDir here(tree.root());
  {
    platform::NameCache cache;
    EXPECT_EQ(platform::hostPath("conf\\NEWS.TXT"), "conf/NEWS.TXT");
    tree.write("conf/news.txt", "x");
    EXPECT_EQ(platform::hostPath("conf\\NEWS.TXT"), "conf/NEWS.TXT");
  }
  platform::NameCache cache;
  EXPECT_EQ(platform::hostPath("conf\\NEWS.TXT"), "conf/news.txt");
}

namespace {

// What a folder's searches and existence tests answer, in the order given.
std::vector<std::string> folderAnswers() {
  std::vector<std::string> answers;
  for (const char* pattern : {"*.msg", "*.tmp", "message.bak", "*.*", "MESSAGE.SWAP"}) {
    for (bool withDirectories : {false, true}) {
      std::string line = std::string(pattern) + (withDirectories ? " +dirs:" : ":");
      for (const platform::DirEntry& entry : platform::searchDirectory("conf\\", pattern, withDirectories))
        line += " " + entry.name + (entry.isDirectory ? "/" : "");
      answers.push_back(line);
    }
  }
  for (const char* name : {"57.msg", "57.MSG", "message.bak", "message.swap", "MESSAGE.TXT.NEW",
                           "message.ndx.new", "sub", "link.msg", "gone.msg", "tolvar.dat.tmp"}) {
    const std::string path = std::string("conf\\") + name;
    answers.push_back(std::string(name) + ": " + (platform::fileExists(path) ? "file " : "none ") +
                      std::to_string(platform::fileLength(path)));
  }
  answers.push_back(std::string("readable: ") + (platform::directoryReadable("conf\\") ? "yes" : "no"));
  answers.push_back(std::string("missing readable: ") +
                    (platform::directoryReadable("nowhere\\") ? "yes" : "no"));
  return answers;
}

}  // namespace

// The listing a cache keeps answers the folder's searches and the tests of
// a file's existence as the file system does without it, also after the
// program's own changes.
TEST(NameCache, ListsAndFindsAsWithoutIt) {
  TempTree tree;
  for (const char* name : {"57.MSG", "8.msg", "message.bak", "Message.Swap", "message.txt.new",
                           "1.msg.tmp", "x.TMP", ".hidden.msg", "gone.msg"})
    tree.write(std::string("conf/") + name, std::string(std::strlen(name), 'x'));
  tree.write("conf/sub/a.msg", "x");
  tree.write("conf/dir.msg/a", "x");
  ScopedCurrentDir here(tree.root());
  ASSERT_EQ(::symlink("8.msg", "conf/link.msg"), 0);
  ASSERT_EQ(::symlink("nowhere.msg", "conf/dangling.msg"), 0);
  const std::vector<std::string> plain = folderAnswers();
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain[0].find(" 57.MSG"), std::string::npos);     // files of either case,
  EXPECT_NE(plain[0].find(" link.msg"), std::string::npos);   // a link to a file,
  EXPECT_EQ(plain[0].find("dangling"), std::string::npos);    // not one to nothing,
  EXPECT_EQ(plain[0].find("dir.msg"), std::string::npos);     // nor a folder
  EXPECT_NE(plain[1].find(" dir.msg/"), std::string::npos);  // unless asked for
  {
    platform::NameCache cache;
    EXPECT_EQ(folderAnswers(), plain);
    EXPECT_EQ(folderAnswers(), plain);
  }
  // The program's own changes, with and without a cache, in the same order.
  const auto change = [] {
    EXPECT_TRUE(platform::writeFile("conf\\tolvar.dat.tmp", "state"));
    EXPECT_TRUE(platform::deleteFile("conf\\message.bak"));
    EXPECT_TRUE(platform::replaceByRename("conf\\message.txt.new", "conf\\message.ndx.new"));
    EXPECT_TRUE(platform::writeFile("conf\\59.msg", "new"));
    EXPECT_TRUE(platform::deleteFile("conf\\gone.msg"));
    EXPECT_TRUE(platform::writeFile("conf\\gone.msg", "back"));
  };
  const auto sorted = [](std::vector<std::string> answers) {
    for (std::string& line : answers) {
      std::vector<std::string> words;
      std::size_t at = line.find(':');
      std::string head = line.substr(0, at + 1);
      for (std::size_t from = at + 1; from < line.size();) {
        const std::size_t next = line.find(' ', from + 1);
        words.push_back(line.substr(from, next - from));
        from = next == std::string::npos ? line.size() : next;
      }
      std::sort(words.begin(), words.end());
      line = head;
      for (const std::string& w : words) line += w;
    }
    return answers;
  };
  TempTree other;
  std::filesystem::copy(tree.root() / "conf", other.root() / "conf",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  std::vector<std::string> changedPlain;
  {
    ScopedCurrentDir there(other.root());
    change();
    changedPlain = sorted(folderAnswers());
  }
  platform::NameCache cache;
  EXPECT_EQ(folderAnswers(), plain);
  change();
  EXPECT_EQ(sorted(folderAnswers()), changedPlain);
}

// A cache of folders only answers as without a cache, and, keeping no
// names, sees a file another program makes meanwhile.
TEST(NameCache, OfFoldersOnlyKeepsNoNames) {
  TempTree tree;
  tree.write("Conf/57.MSG", "x");
  tree.write("conf2/a.txt", "x");
  ScopedCurrentDir here(tree.root());
  const std::vector<std::string> asked = {"conf\\57.msg", "CONF\\58.msg", "conf2\\A.TXT", "nowhere\\x",
                                          "conf\\", "conf\\news.txt"};
  std::vector<std::string> plain;
  for (const std::string& path : asked) plain.push_back(platform::hostPath(path));
  const std::vector<std::string> answers = folderAnswers();
  platform::NameCache folders(platform::NameCache::Kind::Folders);
  for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(platform::hostPath(asked[i]), plain[i]) << asked[i];
  EXPECT_EQ(folderAnswers(), answers);
  tree.write("Conf/NEWS.TXT", "x");
  EXPECT_EQ(platform::hostPath("conf\\news.txt"), "Conf/NEWS.TXT");
  EXPECT_TRUE(platform::fileExists("conf\\news.txt"));
}

TEST(SameNameIgnoringCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(platform::sameNameIgnoringCase("Tolvar.CFG", "tolvar.cfg"));
  EXPECT_FALSE(platform::sameNameIgnoringCase("tolvar.cfg", "tolvar.cf"));
  EXPECT_FALSE(platform::sameNameIgnoringCase("\x84", "\x8e"));  // CP437 a/A umlaut stay apart
  EXPECT_FALSE(platform::sameNameIgnoringCase("[", "{"));
}

}  // namespace
