// A share whose server stops answering: the drive list is made at once, each medium is asked
// on a worker of its own for a limited time, a medium that does not answer is never asked twice
// at once, and it is asked again once it answers.
#include <chrono>

#include "test_support.h"
#include "testing_files/ssh_share.h"

namespace {

using namespace volumes_test;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::milliseconds(2000);
// Far below the minutes a stalled share keeps a caller waiting, far above what a loaded machine
// adds to a wait of kLimit.
constexpr auto kPatience = std::chrono::seconds(10);

// The answer of a letter; letter 0: of the automatic drive of the share `source` (its letter moves
// as other shares come and go).
const volumes::DriveAnswer* AnswerOf(const std::vector<volumes::DriveAnswer>& answers, char letter,
                                     const std::string& source = "") {
  for (const volumes::DriveAnswer& a : answers)
    if (letter ? a.drive.letter == letter
               : a.drive.origin == volumes::DriveOrigin::Automatic && a.drive.source == source)
      return &a;
  return nullptr;
}

// The machine's own mount table (where the share is mounted), a program folder of the test's own.
class StalledShare : public ::testing::Test {
 protected:
  void SetUp() override {
    volumes::testing::ResetMachineSources();
    fs::create_directories(tmp_ / "home");
    ::setenv("XENDORA_HOME", (tmp_ / "home").c_str(), 1);
    fs::create_directories(tmp_ / "served" / "sub");
    WriteText(tmp_ / "served" / ".xendora-label", "SERVED\n");
    if (const std::string why = share_.Start(); !why.empty()) GTEST_SKIP() << why;
    for (const fs::path& at : {mount_, second_})
      if (const std::string why = share_.Mount(tmp_ / "served", at); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { ::unsetenv("XENDORA_HOME"); }

  testing_files::ScratchFolder scratch_{"volumes-share"};
  const fs::path tmp_ = scratch_.path();
  const fs::path mount_ = tmp_ / "mnt";
  const fs::path second_ = tmp_ / "mnt2";  // a second mount of the share, for the drive table
  testing_files::SshShare share_{tmp_};
};

TEST_F(StalledShare, DrivesAreListedAtOnceAndAMediumThatDoesNotAnswerIsGivenUp) {
  // The share as the mount table gives it, and two drive table entries on it.
  WriteText(tmp_ / "home" / "drives.txt",
            "M:  " + (mount_ / "sub").string() + "  fixed  \"On the share\"\nN:  " + second_.string() + "  remote\n");
  fs::create_directories(tmp_ / "local");
  volumes::testing::FixtureDrive local('L', DRIVE_FIXED, tmp_ / "local", "LOCAL");
  // The share's automatic letter, looked up each time: other shares mounted or unmounted
  // meanwhile move it.
  auto shareLetter = [this] {
    for (const volumes::DriveInfo& d : volumes::ListDrives())
      if (d.origin == volumes::DriveOrigin::Automatic && d.root == mount_.string()) return d.letter;
    return '\0';
  };
  char automatic = shareLetter();
  ASSERT_NE(automatic, 0) << "the share has no drive";
  const std::string source = "root@127.0.0.1:" + (tmp_ / "served").string();
  const struct {
    char letter;  // 0: the share's automatic letter
    const char* what;
  } onShare[] = {
      {0, "the share's own letter"}, {'M', "a fixed folder on the share"}, {'N', "a folder the share is mounted on"}};

  {  // Answering, the share's media are read.
    volumes::DriveQuestions questions(kLimit);
    ASSERT_TRUE(questions.Wait(kPatience));
    const auto answers = questions.Answers();
    for (const auto& c : onShare) {
      SCOPED_TRACE(c.what);
      const volumes::DriveAnswer* a = AnswerOf(answers, c.letter, source);
      ASSERT_NE(a, nullptr);
      EXPECT_TRUE(a->answered && a->drive.ready);
    }
    ASSERT_NE(AnswerOf(answers, 0, source), nullptr);
    EXPECT_EQ(AnswerOf(answers, 0, source)->label, "SERVED");
  }

  share_.Stall();
  // The list and each drive come from the tables at once.
  auto started = Clock::now();
  automatic = shareLetter();
  for (const auto& c : onShare) {
    SCOPED_TRACE(c.what);
    volumes::DriveInfo d;
    EXPECT_TRUE(volumes::QueryDrive(c.letter ? c.letter : automatic, d));
    EXPECT_TRUE(d.ready);
  }
  std::string drivePath;
  EXPECT_TRUE(volumes::ToDrivePath((tmp_ / "local").string(), drivePath));
  EXPECT_EQ(drivePath, "L:\\");
  EXPECT_TRUE(volumes::ToDrivePath((mount_ / "sub").string(), drivePath));
  EXPECT_LT(Clock::now() - started, kPatience);

  // A round of questions: the share's media are given up once their limit has passed, the local
  // drive answers.
  started = Clock::now();
  volumes::DriveQuestions first(kLimit);
  EXPECT_TRUE(first.Wait(kPatience));
  EXPECT_LT(Clock::now() - started, kLimit + kPatience);
  auto answers = first.Answers();
  for (const auto& c : onShare) {
    SCOPED_TRACE(c.what);
    const volumes::DriveAnswer* a = AnswerOf(answers, c.letter, source);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->answered);
    EXPECT_FALSE(a->drive.ready);
    EXPECT_EQ(a->drive.root, "");
  }
  ASSERT_NE(AnswerOf(answers, 'L'), nullptr);
  EXPECT_TRUE(AnswerOf(answers, 'L')->answered);
  EXPECT_EQ(AnswerOf(answers, 'L')->label, "LOCAL");

  // Another round and a question to one drive find the questions still open: put longer ago
  // than their limit, with nothing to wait for; a new question would be waited for.
  for (int round = 0; round < 3; ++round) {
    volumes::DriveQuestions again(kLimit);
    again.Wait(kPatience);
    const std::vector<volumes::DriveAnswer> now = again.Answers();
    ASSERT_NE(AnswerOf(now, 0, source), nullptr);
    EXPECT_FALSE(AnswerOf(now, 0, source)->answered);
    automatic = shareLetter();
    for (const auto& c : onShare) {
      SCOPED_TRACE(c.what);
      volumes::DriveQuestions one(c.letter ? c.letter : automatic, kLimit);
      EXPECT_TRUE(one.Wait(std::chrono::milliseconds(0)));
      ASSERT_EQ(one.Answers().size(), 1u);
      EXPECT_FALSE(one.Answers()[0].answered);
    }
  }

  // Answering again, the share is read again.
  share_.Resume();
  bool answered = false;
  for (auto until = Clock::now() + 3 * kPatience; !answered && Clock::now() < until;) {
    volumes::DriveQuestions later(kLimit);
    later.Wait(kPatience);
    const std::vector<volumes::DriveAnswer> answers = later.Answers();
    const volumes::DriveAnswer* a = AnswerOf(answers, 0, source);
    answered = a && a->answered && a->drive.ready && a->label == "SERVED";
  }
  EXPECT_TRUE(answered);
}

}  // namespace
