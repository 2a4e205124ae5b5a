// Zoom codes, the default zoom of a job, the read-out's units and the go-to-page entry.
#include <gtest/gtest.h>

#include "appstate.h"
#include "frmgoto.h"
#include "zoomunits.h"

namespace designer {
namespace {

// Each case pairs a code with the percent it should give. Only a whole positive number directly
// before "PC" counts, so a missing number, zero, a sign, a decimal point, letters, a code without
// "PC" and "99999PC" all give no percent.
TEST(ZoomCode, PercentOfCode) {
  const struct {
    const char* code;
    std::optional<int> percent;
  } cases[] = {{"85PC", 85}, {"100PC", 100}, {"25PC", 25}, {"300PC", 300}, {"PC", std::nullopt},
               {"0PC", std::nullopt}, {"abcPC", std::nullopt}, {"85", std::nullopt}, {"", std::nullopt},
               {"-5PC", std::nullopt}, {"8.5PC", std::nullopt}, {"99999PC", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ZoomPercentFromCode(QString::fromLatin1(c.code)), c.percent) << c.code;
  EXPECT_EQ(ZoomCode(150), QStringLiteral("150PC"));
  EXPECT_EQ(ZoomCaption(85), QStringLiteral("Zoom: 85%"));
  // ZoomPercent turns a scale factor into its percent, so 0.85 gives 85.
  EXPECT_EQ(ZoomPercent(0.85), 85);
}

TEST(ZoomCode, ZoomByJob) {
  // The zoom a job opens at, and the one it takes when prepared with restored designer
  // objects: there the user-defined Zip and CD label sheets (11, 12) open at 100 %.
  const struct {
    SHORT medium, type;
    int percent, restored;
  } cases[] = {{2, 2, 90, 90},   {2, 1, 90, 90},   {2, 11, 90, 90},  {0, 1, 85, 85},   {0, 11, 85, 100},
               {0, 12, 85, 100}, {3, 12, 85, 100}, {0, 2, 100, 100}, {1, 7, 100, 100}, {3, 4, 100, 100}};
  // The job's LabelMedium and ReportType choose its zoom, and each pair is checked both as the job
  // opens and after it is prepared with restored objects.
  for (const auto& c : cases) {
    app::PrintJob job;
    job.LabelMedium = c.medium;
    job.ReportType = c.type;
    EXPECT_EQ(DefaultZoomPercent(job), c.percent) << c.medium << "/" << c.type;
    EXPECT_EQ(RestoredZoomPercent(job), c.restored) << c.medium << "/" << c.type;
  }
}

TEST(MeasureUnits, FormatsAndScales) {
  const struct {
    SHORT scale;
    const char* panel;
    const char* oneInch;
  } cases[] = {{5, "Inches", "1.000"}, {7, "Centimeters", "2.54"}, {6, "Millimeters", "25.4"}, {3, "Pixels", "96"}};
  for (const auto& c : cases) {
    const MeasureUnit& unit = UnitForScale(c.scale);
    EXPECT_STREQ(unit.panelText, c.panel);
    EXPECT_EQ(FormatMeasure(1.0, unit, 96), QString::fromLatin1(c.oneInch));
  }
  // A scale code with no unit of its own falls back to inches.
  EXPECT_STREQ(UnitForScale(42).panelText, "Inches");
}

// Entries are trimmed and read as numbers, so "1e3" gives 1000, and then rounded with halves going
// to the even page: "2.5" gives 2 and "3.5" gives 4. Zero, negative numbers, 32000 and text give
// no page.
TEST(GotoEntry, PageOfEntry) {
  const struct {
    const char* entry;
    std::optional<SHORT> page;
  } cases[] = {{"0", std::nullopt},  {"-3", std::nullopt}, {"32000", std::nullopt}, {"abc", std::nullopt},
               {"", std::nullopt},   {"31999", 31999},      {"1", 1},                {"2.5", 2},
               {"3.5", 4},           {" 7 ", 7},            {"1e3", 1000},           {"0.4", 0}};
  for (const auto& c : cases) EXPECT_EQ(GotoEntryPage(QString::fromLatin1(c.entry)), c.page) << c.entry;
}

}  // namespace
}  // namespace designer
