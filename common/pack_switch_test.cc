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

// A note an older Purnox wrote (version 1) still reads, as that version;
// the version is part of the checked bytes.
TEST(PackSwitch, ANoteOfVersionOneReadsBackAsVersionOne) {
  PackSwitch note;
  note.version = 1;
  note.textLength = 5;
  note.textHash = contentHash("hello");
  const std::string bytes = encodePackSwitch(note);
  EXPECT_NE(bytes.find("\r\ntolvar switch 1 text 0000000000000000005 "), std::string::npos);
  PackSwitch read;
  ASSERT_TRUE(decodePackSwitch(bytes, read));
  EXPECT_EQ(read, note);
  std::string other = bytes;
  other[other.find("switch 1") + 7] = '2';
  EXPECT_FALSE(decodePackSwitch(other, read));
  other[other.find("switch 2") + 7] = '3';
  EXPECT_FALSE(decodePackSwitch(other, read));
}

// Bytes hashed in pieces give the hash of the whole, for either version;
// version 1 is ContentHasher's; a change of a byte, of the order of two
// stripes or of the length changes version 2's.
TEST(PackSwitch, TheFileHashOfPiecesIsTheHashOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 7919) % 251);
  for (int version : {1, 2}) {
    const std::uint64_t whole = switchFileHash(version, bytes);
    for (std::size_t piece : {1, 3, 7, 8, 31, 33, 63, 64, 65, 100, 999}) {
      SwitchFileHasher hasher(version);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        hasher.add(std::string_view(bytes).substr(at, piece));
      EXPECT_EQ(hasher.value(), whole) << version << " " << piece;
    }
  }
  EXPECT_EQ(switchFileHash(1, bytes), contentHash(bytes));
  const std::uint64_t hash = switchFileHash(2, bytes);
  std::string changed = bytes;
  changed[517] ^= 1;
  EXPECT_NE(switchFileHash(2, changed), hash);
  for (std::size_t stripe : {32, 64}) {
    changed = bytes.substr(stripe, stripe) + bytes.substr(0, stripe) + bytes.substr(2 * stripe);
    EXPECT_NE(switchFileHash(2, changed), hash) << stripe;
  }
  EXPECT_NE(switchFileHash(2, bytes + '\0'), hash);
  EXPECT_NE(switchFileHash(2, bytes.substr(0, 999)), hash);
  EXPECT_NE(switchFileHash(2, ""), switchFileHash(2, std::string(1, '\0')));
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
