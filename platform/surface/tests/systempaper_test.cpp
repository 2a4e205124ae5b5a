// The system's default paper: which source names it, and the paper the PDF printer's document
// then has (read back with pdfinfo).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "printersurface.h"
#include "systempaper.h"

namespace surface {
namespace {

TEST(SystemPaper, TheFirstSourceThatNamesAKnownPaperWins) {
  struct Case {
    const char* papersize;
    const char* configFile;
    const char* locale;
    QPageSize::PageSizeId paper;
  } const cases[] = {
      {"a4", "letter\n", "en_US.UTF-8", QPageSize::A4},                  // PAPERSIZE first
      {"A4", "", "", QPageSize::A4},                                     // names in any case
      {"", "# the system's paper\n\n  a4  \n", "en_US", QPageSize::A4},  // then the file, comments skipped
      {"", "letter", "de_DE.UTF-8", QPageSize::Letter},                  // the file before the locale
      {"", "", "de_DE.UTF-8", QPageSize::A4},                            // then the locale
      {"", "", "fr_FR.UTF-8@euro", QPageSize::A4},
      {"", "", "en_US.UTF-8", QPageSize::Letter},
      {"", "", "es_MX", QPageSize::Letter},
      {"", "", "C.UTF-8", QPageSize::Letter},  // C names no country: Letter
      {"", "", "POSIX", QPageSize::Letter},
      {"", "", "", QPageSize::Letter},
      {"bogus", "nonsense\n", "de_DE.UTF-8", QPageSize::A4},  // unknown names are passed over
      {"11x17", "", "", QPageSize::Tabloid},
      {"", "legal", "", QPageSize::Legal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.papersize) + " | " + c.configFile + " | " + c.locale);
    EXPECT_EQ(
        DefaultPaper({QString::fromUtf8(c.papersize), QString::fromUtf8(c.configFile), QString::fromUtf8(c.locale)}),
        c.paper);
  }
}

// Sets variables for its life and puts the earlier values back.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<QByteArray, QByteArray>& values) {
    for (const char* name : {"PAPERSIZE", "PAPERCONF", "LC_ALL", "LC_PAPER", "LANG"}) {
      saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
      qunsetenv(name);
    }
    for (const auto& [name, value] : values) qputenv(name.constData(), value);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        qputenv(name.constData(), *value);
      } else {
        qunsetenv(name.constData());
      }
    }
  }

 private:
  std::map<QByteArray, std::optional<QByteArray>> saved_;
};

QString PageSizeLine(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("Page size:"))) return line;
  }
  return QString();
}

// The PDF printer prints on the system's paper, as the environment and the configuration file
// name it; a report on it fills that paper.
TEST(SystemPaper, ThePdfPrinterPrintsOnTheSystemsPaper) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray a4File = dir.filePath(QStringLiteral("a4")).toUtf8();
  const QByteArray emptyFile = dir.filePath(QStringLiteral("none")).toUtf8();
  QFile a4(QString::fromUtf8(a4File));
  ASSERT_TRUE(a4.open(QIODevice::WriteOnly));
  a4.write("# written by the test\na4\n");
  a4.close();
  QFile none(QString::fromUtf8(emptyFile));
  ASSERT_TRUE(none.open(QIODevice::WriteOnly));
  none.close();

  struct Case {
    const char* what;
    std::map<QByteArray, QByteArray> environment;
    SHORT paper;
    const char* pageSize;  // as pdfinfo names it
    double widthInches;
  } const cases[] = {
      {"PAPERSIZE", {{"PAPERSIZE", "a4"}, {"PAPERCONF", emptyFile}}, vbPRPSA4, "(A4)", 8.27},
      {"paper size file", {{"PAPERCONF", a4File}, {"LANG", "en_US.UTF-8"}}, vbPRPSA4, "(A4)", 8.27},
      {"LC_PAPER",
       {{"PAPERCONF", emptyFile}, {"LANG", "en_US.UTF-8"}, {"LC_PAPER", "de_DE.UTF-8"}},
       vbPRPSA4,
       "(A4)",
       8.27},
      {"LC_ALL over LC_PAPER",
       {{"PAPERCONF", emptyFile}, {"LC_ALL", "en_US.UTF-8"}, {"LC_PAPER", "de_DE.UTF-8"}},
       vbPRPSLetter,
       "(letter)",
       8.5},
      {"PAPERSIZE over the locale",
       {{"PAPERSIZE", "letter"}, {"LC_PAPER", "fr_FR.UTF-8"}},
       vbPRPSLetter,
       "(letter)",
       8.5},
      {"nothing said", {{"PAPERCONF", emptyFile}, {"LANG", "C.UTF-8"}}, vbPRPSLetter, "(letter)", 8.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment environment(c.environment);
    const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(c.what)));
    PrinterSurface printer(kPdfPrinterName);
    printer.SetOutputFileName(file);
    EXPECT_EQ(printer.PaperSize(), c.paper);
    EXPECT_NEAR(printer.Width() / 1440.0, c.widthInches, 0.01);
    printer.Line(0, 0, 1, 1);
    printer.EndDoc();
    EXPECT_TRUE(PageSizeLine(file).contains(QLatin1String(c.pageSize))) << PageSizeLine(file).toStdString();
  }
}

}  // namespace
}  // namespace surface
