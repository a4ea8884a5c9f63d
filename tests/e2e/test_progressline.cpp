// The progress line on its own, with a clock and a terminal of the test's: what it shows,
// and that it draws at most ten times a second and never for short work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progressline.h"

namespace {

using yvhost::formatProgress;
using yvhost::ProgressLine;
using yvhost::ProgressState;

TEST(ProgressLine, Formats) {
  struct Case {
    ProgressState state;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{"Reading big.ptx", 0, 1000, true, 0}, "Reading big.ptx    0%"},
      {{"Reading big.ptx", 250'000'000, 1'000'000'000, true, 2.0}, "Reading big.ptx   25%  125.0 MB/s  6 s left"},
      {{"Packing", 30, 40, false, 3.0}, "Packing   75%  10/s  1 s left"},
      {{"Reading big.ptx", 10'000'000, 1'000'000'000, true, 5.0}, "Reading big.ptx    1%  2.0 MB/s  8 min 15 s left"},
      {{"Reading big.ptx", 1200, 1000, true, 1.0}, "Reading big.ptx  100%  0.0 MB/s"},
      {{"Installing Greeter", 0, 0, false, 3.4}, "Installing Greeter...  3 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatProgress(c.state), c.shown);
}

class Drawn : public ::testing::Test {
 protected:
  ProgressLine line_{[this](const std::string& s) { out_.push_back(s); }, [this] { return now_; }};
  std::vector<std::string> out_;
  std::uint64_t now_ = 1000;
};

TEST_F(Drawn, ShortWorkNeverShows) {
  const int work = 0;
  line_.began(&work, "Opening site.yvws", 0, false);
  now_ += 99;
  line_.moved(&work, 5);
  line_.ended(&work);
  EXPECT_TRUE(out_.empty());
}

TEST_F(Drawn, AtMostTenTimesASecondAndClearedAtTheEnd) {
  const int work = 0;
  line_.began(&work, "Reading big.ptx", 1000, true);
  for (int i = 1; i <= 200; ++i) {  // a move every 10 ms for two seconds
    now_ += 10;
    line_.moved(&work, static_cast<std::uint64_t>(i) * 5);
  }
  EXPECT_EQ(out_.size(), 20u);
  EXPECT_EQ(out_.back(), "\rReading big.ptx  100%  0.0 MB/s\x1b[K");
  line_.ended(&work);
  EXPECT_EQ(out_.back(), "\r\x1b[K");
}

TEST_F(Drawn, ShowsTheInnermostWorkAndClearsForOtherOutput) {
  const int outer = 0, inner = 0;
  line_.began(&outer, "Installing Greeter", 0, false);
  now_ += 150;
  line_.began(&inner, "Packing", 4, false);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(out_.back(), "\rPacking    0%\x1b[K");
  line_.clear();
  EXPECT_EQ(out_.back(), "\r\x1b[K");
  line_.clear();  // nothing shown: nothing to clear
  EXPECT_EQ(out_.size(), 2u);
  now_ += 150;
  line_.ended(&inner);
  EXPECT_EQ(out_.back(), "\rInstalling Greeter...  0 s\x1b[K");
}

}  // namespace
