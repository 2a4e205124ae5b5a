// The designer in the preview window offscreen: the text editor, inserting through the menus,
// pressing, dragging and double-clicking the items, the picture's Delete key, restoring a
// print job and the closing order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <cmath>

#include "designeritems.h"
#include "frmgoto.h"
#include "frmnote.h"
#include "frmprint.h"
#include "previewsurface.h"
#include "test_support.h"

namespace designer {
namespace {

using test::Script;

// The editor's answer: types the text (and an angle) and clicks OK.
std::function<void(QWidget*)> Answer(const QString& text, const QString& angle = QString()) {
  // The lambda captures the text and angle by value, because it runs when the editor is shown,
  // after Answer has returned.
  return [text, angle](QWidget* form) {
    // The cast relies on the script handing this callback only the frmNote window it was
    // registered for.
    auto* note = static_cast<frmNote*>(form);
    note->edNote()->setPlainText(text);
    // An empty angle leaves the angle box as the editor opened it.
    if (!angle.isEmpty()) note->txtAngle()->setText(angle);
    form->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  };
}

struct Editor : test::PreviewFixture {
  // The working font the editor opens from and writes back into; each Editor test sets the fields
  // it needs.
  app::FontSlot slot;
};

TEST_F(Editor, CancelEmptiesTheTextAndLeavesTheFont) {
  slot.FontName = QStringLiteral("Arial");
  slot.FontSize = 12;
  slot.FontAngle = 30;
  const app::FontSlot before = slot;
  designer.NoteText = QStringLiteral("Holiday");
  // The Cancel button and the window's close box must both count as a cancel.
  for (const char* how : {"Cancel", "close box"}) {
    frmNote note(slot, designer);
    note.edNote()->setPlainText(QStringLiteral("Changed"));
    note.txtAngle()->setText(QStringLiteral("90"));
    note.show();
    if (QLatin1String(how) == QLatin1String("Cancel"))
      note.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    else
      note.close();
    EXPECT_TRUE(note.NoteCancelled()) << how;
    // A cancel empties NoteText, and the angle typed as 90 never reaches the font.
    EXPECT_TRUE(designer.NoteText.isEmpty()) << how;
    EXPECT_EQ(slot.FontAngle, before.FontAngle);
    EXPECT_EQ(slot.FontSize, before.FontSize);
    // NoteText is refilled so the second round also starts from a non-empty text.
    designer.NoteText = QStringLiteral("Holiday");
  }
}

// Under a dark colour scheme the typed text shows in its printed colour on the label's white;
// the rest of the editor follows the scheme.
TEST_F(Editor, TheTextShowsInItsColourOnWhiteUnderADarkScheme) {
  const QPalette before = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Base, QColor(0x12, 0x12, 0x12));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  QApplication::setPalette(dark);
  struct Case {
    const char* what;
    double size;  // 0: the working font was never set
    LONG color;   // 0x00BBGGRR
    QColor shown;
  } const cases[] = {
      {"never set: black", 0, 0, Qt::black},
      {"black", 12, 0, Qt::black},
      {"red", 12, 0x0000FF, Qt::red},
      {"navy", 10, 0x800000, QColor(0, 0, 0x80)},
  };
  for (const Case& c : cases) {
    slot.FontName = QStringLiteral("Arial");
    slot.FontSize = c.size;
    slot.FontColor = c.color;
    frmNote note(slot, designer);
    note.show();
    const QPalette field = note.edNote()->palette();
    // The field's Base must be white in both the active and inactive groups, so it stays white
    // when focus is elsewhere.
    EXPECT_EQ(field.color(QPalette::Active, QPalette::Base), QColor(Qt::white)) << c.what;
    EXPECT_EQ(field.color(QPalette::Inactive, QPalette::Base), QColor(Qt::white)) << c.what;
    EXPECT_EQ(field.color(QPalette::Active, QPalette::Text), c.shown) << c.what;
    // Outside the text field, the form keeps the dark Window colour.
    EXPECT_EQ(note.palette().color(QPalette::Window), dark.color(QPalette::Window)) << c.what;
    // What a person sees: the typed text's pixels in the field are its colour on white.
    note.edNote()->setPlainText(QStringLiteral("WWWWWWWW"));
    const QImage image = note.edNote()->viewport()->grab().toImage();
    int ink = 0, paper = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor px = image.pixelColor(x, y);
        paper += px == QColor(Qt::white);
        ink += px == c.shown;
      }
    // More than half of the viewport must be exact white, and at least one pixel must exactly
    // match the expected ink colour.
    EXPECT_GT(paper, image.width() * image.height() / 2) << c.what;
    EXPECT_GT(ink, 0) << c.what;
  }
  QApplication::setPalette(before);
}

