// A page laid out on a recording surface and drawn on other surfaces at other resolutions and
// scales: every line of text keeps its recorded place and extent, lines and boxes land on the
// nearest pixels with their recorded strokes, and on the PDF printer the words stand where the
// layout put them at any resolution.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "previewsurface.h"
#include "printersurface.h"
#include "recordingsurface.h"
#include "testing_qt/pdfwords.h"

namespace surface {
namespace {

// A small page on a surface of 1440 dpi: a line of text in a rectangle, a rule two pixels
// wide, a grey filled box and a picture.
std::unique_ptr<RecordingSurface> LaidOut() {
  RecordingOptions o;
  o.dpi = 1440;
  auto s = std::make_unique<RecordingSurface>(o);
  s->SetFont(TextFont{QStringLiteral("Arial"), 8});
  RECT r{1440, 2880, 1440 * 5, 2880 + 400};
  s->DrawText(QStringLiteral("Überlänge des Ordners #0042.txt"), r, 0);
  s->SetDrawWidth(2);
  s->Line(1.0, 2.5, 6.0, 2.5);
  s->SetDrawWidth(1);
  s->FilledBox(1.0, 3.0, 2.0, 3.25, 0xC0C0C0);
  QImage icon(16, 16, QImage::Format_RGB32);
  icon.fill(Qt::blue);
  s->PaintPicture(icon, 1.0, 4.0, 0.125, 0.125);
  return s;
}

const Primitive& First(const std::vector<Primitive>& log, Primitive::Kind kind) {
  for (const Primitive& p : log)
    if (p.kind == kind) return p;
  static const Primitive none;
  ADD_FAILURE() << KindName(kind) << " not drawn";
  return none;
}

TEST(DrawRecorded, ThePlacesAndSizesOfTheLayoutAtAnyResolutionAndScale) {
  const auto layout = LaidOut();
  const Primitive& text = First(layout->Log(), Primitive::Kind::Text);
  ASSERT_GT(text.em, 0.0);
  EXPECT_NEAR(text.em, 8.0 / 72, 1e-9);  // a whole number of dots at 1440 dpi
  for (const double dpi : {48.0, 96.0, 150.0, 600.0, 1200.0}) {
    for (const double scale : {0.5, 1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi x " << scale);
      RecordingOptions o;
      o.dpi = dpi;
      RecordingSurface device(o);
      device.DrawRecorded(layout->Log(), scale);
      const auto& log = device.Log();
      const Primitive& t = First(log, Primitive::Kind::Text);
      EXPECT_EQ(t.text, text.text);
      EXPECT_NEAR(t.x1, text.x1 * scale, 1e-9);
      EXPECT_NEAR(t.y1, text.y1 * scale, 1e-9);
      EXPECT_NEAR(t.em, text.em * scale, 1e-9);  // the layout's size, not the device font's
      EXPECT_NEAR(t.ascent, text.ascent * scale, 1e-9);
      const Primitive& rule = First(log, Primitive::Kind::Line);
      EXPECT_EQ(rule.width, 2);  // pixels, as drawn
      EXPECT_NEAR(rule.x2, 6.0 * scale, 0.5 / dpi + 1e-9);
      EXPECT_NEAR(rule.y1, 2.5 * scale, 0.5 / dpi + 1e-9);
      const Primitive& box = First(log, Primitive::Kind::FilledBox);
      EXPECT_EQ(box.color, 0xC0C0C0);
      EXPECT_NEAR(box.y2, 3.25 * scale, 0.5 / dpi + 1e-9);
      const Primitive& picture = First(log, Primitive::Kind::Picture);
      EXPECT_FALSE(picture.picture.isNull());
      EXPECT_NEAR(picture.x1, 1.0 * scale, 0.5 / dpi + 1e-9);
      // The device's own state is left as it was.
      EXPECT_EQ(device.DrawWidth(), 1);
      EXPECT_EQ(device.Font(), TextFont{});
    }
  }
}

TEST(DrawRecorded, OnTheCanvasTheTextCoversTheLayoutsWidth) {
  const auto layout = LaidOut();
  const Primitive& text = First(layout->Log(), Primitive::Kind::Text);
  layout->SetFont(text.font);
  const double width = layout->TextWidth(text.text);
  for (const double scale : {0.5, 0.85, 1.0, 1.5}) {
    PreviewSurface canvas(8.5 * scale, 6 * scale, 96);
    canvas.DrawRecorded(layout->Log(), scale);
    // The rightmost inked column of the text's band.
    const QImage& image = canvas.Image();
    const int top = static_cast<int>(text.y1 * scale * 96), bottom = static_cast<int>((text.y1 + text.em) * scale * 96);
    int right = -1;
    for (int y = top; y <= bottom && y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 160) right = std::max(right, x);
    EXPECT_NEAR(right + 1, (text.x1 + width) * scale * 96, 2.0) << scale;
  }
}

TEST(DrawRecorded, ThePdfPrinterPutsTheWordsWhereTheLayoutDoesAtAnyResolution) {
  const auto layout = LaidOut();
  QTemporaryDir dir;
  std::vector<testing_qt::PdfWord> boxes;
  for (const int dpi : {150, 600, 1200}) {
    const QString file = dir.filePath(QStringLiteral("replay-%1.pdf").arg(dpi));
    {
      PrinterSurface pdf(kPdfPrinterName);
      pdf.SetOutputFileName(file);
      pdf.SetPdfResolution(dpi);
      ASSERT_EQ(pdf.DpiX(), dpi);
      pdf.DrawRecorded(layout->Log());
      pdf.EndDoc();
    }
    for (const testing_qt::PdfWord& w : testing_qt::PdfWords(file))
      if (w.text == QStringLiteral("#0042.txt")) boxes.push_back(w);
  }
  ASSERT_EQ(boxes.size(), 3u);
  // The word's box is the same at every resolution, to a twentieth of a point (the glyph
  // advances of a device font are kept to fractions of its pixels).
  for (const testing_qt::PdfWord& b : boxes) {
    EXPECT_NEAR(b.xMin, boxes[0].xMin, 0.05);
    EXPECT_NEAR(b.yMin, boxes[0].yMin, 0.05);
    EXPECT_NEAR(b.xMax, boxes[0].xMax, 0.05);
    EXPECT_NEAR(b.yMax, boxes[0].yMax, 0.05);
  }
}

}  // namespace
}  // namespace surface
