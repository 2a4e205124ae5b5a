// Disk headings and trailing blocks, the page drawing's dispatch by report type and the
// custom listing's label cell, on the recording surface.
#include <limits>

#include "test_support.h"
#include "vbrt.h"

namespace reports::testing {
namespace {

// Disk sets the item information returned for the selection: serial 1234, a name with a non-ASCII
// letter and a fixed timestamp, with free space, type and note chosen per call.
class DiskBlockTest : public ReportsTest {
 protected:
  void Disk(const QVariant& free, const QString& note, const QString& type = QStringLiteral("Floppy Disk")) {
    QVariantList info(app::kItemInfoCount);
    info[app::kInfoSerial] = 1234.0;
    info[app::kInfoName] = QStringLiteral("Fotos Überall");
    info[app::kInfoFreeSpace] = free;
    info[app::kInfoTimeA] = *vbrt::DateFromParts({2026, 12, 9, 15, 5, 7});
    info[app::kInfoType] = type;
    info[app::kInfoNote] = note;
    selection.AddUpdateResult = info;
  }
  static QStringList Texts(const RecordingSurface& s) {
    QStringList out;
    // Only the logged text primitives are kept, in drawing order.
    for (const Primitive& p : s.Logged(Primitive::Kind::Text)) out << p.text;
    return out;
  }
};

TEST_F(DiskBlockTest, TrailingBlockShowsFreeSpaceTheNoteAfterItsBarAndAFixedDate) {
  const struct {
    QVariant free;
    QString note;
    const char* freeText;
    const char* noteText;
  } cases[] = {
      {1048576.0, QStringLiteral("Label|Holiday|2026"), "Free: 1,024K", "Holiday|2026"},
      {QStringLiteral("n/a"), QStringLiteral("plain note"), "Free: n/a", "plain note"},
      // The item information's byte counts: 5 TiB free on an 8 TiB disk, and counts past a
      // double's exact whole numbers.
      {qlonglong(5) << 40, QStringLiteral("a"), "Free: 5,368,709,120K", "a"},
      {qlonglong(1536), QStringLiteral("a"), "Free: 2K", "a"},
      {std::numeric_limits<qlonglong>::max(), QStringLiteral("a"), "Free: 9,007,199,254,740,992K", "a"},
      {(qlonglong(1) << 62) + 1024 * 3, QStringLiteral("a"), "Free: 4,503,599,627,370,499K", "a"},
  };
  for (const auto& c : cases) {
    Disk(c.free, c.note);
    // Each case draws on a fresh canvas, so texts from one case never satisfy the next.
    auto s = Canvas(96);
    reports.PrintFileRows(*s, 0.5, 10.5, 8.0, false, true);
    const QStringList texts = Texts(*s);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.freeText))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.noteText))) << texts.join('|').toStdString();
    // The fixed timestamp is shown month/day/year with a 12-hour clock.
    EXPECT_TRUE(texts.contains(QStringLiteral("Modified: 12/9/2026 3:05:07 PM"))) << texts.join('|').toStdString();
  }
}

TEST_F(DiskBlockTest, AZipSerialKeepsClearOfTheSheetsEdge) {
  Disk(0.0, QString(), QStringLiteral("Zip Disk"));
  double ends[2];
  int i = 0;
  for (SHORT stock : {0, 2}) {
    job.PrintToIndex = stock;
    auto s = Canvas();
    reports.PrintFileRows(*s, 1.0, 1.0, 4.875, true, true);
    const auto texts = s->Logged(Primitive::Kind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, QStringLiteral("1234"));
    // The serial's width is measured in font slot 3, and its right end is the logged left plus
    // that width.
    reports.SetFontFromRecord(*s, 3);
    ends[i++] = texts[0].x1 + s->TextWidth(QStringLiteral("1234"));
  }
  // PrintToIndex 0 must end 0.25 in inside the 4.875 in width, and PrintToIndex 2 only 0.125 in
  // inside it.
  EXPECT_NEAR(ends[0], 4.875 - 0.25, 0.01) << "ZipSlip: 0.25 in short of the edge";
  EXPECT_NEAR(ends[1], 4.875 - 0.125, 0.01) << "Zip labels: no inset";
}