TEST_F(Editor, OpensFromTheWorkingFont) {
  slot.FontName = QStringLiteral("Arial");
  slot.FontSize = 12;
  slot.FontAngle = 45;
  frmNote note(slot, designer);
  EXPECT_EQ(note.txtAngle()->text(), QStringLiteral("45"));
  // 45 matches none of the four option buttons, so none is checked. The preview angle is in tenths
  // of a degree: 45 → 450.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(note.optAngl(i)->isChecked()) << i;
  EXPECT_EQ(note.PreviewAngle(), 450);
  // Option 2 sets the box to 180, and the preview follows with 1800.
  note.optAngl(2)->click();
  EXPECT_EQ(note.txtAngle()->text(), QStringLiteral("180"));
  EXPECT_EQ(note.PreviewAngle(), 1800);

  // Size 0: the defaults and an empty angle; OK with it keeps the angle.
  app::FontSlot fresh;
  fresh.FontAngle = 77;
  frmNote plain(fresh, designer);
  // With a font size of 0 the angle box opens empty, and OK then leaves the stored 77 untouched.
  EXPECT_TRUE(plain.txtAngle()->text().isEmpty());
  plain.edNote()->setPlainText(QStringLiteral("Hi"));
  plain.OkClick();
  EXPECT_EQ(fresh.FontAngle, 77);
  EXPECT_EQ(designer.NoteText, QStringLiteral("Hi"));
}

// A stored angle of any 16-bit size (a template's) opens as its direction with its preview
// drawn, and OK without a change of angle keeps the stored number.
TEST_F(Editor, StoredAnglesOpenAsTheirDirection) {
  const struct {
    SHORT stored;
    const char* shown;
    int option;  // -1: none
  } cases[] = {{-90, "270", 3}, {450, "90", 1}, {32767, "7", -1}, {-32768, "352", -1},
               {360, "0", 0},   {-360, "0", 0}, {-1, "359", -1},  {270, "270", 3}};
  slot.FontName = QStringLiteral("Arial");
  slot.FontSize = 12;
  designer.NoteText = QStringLiteral("Turned");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    slot.FontAngle = c.stored;
    {
      frmNote note(slot, designer);
      EXPECT_EQ(note.txtAngle()->text(), QString::fromLatin1(c.shown));
      for (int i = 0; i < 4; ++i) EXPECT_EQ(note.optAngl(i)->isChecked(), i == c.option) << i;
      EXPECT_EQ(note.PreviewAngle(), QString::fromLatin1(c.shown).toInt() * 10);
      note.OkClick();
      // OK without touching the angle keeps the raw stored value, so 450 stays 450 rather than
      // becoming 90.
      EXPECT_EQ(slot.FontAngle, c.stored);
    }
    // A new angle chosen is stored as chosen.
    frmNote note(slot, designer);
    note.optAngl(2)->click();
    EXPECT_EQ(note.PreviewAngle(), 1800);
    note.OkClick();
    EXPECT_EQ(slot.FontAngle, 180);
  }
}

TEST_F(Editor, TheAngleBoxTakesWholeDegreesUpTo360) {
  frmNote note(slot, designer);
  note.show();
  QLineEdit* angle = note.txtAngle();
  angle->setFocus();
  QTest::keyClicks(angle, QStringLiteral("1a-8"));
  // The letter and the minus sign are refused as typed, leaving "18".
  EXPECT_EQ(angle->text(), QStringLiteral("18"));
  QTest::keyClicks(angle, QStringLiteral("0"));
  EXPECT_EQ(angle->text(), QStringLiteral("180"));
  angle->clear();
  QTest::keyClicks(angle, QStringLiteral("3277"));  // 3277 would pass a 16-bit tenth
  // The fourth digit is refused, so only "327" remains.
  EXPECT_EQ(angle->text(), QStringLiteral("327"));
  angle->clear();
  angle->insert(QStringLiteral("-45"));  // as a paste inserts
  // A whole inserted string that would not be valid is refused, leaving the box empty; "360" is
  // accepted as the upper limit.
  EXPECT_TRUE(angle->text().isEmpty());
  angle->insert(QStringLiteral("12x"));
  EXPECT_TRUE(angle->text().isEmpty());
  angle->insert(QStringLiteral("360"));
  EXPECT_EQ(angle->text(), QStringLiteral("360"));
  note.close();
}

TEST_F(Editor, FontSizesAreRoundedHalfToEven) {
  // Sizes are rounded half to even: 10.5 → 10 and 11.5 → 12, and 9.0 stays 9.
  for (auto [chosen, stored] : {std::pair{10.5, 10}, {11.5, 12}, {9.0, 9}}) {
    Script script;
    forms::FontChoice font;
    font.name = QStringLiteral("Arial");
    font.size = chosen;
    script.forms.ExpectFont(font);
    frmNote note(slot, designer);
    note.FontClick();
    EXPECT_EQ(script.forms.Shown().back().flags, 259);
    note.OkClick();
    EXPECT_EQ(slot.FontSize, stored) << chosen;
    EXPECT_TRUE(script.forms.Done());
  }
  // A cancelled font choice changes nothing.
  Script script;
  script.forms.ExpectFont(std::nullopt);
  frmNote note(slot, designer);
  note.FontClick();
  note.OkClick();
  // The slot is a fixture member, so it still holds 9 from the last loop round; a cancelled choice
  // must not change it.
  EXPECT_EQ(slot.FontSize, 9);
}

TEST_F(Editor, JustificationCodes) {
  frmNote note(slot, designer);
  // The buttons map to codes with Center → 1 and Right → 2, the same swap the objects test stores.
  note.optJust(2)->click();  // "Center"
  EXPECT_EQ(designer.NoteAlignment, 1);
  note.optJust(1)->click();  // "Right"
  EXPECT_EQ(designer.NoteAlignment, 2);
  note.optJust(0)->click();
  EXPECT_EQ(designer.NoteAlignment, 0);
}

