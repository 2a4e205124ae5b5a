// The main window on a small screen: a 1920 x 1080 screen at scale 2 (960 x 540 to the
// program), offscreen and, with the built program, under a window manager that adds the
// window's title bar and borders only as it maps it. The whole frame, the status bar at its
// bottom included, lies on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStatusBar>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

#include "frmmain.h"
#include "scriptedforms.h"
#include "test_support.h"
#include "testing_qt/test_support.h"
#include "windowplacement.h"

namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

QString RunTool(const QString& program, const QStringList& args, const QString& display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(5000);
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

void Stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(10000);
  }
}

// The frame of the program's main window on the screen, in screen pixels, once the window
// manager has framed it: the largest window named "Xendora", grown by its frame extents.
std::optional<QRect> MainFrame(const QString& display) {
  const QString tree = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, display);
  static const QRegularExpression line(
      QStringLiteral(R"((0x[0-9a-f]+) "Xendora": .*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))"));
  std::optional<QRect> best;
  QString id;
  for (auto it = line.globalMatch(tree); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!best || r.width() * r.height() > best->width() * best->height()) {
      best = r;
      id = m.captured(1);
    }
  }
  if (!best || best->width() < 100) return std::nullopt;
  const QString extents =
      RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}, display);
  static const QRegularExpression numbers(QStringLiteral(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"));
  const QRegularExpressionMatch m = numbers.match(extents);
  if (!m.hasMatch()) return std::nullopt;  // not framed yet
  return best->adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

// The offscreen screen of 1920 x 1080 at scale 2 is set before the application object is
// made: the test runs itself again in a process of its own with that screen.
TEST(MainWindowPlacement, TheMainWindowFitsAScaledOffscreenScreen) {
  if (qEnvironmentVariableIsEmpty("XENDORA_SCALED_SCREEN")) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": %1, "height": %2,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(kScreenWidth)
                .arg(kScreenHeight)
                .toUtf8());
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XENDORA_SCALED_SCREEN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    QProcess self;
    self.setProcessEnvironment(env);
    self.setProcessChannelMode(QProcess::MergedChannels);
    self.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=MainWindowPlacement.TheMainWindowFitsAScaledOffscreenScreen")});
    ASSERT_TRUE(self.waitForFinished(300000));
    const QString out = QString::fromUtf8(self.readAll());
    EXPECT_EQ(self.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    return;
  }
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.size(), QSize(kScreenWidth / 2, kScreenHeight / 2));
  forms::KeepWindowsOnScreen();
  QTemporaryDir home;
  qputenv("XENDORA_HOME", home.path().toUtf8());
  forms::ScriptedForms script(testing_qt::FailTest);
  forms::ScopedForms use(script);
  app::AppState state;
  auto control = shelltest::MakeFakeCompCtl();
  {
    std::unique_ptr<app::frmMain> window = shelltest::MakeMainWindow(control, state);
    // As the program starts it: loaded, then shown; and shown again after a minimise.
    window->Form_Load();
    for (const char* how : {"first shown", "restored"}) {
      SCOPED_TRACE(how);
      if (QLatin1String(how) == QLatin1String("restored")) {
        window->showMinimized();
        QCoreApplication::processEvents();
        window->showNormal();
      } else {
        window->show();
      }
      QCoreApplication::processEvents();
      EXPECT_TRUE(area.contains(window->frameGeometry()))
          << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
          << "x" << window->frameGeometry().height();
      const QStatusBar* bar = window->statusBar();
      const QRect shown(bar->mapToGlobal(QPoint(0, 0)), bar->size());
      EXPECT_TRUE(area.contains(shown)) << "status bar bottom " << shown.bottom();
    }
    window->hide();
  }
  qunsetenv("XENDORA_HOME");
}

TEST(MainWindowPlacement, TheFramedMainWindowLiesOnAScaledScreen) {
  QStringList missing;
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) missing << QString::fromLatin1(tool);
  if (!missing.isEmpty())
    GTEST_SKIP() << "no " << missing.join(QStringLiteral(", ")).toStdString() << " (Debian: xvfb, openbox, x11-utils)";

  // A display number that no server holds.
  int number = 300 + static_cast<int>(QCoreApplication::applicationPid() % 500);
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
    ++number;
  const QString display = QStringLiteral(":%1").arg(number);
  QProcess server;
  server.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  bool up = false;
  for (QDeadlineTimer deadline(60s); !up && !deadline.hasExpired() && server.state() != QProcess::NotRunning;
       QThread::msleep(50))
    up = QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
         !RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root")}, display).isEmpty();
  if (!up) {
    Stop(server);
    GTEST_SKIP() << "Xvfb does not start: " << server.readAllStandardError().toStdString();
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  QProcess manager;
  manager.setProcessEnvironment(env);
  manager.start(QStringLiteral("openbox"), {});
  bool managed = false;
  for (QDeadlineTimer deadline(60s); !managed && !deadline.hasExpired() && manager.state() != QProcess::NotRunning;
       QThread::msleep(50))
    managed =
        RunTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, display)
            .contains(QStringLiteral("window id"));

  QTemporaryDir home;
  {
    QFile ini(home.filePath(QStringLiteral("ctgr.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[LastFile]\r\nName=" + home.filePath(QStringLiteral("Xendora.DKC")).toUtf8() + "\r\n");
  }
  env.remove(QStringLiteral("XCOM_REGISTRY"));  // the program registers its libraries itself
  env.insert(QStringLiteral("XENDORA_HOME"), home.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  QProcess program;
  program.setProcessEnvironment(env);
  if (managed) program.start(QStringLiteral(XENDORA_EXECUTABLE), {});

  // The window is framed as it is mapped and placed again then: its frame comes to lie on
  // the screen, however slowly a loaded machine gets there (one that stays off it fails late).
  const QRect screen(0, 0, kScreenWidth, kScreenHeight);
  std::optional<QRect> frame;
  bool inside = false;
  for (QDeadlineTimer deadline(120s);
       managed && !inside && !deadline.hasExpired() && program.state() != QProcess::NotRunning; QThread::msleep(100)) {
    frame = MainFrame(display);
    inside = frame && screen.contains(*frame);
  }
  Stop(program);
  Stop(manager);
  Stop(server);
  ASSERT_TRUE(managed) << "openbox does not start: " << manager.readAllStandardError().toStdString();
  ASSERT_TRUE(frame.has_value()) << "no main window framed: " << program.readAllStandardError().toStdString();
  EXPECT_TRUE(inside) << "frame " << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
}

}  // namespace
