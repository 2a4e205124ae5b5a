// The printer on CUPS queues of a print spooler of the test's own (cupsd on a private port, in a
// folder of its own): what a queue that takes, refuses or loses a job tells the program, and the
// paper a chosen queue prints on.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "currentprinter.h"
#include "printersurface.h"
#include "vbrt.h"

namespace surface {
namespace {

using namespace std::chrono_literals;

// A PostScript-free printer that takes PDF as it is, on A4 unless told otherwise.
constexpr char kA4Ppd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "XTEST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test A4 Printer"
*ShortNickName: "Test A4 Printer"
*NickName: "Test A4 Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea Letter/US Letter: "18 18 594 774"
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: A4
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
)ppd";

// A printer like the A4 one that knows Letter, Legal, A4 and A5 and is set up for `paper`.
QByteArray PaperPpd(const QByteArray& paper) {
  QByteArray ppd = kA4Ppd;
  ppd.replace("*DefaultPageSize: A4", "*DefaultPageSize: " + paper);
  ppd.replace("*DefaultPageRegion: A4", "*DefaultPageRegion: " + paper);
  ppd.replace("*DefaultImageableArea: A4", "*DefaultImageableArea: " + paper);
  ppd.replace("*DefaultPaperDimension: A4", "*DefaultPaperDimension: " + paper);
  ppd.replace("*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n",
              "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
              "*PageSize Legal/US Legal: \"<</PageSize[612 1008]>>setpagedevice\"\n"
              "*PageSize A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n");
  ppd.replace("*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n",
              "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
              "*PageRegion Legal/US Legal: \"<</PageSize[612 1008]>>setpagedevice\"\n"
              "*PageRegion A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n");
  ppd.replace("*ImageableArea A4/A4: \"18 18 577 824\"\n",
              "*ImageableArea A4/A4: \"18 18 577 824\"\n*ImageableArea Legal/US Legal: \"18 18 594 990\"\n"
              "*ImageableArea A5/A5: \"18 18 402 577\"\n");
  ppd.replace("*PaperDimension A4/A4: \"595 842\"\n",
              "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Legal/US Legal: \"612 1008\"\n"
              "*PaperDimension A5/A5: \"420 595\"\n");
  return ppd;
}

// A port on the loopback interface that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return up;
}