// A CD label job (no rows) in the window, shown.
struct Designer : test::PreviewFixture {
  // Load must succeed before a test uses the window. The window is returned unshown, so each test
  // decides when to show it.
  std::unique_ptr<frmPrint> Open(SHORT reportType = 12, SHORT templateKind = 3) {
    job.ReportType = reportType;
    job.TemplateKind = templateKind;
    auto w = std::make_unique<frmPrint>(Environment());
    drawing().header = -1;
    w->resize(900, 700);
    EXPECT_TRUE(w->Load());
    return w;
  }
  static QPoint Centre(QWidget* w) { return w->rect().center(); }
};

TEST_F(Designer, InsertingTextAndPictureThroughTheMenus) {
  auto w = Open();
  w->show();
  Script script;
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("Summer 2026")));
  w->Action(QStringLiteral("mnuInsText"))->trigger();
  ObjectItem* text = w->Items().TextItem(0);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(designer.CustomTexts[0].Text, QStringLiteral("Summer 2026"));
  EXPECT_TRUE(w->Action(QStringLiteral("mnuFileSave"))->isEnabled());
  EXPECT_TRUE(w->Items().FrameItem()->isVisible());

  QTemporaryDir pics;
  const QString path = pics.filePath(QStringLiteral("logo.bmp"));
  // At 3780 dots a metre (about 96 dpi), 192 x 96 pixels make a 2 x 1 in picture.
  QImage logo(192, 96, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  logo.setDotsPerMeterX(3780);
  logo.setDotsPerMeterY(3780);
  ASSERT_TRUE(logo.save(path, "BMP"));
  script.forms.ExpectOpen(path, QStringLiteral("Select Picture"));
  w->Action(QStringLiteral("mnuInsPic"))->trigger();
  EXPECT_EQ(script.forms.Shown().back().filter,
            QStringLiteral("Pictures (*.bmp;*.jpg;*.gif;*.ico)|*.bmp;*.jpg;*.gif;*.ico"));
  ObjectItem* picture = w->Items().PictureItem(0);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->isVisible());
  const double z = designer.ZoomFactor, dpi = w->Session().Canvas().DpiX();
  // The 2 in width is scaled by zoom and canvas dpi, within a pixel.
  EXPECT_NEAR(picture->width(), 2.0 * z * dpi, 1.0);
  EXPECT_EQ(designer.CustomPictures[0].Name, path);
  ASSERT_TRUE(w->Session().Pictures().Contains(0));
  EXPECT_FALSE(w->Session().Pictures().Find(0)->bytes.isEmpty());

  // A cancelled file dialog inserts nothing.
  script.forms.ExpectOpen(std::nullopt);
  w->Action(QStringLiteral("mnuInsPic"))->trigger();
  EXPECT_EQ(w->Objects().PictureObjectCount(), 1);

  // A press frames the pressed item; Delete on the picture's key deletes it.
  QTest::mouseClick(text, Qt::LeftButton, {}, Centre(text));
  EXPECT_TRUE(w->Objects().CurrentIsText());
  QTest::mouseClick(picture, Qt::LeftButton, {}, Centre(picture));
  EXPECT_FALSE(w->Objects().CurrentIsText());
  EXPECT_NEAR(w->Items().FrameItem()->geometry().left(), picture->geometry().left(), 1);
  // The Delete key on the picture removes both its record and its stored image.
  QTest::keyClick(picture, Qt::Key_Delete);
  EXPECT_FALSE(w->Objects().IsLivePicture(0));
  EXPECT_FALSE(w->Session().Pictures().Contains(0));
  EXPECT_TRUE(script.forms.Done());

  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

