#pragma once
// One conference of a BBS tree in a temporary folder, wired into the
// ConferenceContext that Tolvar's passes take: the screen model, a fixed
// clock and Tolvar.log in the tree's root, which is the current directory.
// Each test fixture fills in the configuration and the conference itself.

#include <gtest/gtest.h>

#include <string>

#include "common/config.h"
#include "common/run_log.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "tests/support/temp_tree.h"
#include "tolvar/conference_context.h"

namespace testing_support {

class ConferenceFixture : public ::testing::Test {
 protected:
  explicit ConferenceFixture(const platform::DateTime& now)
      : cwd_(tree_.root()), clock_(now), log_(clock_) {
    context_.config = &config_;
    context_.screen = &screen_;
    context_.clock = &clock_;
    context_.log = &log_;
    log_.open("Tolvar.log");
  }

  // Tolvar.log as the run left it; the log is closed first.
  std::string logText() {
    log_.close();
    return tree_.read("Tolvar.log");
  }

  TempTree tree_;
  ScopedCurrentDir cwd_;
  platform::FixedClock clock_;
  RunLog log_;
  RunConfig config_;
  console::Screen screen_;
  ConferenceContext context_;
};

}  // namespace testing_support
