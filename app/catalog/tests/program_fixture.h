// The program's windows together over the real catalog library, as a new user meets them: a
// main window on the program folder's catalog, the keyboard and mouse of a user, and the PDF
// printer's output read back with the places of its texts (pdftotext, pdfinfo).
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "appstate.h"
#include "catalogdialogs.h"
#include "currentprinter.h"
#include "designerlinks.h"
#include "frmmain.h"
#include "pagesettings.h"
#include "pagesetuplinks.h"
#include "printersurface.h"
#include "test_support.h"
#include "windowlinks.h"

namespace program_testing {

// One line of `pdftotext -bbox-layout`: its words joined by blanks, its box in points from the
// page's top left corner.
struct PdfLine {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  QString text;
};

inline std::vector<PdfLine> PdfLines(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), file, QStringLiteral("-")});
  p.waitForFinished(60000);
  const QString xml = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<PdfLine> lines;
  int page = 0;
  static const QRegularExpression tag(
      QStringLiteral("<page |<line xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">|"
                     "<word [^>]*>([^<]*)</word>"));
  for (auto it = tag.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString whole = m.captured(0);
    if (whole.startsWith(QLatin1String("<page"))) {
      ++page;
    } else if (whole.startsWith(QLatin1String("<line"))) {
      lines.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble(), QString()});
    } else if (!lines.empty()) {
      QString word = m.captured(5);
      word.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&amp;"), QLatin1String("&"));
      PdfLine& line = lines.back();
      line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
  }
  return lines;
}

inline int PdfPages(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(60000);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class ProgramTest : public catalog_testing::CatalogTest {
 protected:
  ProgramTest() {
    app::Global() = app::AppState{};
    reports::CurrentPageSettings() = reports::PageSettings{};
    app::catalog::LinkCatalogWindows();
    designer::LinkPrintPreview();
    printsetup::LinkPageSetup();
  }
  ~ProgramTest() override {
    window_.reset();
    app::Links() = app::WindowLinks{};
    surface::SetPrinter(nullptr);
    app::Global() = app::AppState{};
  }

  // The main window over the real catalog library, on the catalog of the program folder.
  void OpenMainWindow() {
    const std::filesystem::path ini = scratch_.path() / "ctgr.ini";
    std::ofstream(ini, std::ios::binary) << "[LastFile]\r\nName=" << (scratch_.path() / "Xendora.DKC").string()
                                         << "\r\n";
    window_ = std::make_unique<app::frmMain>();
    window_->SetQuitOnUnload(false);
    window_->SetPopupsShown(false);
    window_->Form_Load();
    ASSERT_NE(window_->CompCtl1(), nullptr);
  }

  // A command of the main window's menus, and the deferred command it leaves run.
  void RunMenu(const char* name) {
    window_->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    window_->commands().Tick();
  }

  // The print preview that comes up next prints into the PDF file `pdf` on the PDF printer and
  // closes; `look` sees it first.
  void ExpectPrintToPdf(const QString& pdf, std::function<void(QWidget*)> look = {}) {
    script_.ExpectWindow(QStringLiteral("frmPrint"), [look = std::move(look)](QWidget* preview) {
      if (look) look(preview);
      preview->findChild<QAction*>(QStringLiteral("Print"))->trigger();
      preview->close();
    });
    forms::PrinterChoice toPdf;
    toPdf.deviceName = surface::kPdfPrinterName;
    toPdf.port = pdf;
    script_.ExpectPrinter(toPdf);
  }

  // The drive list's line of a letter, chosen with the keyboard.
  static void ChooseDrive(QComboBox* drives, const QString& letter) {
    drives->setFocus();
    QTest::keyClick(drives, Qt::Key_Home);
    for (int i = 0; i < drives->count() && !drives->currentText().startsWith(letter); ++i)
      QTest::keyClick(drives, Qt::Key_Down);
    EXPECT_TRUE(drives->currentText().startsWith(letter)) << drives->currentText().toStdString();
  }

  // Typed key by key; the test library's key clicks take ASCII only.
  static void TypeText(QWidget* box, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(box, &press);
      QApplication::sendEvent(box, &release);
    }
  }

  std::unique_ptr<app::frmMain> window_;
};

}  // namespace program_testing