TEST_F(Designer, DoubleClickEditsAndDragShowsTheReadout) {
  auto w = Open();
  w->show();
  Script script;
  w->SetZoomFactor(QStringLiteral("200PC"), true);
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("A")));
  // Through the editor, A goes in at canvas (1, 1) and B at (4, 1), at 200 %.
  double x = 1.0, y = 1.0, wd = 0, ht = 0;
  ASSERT_TRUE(w->Objects().InsertText(x, y, wd, ht));
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("B")));
  x = 4.0;
  ASSERT_TRUE(w->Objects().InsertText(x, y, wd, ht));
  ObjectItem* a = w->Items().TextItem(0);
  ObjectItem* b = w->Items().TextItem(1);
  ASSERT_TRUE(a && b);

  // Drag A 0.5 in on the canvas to the right of B's corner: half that in the record.
  const double dpi = w->Session().Canvas().DpiX();
  const QPointF over(0.5 * dpi, 0);
  // The press at pixel (1, 1) is g inches inside A's corner, so every expected position subtracts
  // g.
  const double g = 1 / dpi;  // grabbed one pixel inside A's corner
  QTest::mousePress(a, Qt::LeftButton, {}, QPoint(1, 1));
  // The event's global position is 0.5 in right of B's top-left corner, while the event is sent to
  // A, the widget being dragged.
  QMouseEvent move(QEvent::MouseMove, over, b->mapToGlobal(over), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(a, &move);
  // The canvas drop (4 + 0.5 − g, 1 − g) reads, and is later stored, halved for the 200 % zoom.
  EXPECT_EQ(w->PanelText(QStringLiteral("POS")), w->Objects().Readout((4.0 + 0.5 - g) / 2, (1.0 - g) / 2, 1.0, 1.0));
  QMouseEvent release(QEvent::MouseButtonRelease, over, b->mapToGlobal(over), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(a, &release);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Left, (4.0 + 0.5 - g) / 2);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Top, (1.0 - g) / 2);

  // Zooming away and back keeps the frame on the current object.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 2));
  // A round trip through 50 % must leave the frame on B and keep B current.
  w->SetZoomFactor(QStringLiteral("50PC"), true);
  w->SetZoomFactor(QStringLiteral("200PC"), true);
  EXPECT_NEAR(w->Items().FrameItem()->geometry().left(), b->geometry().left(), 1);
  EXPECT_EQ(w->Objects().CurrentObjectIndex(), 1);

  // A double-click edits the text; the Edit menu does the same.
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("B2")));
  QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(designer.CustomTexts[1].Text, QStringLiteral("B2"));
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("B3")));
  w->Action(QStringLiteral("mnuEditEdit"))->trigger();
  EXPECT_EQ(designer.CustomTexts[1].Text, QStringLiteral("B3"));
  // Deleting B through the menu leaves nothing current, so the Delete item turns off.
  w->Action(QStringLiteral("mnuEditDelete"))->trigger();
  EXPECT_FALSE(w->Objects().IsLiveText(1));
  EXPECT_FALSE(w->Action(QStringLiteral("mnuEditDelete"))->isEnabled());
  EXPECT_TRUE(script.forms.Done());

  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

TEST_F(Designer, ThePagePaintsTheTextsLast) {
  auto w = Open();
  w->show();
  Script script;
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("WWWW"), QStringLiteral("90")));
  double x = 1.0, y = 1.0, wd = 0, ht = 0;
  ASSERT_TRUE(w->Objects().InsertText(x, y, wd, ht));
  const TextControl c = w->Objects().TextControls().at(0);
  const double dpi = w->Session().Canvas().DpiX();
  const QImage& page = w->Session().CanvasImage();
  int dark = 0;
  // Dark pixels are counted inside the text control's box on the canvas image, converted from
  // inches by the canvas dpi.
  for (int py = int(c.top * dpi); py < int((c.top + c.height) * dpi); ++py)
    for (int px = int(c.left * dpi); px < int((c.left + c.width) * dpi); ++px)
      if (qGray(page.pixel(px, py)) < 250) ++dark;
  EXPECT_GT(dark, 0);
  // Deleted, it is gone from the page.
  w->Objects().DeleteCurLabel(0);
  int left = 0;
  for (int py = int(c.top * dpi); py < int((c.top + c.height) * dpi); ++py)
    for (int px = int(c.left * dpi); px < int((c.left + c.width) * dpi); ++px)
      if (qGray(w->Session().CanvasImage().pixel(px, py)) < 250) ++left;
  // After the delete, the same box must hold fewer dark pixels than before.
  EXPECT_LT(left, dark);
  w->close();
}

TEST_F(Designer, ClosingPacksOnlyOnceTheCloseIsCertain) {
  auto w = Open();
  w->show();
  Script script;
  for (const char* t : {"A", "B"}) {
    script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QString::fromLatin1(t)));
    w->InsertTextCommand();
  }
  w->Objects().DeleteCurLabel(0);
  script.forms.ExpectMessage(forms::vbCancel, QStringLiteral("Custom Template"));
  // With Cancel, close() returns false and nothing is packed: slot 0 is still free and B keeps
  // slot 1 and its visible widget.
  EXPECT_FALSE(w->close());
  // Still at their slots, with their widgets.
  EXPECT_TRUE(DesignerObjects::IsFree(designer.CustomTexts[0]));
  EXPECT_EQ(designer.CustomTexts[1].Text, QStringLiteral("B"));
  EXPECT_TRUE(w->Items().TextItem(1)->isVisible());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  EXPECT_TRUE(w->close());
  // With No, the window closes and packs, leaving B in slot 0 with one spare record: size 2.
  ASSERT_EQ(designer.CustomTexts.size(), 2);
  EXPECT_EQ(designer.CustomTexts[0].Text, QStringLiteral("B"));
  EXPECT_TRUE(script.forms.Done());
}

