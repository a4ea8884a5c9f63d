// Progress bars: a bar tells the controller that was current when it began, never one that
// was globally blocked then or has been replaced since.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uzlib/progressbar.h"

namespace {

using uZ::ProgressBar;

class Recorder : public ProgressBar::ProgressBarControl {
 public:
  // Each event becomes a line of text, so that a test can compare calls, their order and their
  // values in one go.
  void barBegan(const ProgressBar& bar) override { seen.push_back("began " + bar.text().stringUTF8()); }
  void barMoved(const ProgressBar& bar) override { seen.push_back("moved " + std::to_string(bar.position())); }
  void barEnded(const ProgressBar& bar) override { seen.push_back("ended " + bar.text().stringUTF8()); }
  std::vector<std::string> seen;
};

class ProgressBars : public ::testing::Test {
 protected:
  // setTheBar returns the controller it replaces, which is kept for TearDown.
  void SetUp() override { framework_ = ProgressBar::ProgressBarControl::setTheBar(&recorder_); }
  // The recorder ends with the fixture, so the former controller has to be back in place before
  // that.
  void TearDown() override { ProgressBar::ProgressBarControl::setTheBar(framework_); }
  Recorder recorder_;
  ProgressBar::ProgressBarControl* framework_ = nullptr;
};

TEST_F(ProgressBars, TellTheirControllerWhileItIsCurrentAndNotBlocked) {
  {
    // The bar reports its end from its destructor, hence the inner block: the last line is there
    // only once it closes.
    ProgressBar bar(L"Reading", 10, ProgressBar::Unit::Bytes);
    bar.setPosition(4);
    EXPECT_EQ(bar.position(), 4u);
  }
  EXPECT_EQ(recorder_.seen, (std::vector<std::string>{"began Reading", "moved 4", "ended Reading"}));

  recorder_.seen.clear();
  recorder_.enterGlobalBlock();
  {
    ProgressBar hidden(L"Hidden", 3);
    // The block is lifted before the bar moves, so the silence comes from how the bar began and
    // not from its present state.
    recorder_.leaveGlobalBlock();
    hidden.setPosition(1);  // began blocked: stays hidden
  }
  EXPECT_TRUE(recorder_.seen.empty());

  Recorder other;
  {
    ProgressBar bar(L"Moved away", 0);
    ProgressBar::ProgressBarControl::setTheBar(&other);
    bar.setPosition(2);
  }
  // Once replaced, the recorder hears neither the move to 2 nor the end.
  EXPECT_EQ(recorder_.seen, (std::vector<std::string>{"began Moved away"}));
  EXPECT_TRUE(other.seen.empty()) << "a bar stays with the controller it began on";
}

}  // namespace