// FakePage keeps the last header and footer text and returns fixed heights, so the results below
// show whether page drawing passes them through.
struct FakePage : PageCallbacks {
  double PrintDocumentHeader(surface::Surface&, double, double, double, const QString& text, bool) override {
    header = text;
    return 0.75;
  }
  double PrintPageFooter(surface::Surface&, double, double, double, const QString& text, bool, bool, SHORT) override {
    footer = text;
    return 0.5;
  }
  QString header, footer;
};

TEST_F(DiskBlockTest, PageDrawingByReportType) {
  FakePage callbacks;
  reports.SetCallbacks(&callbacks);
  Disk(0.0, QString());
  job.ReportTitle = QStringLiteral("Catalog\rSubtitle");
  job.ReportType = 1;
  auto s = Canvas(96);
  // Type 1 returns exactly the header's 0.75 and hands over the title unchanged, carriage return
  // included.
  EXPECT_DOUBLE_EQ(reports.PrintReportPage(*s, 0.5, 0.5, 8.0), 0.75);
  EXPECT_EQ(callbacks.header, job.ReportTitle);
  EXPECT_DOUBLE_EQ(reports.PrintDirectoryFooter(*s, 0.5, 10.5, 8.0), 0.5);
  EXPECT_TRUE(callbacks.footer.startsWith(QStringLiteral("Directory Contents printed  ")));

  job.ReportType = 11;
  job.TemplateKind = 3;
  auto outline = Canvas();
  EXPECT_DOUBLE_EQ(reports.PrintReportPage(*outline, 0.5, 0.5, 8.0), -1.0);
  // Type 11 with kind 3 returns -1 and logs circles and nothing else.
  EXPECT_EQ(outline->Log().size(), outline->Logged(Primitive::Kind::Circle).size());

  job.ReportType = 13;
  auto none = Canvas();
  EXPECT_DOUBLE_EQ(reports.PrintReportPage(*none, 0.5, 0.5, 8.0), 0.0);
  // Type 13 returns 0 and draws nothing at all.
  EXPECT_TRUE(none->Log().empty());

  // A "ZipSlip" file listing with a case insert kind left over draws no outlines.
  job.ReportType = 2;
  job.LabelMedium = 2;
  job.PrintToIndex = 0;
  job.TemplateKind = 1;
  auto zipSlip = Canvas(96);
  EXPECT_GT(reports.PrintReportPage(*zipSlip, 1.0, 0.5, 4.875), 0.0);
  EXPECT_TRUE(zipSlip->Logged(Primitive::Kind::RoundRect).empty());
  EXPECT_EQ(zipSlip->Logged(Primitive::Kind::Line).size(), 1u) << "only the heading's rule";
  EXPECT_EQ(job.LabelMedium, 2);
  // Drawing the page resets the leftover TemplateKind to 0 but keeps LabelMedium.
  EXPECT_EQ(job.TemplateKind, 0);
}

TEST_F(DiskBlockTest, CaseInsertListingDrawsSpineTextsRotated) {
  Disk(0.0, QString(), QStringLiteral("Zip Disk"));
  job.ReportType = 3;
  job.LabelMedium = 2;
  job.PrintToIndex = 1;
  auto s = Canvas(96);
  reports.PrintReportPage(*s, 1.5, 0.5, 5.0);
  // Two rotated calls in order, the name and then "No." with two spaces and the serial, each at
  // 2700 tenths, that is 270 degrees.
  ASSERT_EQ(rotated.size(), 2u);
  EXPECT_EQ(rotated[0].text, QStringLiteral("Fotos Überall"));
  EXPECT_EQ(rotated[1].text, QStringLiteral("No.  1234"));
  for (const RotatedCall& c : rotated) EXPECT_EQ(c.angle, 2700);
  EXPECT_EQ(rotated[1].bottom, static_cast<LONG>(s->ScaleY(10.5, surface::vbInches, surface::vbPixels)))
      << "the number ends at the bottom of the printable area";
}