TEST_F(Designer, RestoringAPrintJob) {
  {
    job.LabelMedium = 2;
    job.ReportRecordset = test::MakeTable(dir, test::Names(3));
    auto w = Open(1, 0);
    EXPECT_TRUE(w->RestoreFromCustArray(true));
    // This job (medium 2, report 1) restores at 90 %.
    EXPECT_EQ(w->Session().ZoomPercent(), 90);
    w->close();
  }
  // The user-defined CD and Zip label sheets come back at 100 %, their default being 85 %.
  for (SHORT type : {11, 12}) {
    job.LabelMedium = 0;
    job.ReportRecordset = test::MakeTable(dir, test::Names(3));
    auto w = Open(type, 0);
    // Types 11 and 12 open at 85 % and restore at 100 %, and the Zoom action's text follows.
    EXPECT_EQ(w->Session().ZoomPercent(), 85);
    EXPECT_TRUE(w->RestoreFromCustArray(true));
    EXPECT_EQ(w->Session().ZoomPercent(), 100) << type;
    EXPECT_EQ(w->Action(QStringLiteral("Zoom"))->text(), QStringLiteral("Zoom: 100%"));
    w->close();
  }
  // A custom listing's first text: the editor once; cancelled, the window answers False.
  job.LabelMedium = 0;
  job.ReportRecordset = test::MakeTable(dir, test::Names(3));
  auto w = Open(4, 0);
  Script script;
  // The editor is closed by its close box, which counts as a cancel, so the restore answers false
  // and inserts no text.
  script.forms.ExpectWindow(QStringLiteral("frmNote"), [](QWidget* form) { form->close(); });
  EXPECT_FALSE(w->RestoreFromCustArray(true));
  EXPECT_TRUE(script.forms.Done());
  EXPECT_EQ(w->Objects().TextObjectCount(), 0);
  // Restored: the first show asks nothing more.
  w->show();
  EXPECT_TRUE(script.forms.Done());
}

TEST_F(Designer, ACustomListingsFirstTextIsStoredDividedOnce) {
  job.ReportRecordset = test::MakeTable(dir, test::Names(3));
  auto w = Open(4, 0);
  job.LabelCellLeft = 1.0;
  job.LabelCellTop = 2.0;
  w->SetZoomFactor(QStringLiteral("200PC"), false);
  Script script;
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("Listing")));
  w->show();  // the first show inserts it, once
  EXPECT_TRUE(script.forms.Done());
  EXPECT_EQ(w->Objects().TextObjectCount(), 1);
  // Cell (1.0, 2.0) at 200 % is stored once divided, as (0.5, 1.0); a second show adds no second
  // text.
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Left, 0.5);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Top, 1.0);
  w->hide();
  w->show();
  EXPECT_EQ(w->Objects().TextObjectCount(), 1);
  EXPECT_TRUE(script.forms.Done());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

// A mouse event sent to a widget at a point of it, as the platform delivers it.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  // A press and a move report the button as held and a release reports none. Only a move carries
  // no button of its own.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                : type == QEvent::MouseMove        ? Qt::MouseButtons(button)
                                                                   : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct CanvasWindow : Designer {
  // Inserts a text through the editor at (x, y) canvas inches.
  void Insert(frmPrint& w, Script& script, const char* text, double x, double y) {
    script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QString::fromUtf8(text)));
    double wd = 0, ht = 0;
    ASSERT_TRUE(w.Objects().InsertText(x, y, wd, ht));
  }
  // The window at 100 % on a 96 dpi canvas, so that canvas inches are stored inches and the
  // handles are several pixels wide.
  std::unique_ptr<frmPrint> OpenAt100(SHORT reportType = 12, SHORT templateKind = 3) {
    job.ReportType = reportType;
    job.TemplateKind = templateKind;
    PreviewEnvironment env = Environment();
    env.canvasDpi = 96;
    auto w = std::make_unique<frmPrint>(env);
    drawing().header = -1;
    w->resize(900, 700);
    EXPECT_TRUE(w->Load());
    w->show();
    w->SetZoomFactor(QStringLiteral("100PC"), true);
    return w;
  }
  // Where a key typed now goes: the focus widget, else the active window.
  static QWidget* Keyboard() {
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  }
  static QWidget* CanvasOf(frmPrint& w) { return w.findChild<QWidget*>(QStringLiteral("prnView")); }
  // Inches become canvas pixels, rounded to the nearest pixel.
  static QPoint Px(frmPrint& w, double x, double y) {
    const double dpi = w.Session().Canvas().DpiX();
    return QPoint(static_cast<int>(std::lround(x * dpi)), static_cast<int>(std::lround(y * dpi)));
  }
};

