#include "common/pack_switch.h"

#include <gtest/gtest.h>

namespace {

TEST(PackSwitch, TheNoteReadsBackAndADamagedOneDoesNot) {
  PackSwitch note;
  note.journal.textLength = 28687;
  note.journal.indexedTo = 28687;
  note.textLength = 28687;
  note.textHash = 0xfeedfacecafebeefULL;
  note.indexLength = 1200;
  note.indexHash = 3;
  const std::string bytes = encodePackSwitch(note);
  PackSwitch read;
  ASSERT_TRUE(decodePackSwitch(bytes, read));
  EXPECT_EQ(read, note);
  for (std::size_t at : {std::size_t{20}, bytes.find("switch") + 25, bytes.size() - 5}) {
    std::string damaged = bytes;
    damaged[at] = damaged[at] == '1' ? '2' : '1';
    EXPECT_FALSE(decodePackSwitch(damaged, read)) << at;
  }
  EXPECT_FALSE(decodePackSwitch(bytes.substr(0, bytes.size() / 2), read));
  EXPECT_FALSE(decodePackSwitch("", read));
}

// Only the files the pack wrote are switched in; a new file that never
// reached the disk gives the pack up while nothing depends on it.
TEST(PackSwitch, PlanFollowsWhatIsFound) {
  using F = SwitchFile;
  using A = SwitchPlan::Action;
  struct Case {
    F text, index;
    A action;
    bool renameText, renameIndex, removeNewText, removeNewIndex;
  } cases[] = {
      {F::New, F::New, A::Finish, true, true, false, false},
      {F::Switched, F::New, A::Finish, false, true, false, false},
      {F::Switched, F::Switched, A::Finish, false, false, false, false},
      {F::New, F::Switched, A::Finish, true, false, false, false},
      {F::Lost, F::New, A::Abandon, false, false, false, true},
      {F::Lost, F::Lost, A::Abandon, false, false, false, false},
      {F::New, F::Lost, A::Abandon, false, false, true, false},
      {F::Lost, F::Switched, A::Refuse, false, false, false, false},
      {F::Switched, F::Lost, A::Refuse, false, false, false, false},
      {F::Damaged, F::New, A::Refuse, false, false, false, false},
      {F::New, F::Damaged, A::Refuse, false, false, false, false},
  };
  for (const Case& c : cases) {
    const SwitchPlan plan = planPackSwitch(c.text, c.index);
    SCOPED_TRACE(static_cast<int>(c.text) * 10 + static_cast<int>(c.index));
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.renameText, c.renameText);
    EXPECT_EQ(plan.renameIndex, c.renameIndex);
    EXPECT_EQ(plan.removeNewText, c.removeNewText);
    EXPECT_EQ(plan.removeNewIndex, c.removeNewIndex);
    if (c.action != A::Finish) {
      EXPECT_FALSE(plan.reason.empty());
    }
  }
}

}  // namespace
