/*
 * Runs reserveSerials against real files in a temporary directory that is made the current one,
 * and checks the block handed out, the bytes left in Tolvar.ser and the failure text. A fresh
 * MessageSerialState plays a new run, while reusing one plays a later pass of the same run.
 */
#include "tolvar/message_serial_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

class SerialStateFile : public ::testing::Test {
 protected:
  // tree_ is declared before cwd_ and so exists when its root is entered. Members are destroyed in
  // reverse order, so cwd_ goes before the tree does.
  SerialStateFile() : cwd_(tree_.root()) {}

  bool reserve(MessageSerialState& state, std::uint32_t clock, std::uint32_t count) {
    failure_.clear();
    return reserveSerials(state, clock, count, block_, failure_);
  }

  TempTree tree_;
  ScopedCurrentDir cwd_;
  SerialBlock block_;
  std::string failure_;
};

TEST_F(SerialStateFile, EveryReservationIsOnRecordBeforeItIsUsed) {
  MessageSerialState run;
  ASSERT_TRUE(reserve(run, 0x66000000, 3));
  EXPECT_EQ(block_.first, 0x66000000u);
  EXPECT_EQ(block_.last, 0x66000002u);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "66000002\r\n");
  EXPECT_FALSE(tree_.exists("Tolvar.ser.tmp"));

  // Same second, next conference of the run.
  ASSERT_TRUE(reserve(run, 0x66000000, 1));
  EXPECT_EQ(block_.first, 0x66000003u);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "66000003\r\n");

  // The next run reads the file again, still in the same second.
  MessageSerialState nextRun;
  // nextRun starts with lastWritten 0, so 0x66000004 can come only from the 66000003 in the file.
  ASSERT_TRUE(reserve(nextRun, 0x66000000, 2));
  EXPECT_EQ(block_.first, 0x66000004u);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "66000005\r\n");
}

TEST_F(SerialStateFile, ReadOncePerRunAndNeverLowered) {
  MessageSerialState run;
  ASSERT_TRUE(reserve(run, 100, 1));
  tree_.write("Tolvar.ser", "5\r\n");  // lowered behind the run's back
  // The state is already loaded, so the 5 is not read: 100 + 1 gives 101, written as hexadecimal
  // 65.
  ASSERT_TRUE(reserve(run, 100, 1));
  EXPECT_EQ(block_.first, 101u);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "65\r\n");
}

TEST_F(SerialStateFile, FailuresNameTheFileAndTheReasonAndHandOutNothing) {
  struct Case {
    const char* what;
    std::string path;
    std::string prepare;  // contents of Tolvar.ser, or "dir" for a directory
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"garbled", "Tolvar.ser", "not a serial\r\n", "Tolvar.ser holds no message serial"},
      {"empty", "Tolvar.ser", "", "Tolvar.ser holds no message serial"},
      {"a directory", "Tolvar.ser", "dir", "Tolvar.ser cannot be read (Is a directory)"},
      {"folder missing", "gone\\Tolvar.ser", "-",
       "gone\\Tolvar.ser cannot be written (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left, be it a file or a directory; "-" then leaves the name
    // missing.
    std::filesystem::remove_all(tree_.path("Tolvar.ser"));
    if (c.prepare == "dir") {
      std::filesystem::create_directory(tree_.path("Tolvar.ser"));
    } else if (c.prepare != "-") {
      tree_.write("Tolvar.ser", c.prepare);
    }
    MessageSerialState state;
    state.path = c.path;
    // Reset so that the 0 expected below shows that a failed call leaves the block alone.
    block_ = {};
    EXPECT_FALSE(reserve(state, 1000, 2));
    EXPECT_EQ(failure_, c.failure);
    EXPECT_EQ(block_.first, 0u);
    // These cases fail while reading, before anything is written, so the old contents must still
    // be there.
    if (c.prepare != "dir" && c.prepare != "-") {
      EXPECT_EQ(tree_.read("Tolvar.ser"), c.prepare);  // left as it was
    }
  }
}

TEST_F(SerialStateFile, SerialsOfAFailedWriteAreNotHandedOutAgain) {
  MessageSerialState state;
  state.path = "gone\\Tolvar.ser";
  // The missing folder counts as no serial yet when read, so the call fails only at the write,
  // after lastWritten has gone up to 1001. That is why the next call gets 1002 although the clock
  // still says 1000.
  EXPECT_FALSE(reserve(state, 1000, 2));  // 1000 and 1001 may be anywhere now
  std::filesystem::create_directory(tree_.path("gone"));
  ASSERT_TRUE(reserve(state, 1000, 1));
  EXPECT_EQ(block_.first, 1002u);
}

}  // namespace