TEST_F(CanvasWindow, ABandOnTheCanvasSelectsAndTheDeleteKeyDeletes) {
  auto w = OpenAt100();
  Script script;
  Insert(*w, script, "North", 1, 1);
  Insert(*w, script, "South", 1, 2.5);
  Insert(*w, script, "Far", 5, 5);
  QWidget* canvas = CanvasOf(*w);
  // The band from (3, 4) to (0.5, 0.5) encloses North at (1, 1) and South at (1, 2.5) but not Far
  // at (5, 5). While it is drawn, the readout shows the band's corner.
  SendMouse(canvas, QEvent::MouseButtonPress, Px(*w, 3, 4));
  SendMouse(canvas, QEvent::MouseMove, Px(*w, 2, 2));
  SendMouse(canvas, QEvent::MouseMove, Px(*w, 0.5, 0.5));
  EXPECT_TRUE(w->Objects().Outline());
  EXPECT_TRUE(w->PanelText(QStringLiteral("POS")).startsWith(QStringLiteral("POSITION: X = 0.500   Y = 0.500")));
  SendMouse(canvas, QEvent::MouseButtonRelease, Px(*w, 0.5, 0.5));
  EXPECT_FALSE(w->Objects().Outline());
  ASSERT_TRUE(w->Objects().MultipleSelection());
  EXPECT_TRUE(w->Items().FrameItem()->isVisible());
  // The click that follows the release sets the Edit menu; the selected items let the mouse
  // through.
  EXPECT_FALSE(w->Action(QStringLiteral("mnuEditEdit"))->isEnabled());
  for (const char* name : {"mnuEditDelete", "mnuEditDup", "mnuEditDupPage"})
    EXPECT_TRUE(w->Action(QString::fromLatin1(name))->isEnabled()) << name;
  // Selected items let the mouse through to the canvas, while the unselected Far is disabled.
  EXPECT_TRUE(w->Items().TextItem(0)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(w->Items().TextItem(2)->isEnabled());
  EXPECT_TRUE(w->Action(QStringLiteral("mnuEditDup"))->isVisible());

  // Dragged by a point inside: the outline follows the pointer, the release moves both.
  SendMouse(canvas, QEvent::MouseButtonPress, Px(*w, 1.5, 1.5));
  SendMouse(canvas, QEvent::MouseMove, Px(*w, 2, 1.75));
  SendMouse(canvas, QEvent::MouseMove, Px(*w, 2.5, 2));
  ASSERT_TRUE(w->Objects().Outline());
  // The pointer travels (1.0, 0.5) from (1.5, 1.5), so the outline's corner is at North's (1, 1)
  // plus that travel: (2, 1.5).
  EXPECT_EQ(QPoint(w->Objects().Outline()->left, w->Objects().Outline()->top), Px(*w, 2, 1.5));
  SendMouse(canvas, QEvent::MouseButtonRelease, Px(*w, 2.5, 2));
  // On release both texts move by the travel: North's left 1 → 2 and South's top 2.5 → 3.
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Left, 2);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[1].Top, 3);
  EXPECT_TRUE(w->Objects().MultipleSelection());

  // Duplicate copies the two by a quarter inch; Delete on the canvas takes the copies.
  w->Action(QStringLiteral("mnuEditDup"))->trigger();
  // The duplicate adds two copies, giving 5 texts; the Delete key released on the canvas removes
  // only those two.
  EXPECT_EQ(w->Objects().TextObjectCount(), 5);
  ASSERT_TRUE(w->Items().TextItem(3));
  QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(canvas, &del);
  EXPECT_EQ(w->Objects().TextObjectCount(), 3);
  EXPECT_FALSE(w->Objects().MultipleSelection());
  EXPECT_TRUE(w->Items().TextItem(0)->isEnabled());
  EXPECT_FALSE(w->Items().TextItem(0)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(script.forms.Done());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

TEST_F(CanvasWindow, ResizingByAHandleAndDroppingOnTheCanvas) {
  auto w = OpenAt100();
  Script script;
  Insert(*w, script, "Label", 1, 1);
  QWidget* canvas = CanvasOf(*w);
  ObjectItem* text = w->Items().TextItem(0);
  // Over the frame's bottom-right corner the sizing arrow shows; a press inside the text's
  // own corner takes the handle.
  const ControlBox f = w->Objects().Frame();
  // The move goes to the frame's bottom-right corner, where the sizing cursor must show.
  SendMouse(canvas, QEvent::MouseMove, Px(*w, f.left + f.width, f.top + f.height));
  EXPECT_EQ(canvas->cursor().shape(), Qt::SizeFDiagCursor);
  // The text's last pixel is inside its own corner, so a press there starts a resize.
  const QPoint corner(text->width() - 1, text->height() - 1);
  SendMouse(text, QEvent::MouseButtonPress, corner);
  EXPECT_TRUE(w->Objects().Gesture().resizing);
  EXPECT_EQ(script.forms.ScreenMousePointer(), forms::vbSizeNWSE);
  const QPoint to = text->mapFrom(canvas, Px(*w, 3, 2.5));
  SendMouse(text, QEvent::MouseMove, to);
  SendMouse(text, QEvent::MouseMove, to);
  // The corner is dragged from (1, 1) to (3, 2.5), giving a size of 2.0 x 1.5; at 96 dpi the
  // control becomes 192 pixels wide.
  EXPECT_TRUE(w->PanelText(QStringLiteral("POS")).contains(QStringLiteral("SIZE: Width = 2.000   Height = 1.500")));
  SendMouse(text, QEvent::MouseButtonRelease, to);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Width, 2);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Height, 1.5);
  EXPECT_EQ(script.forms.ScreenMousePointer(), forms::vbDefault);
  EXPECT_EQ(text->width(), 192);

  // Dragged by its middle onto the bare canvas: placed there and framed.
  SendMouse(text, QEvent::MouseButtonPress, QPoint(96, 48));
  const QPoint drop = text->mapFrom(canvas, Px(*w, 5, 5));
  SendMouse(text, QEvent::MouseMove, drop);
  EXPECT_EQ(w->PanelText(QStringLiteral("POS")), w->Objects().Readout(4, 4.5, 2, 1.5));
  SendMouse(text, QEvent::MouseButtonRelease, drop);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Left, 4);
  EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Top, 4.5);
  EXPECT_EQ(text->geometry().topLeft(), Px(*w, 4, 4.5));
  EXPECT_TRUE(w->Items().FrameItem()->isVisible());
  EXPECT_TRUE(script.forms.Done());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