bool Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The spooler of the tests: the queues
//   "xa4"      the default queue: A4 paper, takes PDF as it is and keeps every job's document;
//   "xletter", "xlegal", "xa5"  as xa4, each set up for that paper;
//   "xrefuse"  rejects jobs;
//   "xbroken"  its driver fails on every job;
//   "xpaused"  takes jobs but is paused (disabled);
//   "xgone"    a queue for a test to delete;
//   "xps"      a PostScript printer (the spooler turns the document into PostScript, as for
//              cups-pdf and most office printers) that prints into out/xps.ps.
class Spooler {
 public:
  // Empty when it runs; else why it does not.
  QString Start() {
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) return QStringLiteral("cupsd is not installed");
    if (!dir_.isValid()) return QStringLiteral("no temporary folder");
    const QDir root(dir_.path());
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) root.mkpath(sub);
    port_ = FreePort();
    const QByteArray path = dir_.path().toUtf8();
    QByteArray files = "ServerRoot " + path + "\nRequestRoot " + path + "/spool\nTempDir " + path +
                       "/spool/tmp\nCacheDir " + path + "/cache\nStateDir " + path + "/state\nAccessLog " + path +
                       "/log/access_log\nErrorLog " + path + "/log/error_log\nPageLog " + path +
                       "/log/page_log\nPrintcap " + path + "/printcap\nFileDevice Yes\nSandboxing Relaxed\n";
    const passwd* user = ::getpwuid(::geteuid());
    const group* own = ::getgrgid(::getegid());
    if (!user || !own) return QStringLiteral("no user or group name");
    // A spooler of a user's own runs its drivers as that user.
    if (::geteuid() != 0) files += QByteArray("User ") + user->pw_name + "\nGroup " + own->gr_name + "\n";
    files += QByteArray("SystemGroup ") + own->gr_name + "\n";
    const QByteArray conf = "LogLevel warn\nPreserveJobFiles Yes\nListen 127.0.0.1:" + QByteArray::number(port_) +
                            "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // The PostScript printer's output goes where the spooler's own user may write.
    root.mkpath(QStringLiteral("out"));
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeGroup | QFile::ExeOther);
    QFile::setPermissions(root.filePath(QStringLiteral("out")), QFileDevice::Permissions(0x7777));
    auto queue = [&](const char* name, const char* state, const char* accepting, const QByteArray& device = "/dev/null",
                     const char* extra = "", const char* tag = "Printer") {
      return QByteArray("<") + tag + " " + name + ">\nInfo " + name + "\nDeviceURI file://" + device + "\nState " +
             state + "\n" + extra + "Accepting " + accepting + "\nShared No\n</" + tag + ">\n";
    };
    const QByteArray printers =
        queue("xa4", "Idle", "Yes", "/dev/null", "", "DefaultPrinter") + queue("xletter", "Idle", "Yes") +
        queue("xlegal", "Idle", "Yes") + queue("xa5", "Idle", "Yes") + queue("xrefuse", "Idle", "No") +
        queue("xbroken", "Idle", "Yes") + queue("xpaused", "Stopped", "Yes", "/dev/null", "Reason paused\n") +
        queue("xgone", "Idle", "Yes") + queue("xps", "Idle", "Yes", path + "/out/xps.ps");
    QByteArray broken = kA4Ppd;
    broken.replace("*cupsFilter: \"application/pdf 0 -\"", "*cupsFilter: \"application/pdf 0 /bin/false\"");
    QByteArray postscript = kA4Ppd;
    postscript.replace("*cupsFilter: \"application/pdf 0 -\"\n", "");
    if (!Write(root.filePath("cups-files.conf"), files) || !Write(root.filePath("cupsd.conf"), conf) ||
        !Write(root.filePath("printers.conf"), printers) || !Write(root.filePath("ppd/xa4.ppd"), kA4Ppd) ||
        !Write(root.filePath("ppd/xrefuse.ppd"), kA4Ppd) || !Write(root.filePath("ppd/xbroken.ppd"), broken) ||
        !Write(root.filePath("ppd/xpaused.ppd"), kA4Ppd) || !Write(root.filePath("ppd/xgone.ppd"), kA4Ppd) ||
        !Write(root.filePath("ppd/xps.ppd"), postscript) ||
        !Write(root.filePath("ppd/xletter.ppd"), PaperPpd("Letter")) ||
        !Write(root.filePath("ppd/xlegal.ppd"), PaperPpd("Legal")) ||
        !Write(root.filePath("ppd/xa5.ppd"), PaperPpd("A5")))
      return QStringLiteral("the spooler's files cannot be written");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath("cupsd.conf"),
                           QStringLiteral("-s"), root.filePath("cups-files.conf")});
    if (!process_.waitForStarted(30000)) return QStringLiteral("cupsd does not start");
    for (QDeadlineTimer deadline(60s); !deadline.hasExpired(); QThread::msleep(50)) {
      if (process_.state() != QProcess::Running) break;
      if (Answers(port_)) {
        qputenv("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(port_));
        return QString();
      }
    }
    return QStringLiteral("cupsd did not come up: ") + QString::fromUtf8(process_.readAll()) + Log();
  }

  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(30000)) process_.kill();
    process_.waitForFinished(30000);
  }

  // Deletes a queue, as an administrator would.
  bool Delete(const char* queue) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }

  // The document of the newest job, as the spooler keeps it.
  QString LastDocument() const {
    const QDir spool(QDir(dir_.path()).filePath(QStringLiteral("spool")));
    const QStringList documents = spool.entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name);
    return documents.isEmpty() ? QString() : spool.filePath(documents.last());
  }
  QString Folder() const { return dir_.path(); }
  QString Log() const {
    QFile f(QDir(dir_.path()).filePath(QStringLiteral("log/error_log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};

QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfInfo(const QString& file) { return Tool(QStringLiteral("pdfinfo"), {file}); }

class CupsPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    spooler_.emplace();
    why_ = spooler_->Start();
  }
  static void TearDownTestSuite() {
    SetPrinter(nullptr);
    spooler_->Stop();
    spooler_.reset();
  }
  void SetUp() override {
    if (why_ == QStringLiteral("cupsd is not installed"))
      GTEST_SKIP() << why_.toStdString() << " (Debian: cups-daemon)";
    ASSERT_TRUE(why_.isEmpty()) << why_.toStdString();
  }
  void TearDown() override { SetPrinter(nullptr); }

  // The runtime error a print raised: its number (0 for none) and description.
  struct Outcome {
    int number = 0;
    QString description;
  };
  // A two-page document on the queue.
  static Outcome PrintTwoPages(PrinterSurface& printer) {
    try {
      printer.Line(0, 0, 1, 1);
      printer.NewPage();
      printer.Line(0, 0, 1, 1);
      printer.EndDoc();
      return {};
    } catch (const vbrt::RuntimeError& e) {
      return {e.number(), QString::fromStdU16String(e.description())};
    }
  }

  static inline std::optional<Spooler> spooler_;
  static inline QString why_;
};

TEST_F(CupsPrinterTest, AQueueThatTakesTheJobPrintsItsPagesOnItsOwnPaper) {
  PrinterSurface printer(QStringLiteral("xa4"));
  EXPECT_EQ(printer.DeviceName(), QStringLiteral("xa4"));
  EXPECT_EQ(printer.PaperSize(), vbPRPSA4);
  printer.SetSpoolerWait(60s);  // the job is done long before
  EXPECT_EQ(PrintTwoPages(printer).number, 0) << spooler_->Log().toStdString();
  const QString info = PdfInfo(spooler_->LastDocument());
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Pages:\s+2\n)")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// Nothing printed is never reported as done: a job the spooler does not take or stops is a
// printer error whose description names the printer, and the printer starts the next job
// afresh. A paused queue keeps the job until it is started again: that is no error.
TEST_F(CupsPrinterTest, AJobTheQueueRefusesOrStopsIsAPrinterErrorNamingThePrinter) {
  struct Case {
    const char* queue;
    std::chrono::milliseconds wait;  // the job's end is awaited; a waiting job only for a while
    const char* description;         // none: no error
  } const cases[] = {
      {"xrefuse", 60s, "Printer error: the printer \"xrefuse\" does not accept jobs."},
      {"xbroken", 60s, "Printer error: the printer \"xbroken\" stopped the job"},
      {"xpaused", 1s, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    PrinterSurface printer(QString::fromLatin1(c.queue));
    printer.SetSpoolerWait(c.wait);  // a loaded machine may take its time to start the job
    const Outcome outcome = PrintTwoPages(printer);
    if (c.description) {
      EXPECT_EQ(outcome.number, vbrt::ErrPrinter) << spooler_->Log().toStdString();
      EXPECT_TRUE(outcome.description.startsWith(QString::fromUtf8(c.description)))
          << outcome.description.toStdString();
    } else {
      EXPECT_EQ(outcome.number, 0) << outcome.description.toStdString();
    }
    EXPECT_EQ(printer.Page(), 1);
  }
}

// A queue deleted after the printer was chosen (while the printer dialog was open), or a
// spooler gone before the job was sent, takes no job: the printer says so, naming the printer.
TEST_F(CupsPrinterTest, AJobThatCannotBeSentIsAPrinterError) {
  struct Case {
    const char* what;
    const char* queue;
    std::function<bool()> meanwhile;
    const char* description;
  } const cases[] = {
      {"the queue deleted", "xgone", [] { return spooler_->Delete("xgone"); },
       "Printer error: the printer \"xgone\" is not installed."},
      {"the spooler stopped", "xa4", [] { return spooler_->Stop(), true; },
       "Printer error: the job could not be sent to the printer \"xa4\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterSurface printer(QString::fromLatin1(c.queue));
    ASSERT_TRUE(c.meanwhile()) << spooler_->Log().toStdString();
    const Outcome outcome = PrintTwoPages(printer);
    EXPECT_EQ(outcome.number, vbrt::ErrPrinter);
    EXPECT_TRUE(outcome.description.startsWith(QString::fromUtf8(c.description))) << outcome.description.toStdString();
  }
}

// A report's page (text beside item pictures) reaches a PostScript printer as text in its
// fonts, not as a picture of the page.
TEST_F(CupsPrinterTest, APostScriptPrinterGetsTheTextAsText) {
  const QString ps2pdf = QStandardPaths::findExecutable(QStringLiteral("ps2pdf"));
  if (ps2pdf.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/cups/filter/pdftops")))
    GTEST_SKIP() << "no PostScript filter or no ps2pdf (Debian: cups-filters, ghostscript)";
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);  // drawn antialiased, as the item pictures are
  icon.fill(Qt::transparent);
  {
    QPainter g(&icon);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(Qt::darkYellow);
    g.drawEllipse(QRectF(1.5, 3.5, 13, 9));
  }
  PrinterSurface printer(QStringLiteral("xps"));
  printer.SetSpoolerWait(120s);
  printer.SetFontName(QStringLiteral("Arial"));
  printer.SetFontSize(10);
  for (int row = 0; row < 20; ++row) {
    printer.PaintPicture(icon, 0.5, 0.5 + row * 0.25, 0.17, 0.17);
    RECT r{static_cast<LONG>(printer.ScaleX(0.75, vbInches, vbPixels)),
           static_cast<LONG>(printer.ScaleY(0.5 + row * 0.25, vbInches, vbPixels)), 4000, 4000};
    printer.DrawText(QStringLiteral("Verzeichnis %1").arg(row), r, 0);
  }
  printer.EndDoc();
  const QString ps = QDir(spooler_->Folder()).filePath(QStringLiteral("out/xps.ps"));
  const QString pdf = QDir(spooler_->Folder()).filePath(QStringLiteral("xps.pdf"));
  ASSERT_TRUE(QFile::exists(ps)) << spooler_->Log().toStdString();
  QProcess convert;
  convert.start(ps2pdf, {ps, pdf});
  ASSERT_TRUE(convert.waitForFinished(120000) && convert.exitCode() == 0);
  // The text in fonts (the PostScript's own, which keep no letters pdftotext could read back).
  EXPECT_GT(Tool(QStringLiteral("pdffonts"), {pdf}).count(QLatin1Char('\n')), 2) << "no fonts";
  // No picture of the page: the only images are the item's, a few pixels wide.
  static const QRegularExpression wide(QStringLiteral(R"(\n\s*\d+\s+\d+\s+\w+\s+(\d{3,})\s)"));
  const QString images = Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  EXPECT_FALSE(wide.match(images).hasMatch()) << images.toStdString();
}

// The printer dialog's queue prints on its own default paper, not on the paper of the printer
// it replaces nor on the default queue's (A4 here); the PDF printer prints on the system's paper
// whichever printer it replaces. The job's document says what the queue was sent.
TEST_F(CupsPrinterTest, AChosenQueuePrintsOnItsOwnPaper) {
  const SHORT systemPaper = PrinterSurface(kPdfPrinterName).PaperSize();
  struct Case {
    const char* queue;
    SHORT paper;
    const char* pageSize;  // as pdfinfo gives the spooled document's page
  } const cases[] = {
      {"xlegal", vbPRPSLegal, "612 x 1008 pts"},
      {"xletter", vbPRPSLetter, "612 x 792 pts"},
      {"xa5", vbPRPSA5, "420 x 595 pts"},
      {"xa4", vbPRPSA4, "595 x 842 pts"},
  };
  for (const char* before : {"PDF", "xlegal", "xa5"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(before) + " then " + c.queue);
      SetPrinter(std::make_unique<PrinterSurface>(QString::fromLatin1(before)));
      SelectPrinter(QString::fromLatin1(c.queue));
      ASSERT_EQ(Printer().DeviceName(), QString::fromLatin1(c.queue));
      EXPECT_EQ(Printer().PaperSize(), c.paper);
      auto& printer = dynamic_cast<PrinterSurface&>(Printer());
      printer.SetSpoolerWait(60s);
      ASSERT_EQ(PrintTwoPages(printer).number, 0) << spooler_->Log().toStdString();
      const QString info = PdfInfo(spooler_->LastDocument());
      EXPECT_TRUE(info.contains(QString::fromLatin1(c.pageSize))) << info.toStdString();
      SelectPrinter(kPdfPrinterName);
      EXPECT_EQ(Printer().PaperSize(), systemPaper);
    }
  }
}

}  // namespace
}  // namespace surface