TEST_F(DiskBlockTest, CustomListingLeavesItsLabelCell) {
  Disk(0.0, QString());
  job.ReportType = 4;
  job.LabelMedium = 0;
  auto paper = Canvas(96);
  EXPECT_DOUBLE_EQ(reports.PrintReportPage(*paper, 0.5, 0.5, 8.0), -1.0);
  // The custom listing returns -1 and records its label cell: left at the 0.5 margin, width 8.0 -
  // 0.5 = 7.5, and height down to 10.5 less the margin and four heading heights, one heading being
  // the cell top minus 0.5.
  EXPECT_DOUBLE_EQ(job.LabelCellLeft, 0.5);
  EXPECT_DOUBLE_EQ(job.LabelCellWidth, 7.5);
  const double heading = job.LabelCellTop - 0.5;
  EXPECT_NEAR(job.LabelCellHeight, 10.5 - (0.5 + 4 * heading), 1e-9);

  job.LabelMedium = 3;  // a CD case insert starting in its second half
  job.ZipStartColumn = 1;
  auto insert = Canvas(96);
  reports.PrintReportPage(*insert, 0.5, 0.5, 8.0);
  // With start column 1 the cell takes the second half, 3.75 in wide from 0.5 + 3.75.
  EXPECT_DOUBLE_EQ(job.LabelCellLeft, 0.5 + 7.5 / 2);
  EXPECT_DOUBLE_EQ(job.LabelCellWidth, 7.5 / 2);
  EXPECT_NEAR(job.LabelCellHeight, 10.5 - job.LabelCellTop, 1e-9) << "the start offset is not taken off";
  EXPECT_EQ(insert->Logged(Primitive::Kind::Text).back().text, QStringLiteral("Front Cover"));
}

}  // namespace
}  // namespace reports::testing

namespace reports::testing {
namespace {

TEST_F(DiskBlockTest, TextInARectangleMeasuresAndRotates) {
  auto s = Canvas(96);
  double w = 0, h = 0;
  const double drawn = reports.PrintTextInRect(1.0, 1.0, QStringLiteral("W"), *s, w, h, 0);
  // Width and height started at zero, so both are filled in; the drawn height is within one pixel,
  // 1/96 in, of that height.
  EXPECT_DOUBLE_EQ(w, s->TextWidth(QStringLiteral("AW"))) << "one letter more of room";
  EXPECT_DOUBLE_EQ(h, s->TextHeight(QStringLiteral("W")));
  EXPECT_NEAR(drawn, h, 1.0 / 96);
  EXPECT_TRUE(rotated.empty());

  double rw = 0.5, rh = 2.0;
  EXPECT_EQ(reports.PrintTextInRect(1.0, 2.0, QStringLiteral("Spine"), *s, rw, rh, 0, 90), 0.0);
  ASSERT_EQ(rotated.size(), 1u);
  EXPECT_EQ(rotated[0].angle, 900);
  // At 96 pixels per inch the corner (1.0, 2.0) in is (96, 192), the 0.5 in width is 48 pixels and
  // the 2.0 in height is 192.
  EXPECT_EQ(rotated[0].left, 96);
  EXPECT_EQ(rotated[0].top, 192);
  EXPECT_EQ(rotated[0].right, 96 + 48);
  EXPECT_EQ(rotated[0].bottom, 192 + 192);
  // Counting draws no rotated text.
  EXPECT_EQ(reports.PrintTextInRect(1.0, 2.0, QStringLiteral("Spine"), *s, rw, rh, DT_CALCRECT, 90), 0.0);
  // The count stays at one, so measuring drew no rotated text.
  EXPECT_EQ(rotated.size(), 1u);
}

// A stored angle of any size is its direction: drawn as the same angle from 0 to 359, and a
// whole turn straight, as 0 is.
TEST_F(DiskBlockTest, AnglesAreDrawnAsTheirDirection) {
  const struct {
    double stored;
    int tenths;  // 0: drawn straight
  } cases[] = {{-90, 2700}, {450, 900}, {32767, 70}, {-32768, 3520}, {360, 0},
               {-360, 0},   {720, 0},   {-1, 3590},  {45, 450}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    rotated.clear();
    auto s = Canvas(96);
    double w = 1.0, h = 0.5;
    reports.PrintTextInRect(1.0, 1.0, QStringLiteral("Turned"), *s, w, h, 0, c.stored);
    // A zero means the straight path: one logged text and no rotated call.
    if (c.tenths == 0) {
      EXPECT_TRUE(rotated.empty());
      ASSERT_EQ(s->Logged(Primitive::Kind::Text).size(), 1u);
      EXPECT_EQ(s->Logged(Primitive::Kind::Text)[0].text, QStringLiteral("Turned"));
    } else {
      ASSERT_EQ(rotated.size(), 1u);
      EXPECT_EQ(rotated[0].angle, c.tenths);
    }
  }
}

}  // namespace
}  // namespace reports::testing