TEST_F(CanvasWindow, ADraggedObjectsOutlineFollowsThePointerUntilTheDrop) {
  struct Case {
    const char* name;
    ObjectKind kind;
    const char* zoom;
    double factor;
  };
  const Case cases[] = {{"text", ObjectKind::Text, "100PC", 1},
                        {"text at 150 %", ObjectKind::Text, "150PC", 1.5},
                        {"picture", ObjectKind::Picture, "100PC", 1},
                        {"picture at 150 %", ObjectKind::Picture, "150PC", 1.5}};
  // 192 x 96 pixels at 3780 dots a metre is a 2 x 1 in picture.
  QImage logo(192, 96, QImage::Format_RGB32);  // 2 x 1 in
  logo.fill(Qt::darkGreen);
  logo.setDotsPerMeterX(3780);
  logo.setDotsPerMeterY(3780);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = OpenAt100();
    w->SetZoomFactor(QString::fromLatin1(c.zoom), true);
    Script script;
    // The text is given canvas inches, 1 × factor, so that it is stored at 1. The picture call
    // takes the stored 1.0 directly.
    if (c.kind == ObjectKind::Text)
      Insert(*w, script, "Drag me", 1 * c.factor, 1 * c.factor);
    else
      w->Objects().InsertLogoPicture(logo, QByteArray("BM"), QStringLiteral("logo.bmp"), 1.0, 1.0);
    ObjectItem* item = c.kind == ObjectKind::Text ? w->Items().TextItem(0) : w->Items().PictureItem(0);
    ASSERT_TRUE(item);
    QWidget* canvas = CanvasOf(*w);
    const QRect box = item->geometry();
    const int inch = static_cast<int>(w->Session().Canvas().DpiX());
    // The pointer moves one canvas inch to the right of the grab point.
    const QPoint grab(10, 5), to = grab + QPoint(inch, 0);
    SendMouse(item, QEvent::MouseButtonPress, grab);
    const QImage before = canvas->grab().toImage();
    SendMouse(item, QEvent::MouseMove, to);
    // The object's box one inch to the right, drawn over the page; the object stays.
    ASSERT_TRUE(w->Objects().Outline());
    const PixelRect o = *w->Objects().Outline();
    // The outline's right and bottom are exclusive, hence the − 1 before comparing it with the
    // item's box moved one inch.
    EXPECT_EQ(QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)), box.translated(inch, 0));
    EXPECT_EQ(item->geometry(), box);
    const QImage during = canvas->grab().toImage();
    const QRect ring = box.translated(inch, 0);
    int changed = 0, offRing = 0;
    for (int y = 0; y < during.height(); ++y)
      for (int x = 0; x < during.width(); ++x) {
        if (during.pixel(x, y) == before.pixel(x, y)) continue;
        ++changed;
        // Every changed pixel must lie on the outline's one-pixel border; any change outside the
        // ring or inside its interior counts as off the ring.
        if (!ring.contains(x, y) || ring.adjusted(1, 1, -1, -1).contains(x, y)) ++offRing;
      }
    // More changed pixels than the ring is wide shows that the outline was drawn at all.
    EXPECT_GT(changed, ring.width());
    EXPECT_EQ(offRing, 0);
    SendMouse(item, QEvent::MouseButtonRelease, to);
    EXPECT_FALSE(w->Objects().Outline());
    const double left = c.kind == ObjectKind::Text ? designer.CustomTexts[0].Left : designer.CustomPictures[0].Left;
    // One canvas inch is 1/factor stored inches, so Left becomes 1 + 1/1.5 at 150 %.
    EXPECT_NEAR(left, 1 + 1 / c.factor, 1e-9);
    EXPECT_EQ(item->geometry(), box.translated(inch, 0));
    script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
    w->close();
    EXPECT_TRUE(script.forms.Done());
  }
}

