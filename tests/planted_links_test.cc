// Symbolic links planted in the BBS tree or the working folder by another
// local user: no program writes, creates, renames, removes or reads as data
// a file through such a link. The file gets an error line naming it and
// "is a link owned by another user", its conference waits, and the file the
// link points at stays as it was. A link of the sysop's own keeps working.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/programs/fault_tree.h"
#include "wendrick/message_check.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::runToEnd;
using testing_support::TempTree;

// Another user's id: the test makes the links and gives them away, which
// only root may do.
constexpr uid_t kOtherUser = 65534;

void plantLink(const TempTree& tree, const std::string& name, const fs::path& target, uid_t owner) {
  fs::remove(tree.path(name));
  fs::create_symlink(target, tree.path(name));
  ASSERT_EQ(::lchown(tree.path(name).c_str(), owner, static_cast<gid_t>(-1)), 0);
}

[[maybe_unused]] long highestOf(const TempTree& tree, const std::string& dir) {
  return decodeStateRecord(tree.read("bbs/" + dir + "/tolvar.dat")).highest;
}

int runWendrick(const TempTree& tree) {
  testing_support::ScopedCurrentDir here(tree.root());
  console::Screen screen;
  return runMessageCheck(screen);
}

struct Planted {
  const char* name;  // the link, in the tree
  Program program;
  bool purnoxFirst = false;  // a Tolvar run first, so that Purnox has work
};

TEST(PlantedLinks, AnotherUsersLinkIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const testing_support::FaultConference& general = testing_support::kFaultConferences[0];
  // What uninterrupted runs leave.
  TempTree reference;
  testing_support::buildFaultTree(reference);
  ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
  const testing_support::TreeFiles afterTolvar = testing_support::bbsSnapshot(reference);
  ASSERT_EQ(runToEnd(reference, Program::Purnox), 0);
  const testing_support::TreeFiles afterPurnox = testing_support::bbsSnapshot(reference);

  const Planted cases[] = {
      {"bbs/GENERAL/message.txt", Program::Tolvar},
      {"bbs/GENERAL/message.ndx", Program::Tolvar},
      {"bbs/GENERAL/tolvar.jnl", Program::Tolvar},
      {"bbs/GENERAL/tolvar.dat", Program::Tolvar},
      {"bbs/GENERAL/dunletr.dat", Program::Tolvar},
      {"bbs/message.dat", Program::Tolvar},
      {"bbs/GENERAL/10.msg", Program::Tolvar},
      {"bbs/GENERAL/origin", Program::Tolvar},
      {"Tolvar.log", Program::Tolvar},
      {"Echotoss.log", Program::Tolvar},
      {"bbs/GENERAL/message.txt.new", Program::Purnox, true},
      {"bbs/GENERAL/message.txt", Program::Purnox, true},
      {"bbs/GENERAL/2.msg", Program::Purnox, true},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree outside;
    // What the link points at: a stored message, which N.msg and message
    // data would take in, or anything else.
    const std::string victim = testing_support::networkMessage(general, 10) + "a private file\r\n";
    outside.write("victim", victim);
    TempTree tree;
    testing_support::buildFaultTree(tree);
    if (c.purnoxFirst) {
      ASSERT_EQ(runToEnd(tree, Program::Tolvar), 0);
    }
    const bool existed = tree.exists(c.name);
    const std::string original = tree.read(c.name);
    plantLink(tree, c.name, outside.path("victim"), kOtherUser);

    EXPECT_EQ(runToEnd(tree, c.program), 1);
    EXPECT_EQ(outside.read("victim"), victim);
    EXPECT_TRUE(fs::is_symlink(tree.path(c.name)));
    const std::string name(c.name);
    if (name != "Tolvar.log") {
      const std::string log = tree.read("Tolvar.log");
      EXPECT_NE(log.find(name.substr(name.rfind('/') + 1) + ": " + platform::kForeignLinkReason),
                std::string::npos)
          << log;
    }
    EXPECT_TRUE(testing_support::indexMatchesText(tree, "NETMAIL"));
    // Once the sysop has taken the link away, the next run does what waited.
    fs::remove(tree.path(c.name));
    if (existed) tree.write(c.name, original);
    EXPECT_EQ(runToEnd(tree, c.program), 0);
    if (c.program == Program::Tolvar) {
      // A stored message that waited comes in after the others: the same
      // records, each once, in another order.
      testing_support::TreeFiles files = testing_support::bbsSnapshot(tree);
      testing_support::TreeFiles expected = afterTolvar;
      if (name.ends_with(".msg")) {
        EXPECT_TRUE(testing_support::eachLiveOnce(tree, "GENERAL",
                                                  testing_support::allNumbers(general, 0, false)));
        EXPECT_TRUE(testing_support::indexMatchesText(tree, "GENERAL"));
        for (const char* ordered : {"bbs/GENERAL/message.txt", "bbs/GENERAL/message.ndx"}) {
          files.erase(ordered);
          expected.erase(ordered);
        }
      }
      EXPECT_TRUE(testing_support::sameFiles(files, expected));
    } else {
      EXPECT_TRUE(testing_support::sameFiles(
          testing_support::withoutTrimmed(testing_support::bbsSnapshot(tree), afterTolvar,
                                          afterPurnox),
          afterPurnox));
    }
  }
}

TEST(PlantedLinks, WendricksLogsThroughAnotherUsersLinkAreLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  for (const char* name : {"BBS.log", "quellin.log"}) {
    SCOPED_TRACE(name);
    TempTree outside;
    outside.write("victim", "User entered message.\r\n");
    TempTree tree;
    tree.write("quellin.log", "Caller logged off.\r\n");
    plantLink(tree, name, outside.path("victim"), kOtherUser);
    EXPECT_EQ(runWendrick(tree), 1);
    EXPECT_EQ(outside.read("victim"), "User entered message.\r\n");
    EXPECT_TRUE(fs::is_symlink(tree.path(name)));
  }
}

// The sysop's own link (root's, when root runs the test) is followed: the
// conference's message text may live elsewhere.
TEST(PlantedLinks, TheSysopsOwnLinkIsFollowed) {
  TempTree reference;
  testing_support::buildFaultTree(reference);
  ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
  TempTree elsewhere;
  TempTree tree;
  testing_support::buildFaultTree(tree);
  elsewhere.write("message.txt", tree.read("bbs/GENERAL/message.txt"));
  plantLink(tree, "bbs/GENERAL/message.txt", elsewhere.path("message.txt"), ::geteuid());
  EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
  EXPECT_EQ(elsewhere.read("message.txt"), reference.read("bbs/GENERAL/message.txt"));
  EXPECT_EQ(highestOf(tree, "GENERAL"), highestOf(reference, "GENERAL"));
}

}  // namespace