TEST_F(CanvasWindow, ADragWhoseWindowLostTheMouseDropsNothing) {
  auto w = OpenAt100();
  Script script;
  Insert(*w, script, "Stay", 1, 1);
  ObjectItem* text = w->Items().TextItem(0);
  QWidget other;
  struct Case {
    const char* name;
    std::function<void()> lose;
  };
  const Case cases[] = {
      {"the release went elsewhere",
       [&] {
         // A move with no buttons held tells the window the release happened outside it.
         QMouseEvent move(QEvent::MouseMove, QPointF(150, 20), text->mapToGlobal(QPointF(150, 20)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(text, &move);
       }},
      {"another window took the keyboard",
       [&] {
         other.show();
         other.activateWindow();
         // The drag must also end when another window becomes active.
         ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isActiveWindow(); }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }));
    SendMouse(text, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(text, QEvent::MouseMove, QPoint(100, 50));
    ASSERT_TRUE(w->Objects().Outline());
    c.lose();
    EXPECT_FALSE(w->Objects().Outline());
    EXPECT_FALSE(w->Objects().Dragging());
    // The late release must not move the text: Left stays 1.
    SendMouse(text, QEvent::MouseButtonRelease, QPoint(100, 50));
    EXPECT_DOUBLE_EQ(designer.CustomTexts[0].Left, 1);
  }
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
  EXPECT_TRUE(script.forms.Done());
}

TEST_F(CanvasWindow, TheDeleteKeyReachesTheObjectJustInserted) {
  auto w = OpenAt100();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  Script script;
  // Edit, Insert Text..., OK; then Delete as the keyboard sends it, to whatever has the focus.
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("Gone")));
  w->Action(QStringLiteral("mnuInsText"))->trigger();
  ASSERT_TRUE(w->Objects().IsLiveText(0));
  ASSERT_TRUE(w->Items().FrameItem()->isVisible());
  // The Delete key goes to whatever holds the focus after the menu insert, and must still delete
  // the framed text and hide the frame.
  QTest::keyClick(Keyboard(), Qt::Key_Delete);
  EXPECT_FALSE(w->Objects().IsLiveText(0));
  EXPECT_FALSE(w->Items().FrameItem()->isVisible());

  // A picture inserted through the menu is deleted by the same key, and so is the text
  // inserted after it.
  QTemporaryDir pics;
  const QString path = pics.filePath(QStringLiteral("logo.bmp"));
  QImage logo(96, 48, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(path, "BMP"));
  script.forms.ExpectOpen(path, QStringLiteral("Select Picture"));
  w->Action(QStringLiteral("mnuInsPic"))->trigger();
  ASSERT_TRUE(w->Objects().IsLivePicture(0));
  QTest::keyClick(Keyboard(), Qt::Key_Delete);
  EXPECT_FALSE(w->Objects().IsLivePicture(0));
  // After the picture is deleted, the focus must sit on the canvas.
  EXPECT_EQ(QApplication::focusWidget(), CanvasOf(*w));  // not the toolbar's next button
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("Again")));
  w->Action(QStringLiteral("mnuInsText"))->trigger();
  ASSERT_EQ(w->Objects().TextObjectCount(), 1);
  QTest::keyClick(Keyboard(), Qt::Key_Delete);
  EXPECT_EQ(w->Objects().TextObjectCount(), 0);

  // The page box keeps its own Delete key while a text is framed.
  script.forms.ExpectWindow(QStringLiteral("frmNote"), Answer(QStringLiteral("Kept")));
  w->Action(QStringLiteral("mnuInsText"))->trigger();
  // The page box takes a callback that does nothing, since only its key handling is under test.
  frmGoto page([](SHORT) {}, w.get());
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.isActiveWindow(); }));
  auto* box = page.findChild<QLineEdit*>(QStringLiteral("txtPage"));
  box->setFocus();
  QTest::keyClicks(box, QStringLiteral("12"));
  QTest::keyClick(box, Qt::Key_Home);
  // With the cursor at the start of "12", Delete removes the "1" in the page box, and the framed
  // text survives.
  QTest::keyClick(Keyboard(), Qt::Key_Delete);
  EXPECT_EQ(box->text(), QStringLiteral("2"));
  EXPECT_EQ(w->Objects().TextObjectCount(), 1);
  page.close();
  EXPECT_TRUE(script.forms.Done());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

TEST_F(CanvasWindow, DuplicatePageOnTheFloppySheet) {
  auto w = OpenAt100(7, 0);
  EXPECT_TRUE(w->Action(QStringLiteral("mnuEditDupPage"))->isVisible());
  Script script;
  // Across columns 1 and 2: refused, nothing copied.
  Insert(*w, script, "Across", 2.5, 1);
  QTest::mouseClick(w->Items().TextItem(0), Qt::LeftButton, {}, QPoint(2, 2));
  script.forms.ExpectMessage(forms::vbOK, QStringLiteral("Selection is out of label boundries."));
  w->Action(QStringLiteral("mnuEditDupPage"))->trigger();
  EXPECT_EQ(w->Objects().TextObjectCount(), 1);
  // The refused text stays selected until a press elsewhere; then it is deleted.
  EXPECT_TRUE(w->Objects().MultipleSelection());
  // A press on bare canvas ends the selection that the refused duplicate left.
  QTest::mouseClick(CanvasOf(*w), Qt::LeftButton, {}, Px(*w, 7, 9));
  EXPECT_FALSE(w->Objects().MultipleSelection());
  QTest::mouseClick(w->Items().TextItem(0), Qt::LeftButton, {}, QPoint(2, 2));
  w->Action(QStringLiteral("mnuEditDelete"))->trigger();
  EXPECT_EQ(w->Objects().TextObjectCount(), 0);
  // In column 1, row 1, clicked: copied into the 14 other cells.
  Insert(*w, script, "Disk", 0.5, 0.75);
  QTest::mouseClick(w->Items().TextItem(w->Objects().CurrentObjectIndex()), Qt::LeftButton, {}, QPoint(2, 2));
  w->Action(QStringLiteral("mnuEditDupPage"))->trigger();
  EXPECT_EQ(w->Objects().TextObjectCount(), 15);
  EXPECT_FALSE(w->Items().FrameItem()->isVisible());
  int shown = 0;
  // Items are counted over slots 0–15; exactly 15 exist.
  for (int i = 0; i < 16; ++i) shown += w->Items().TextItem(i) != nullptr;
  EXPECT_EQ(shown, 15);
  EXPECT_TRUE(script.forms.Done());
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

}  // namespace
}  // namespace designer
