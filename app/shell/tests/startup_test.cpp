// Starts of the built program: in a program folder whose component registry lacks the
// libraries (the libraries beside the executable register themselves into that folder's
// registry, the browser control is created and the default catalog opens), and under a
// file-size limit (a write past it is a full disk, and the program lives on), as the program
// itself starts and as its start-up code leaves a process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "frmstart.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "settings.h"
#include "singleinstance.h"
#include "test_support.h"
#include "testing_files/test_support.h"
#include "texttable.h"
#include "vbrt.h"

namespace {

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(StartUp, AProgramFolderWithoutTheLibrariesRegistersThoseBesideTheExecutable) {
  const QString bin = QFileInfo(QStringLiteral(XENDORA_EXECUTABLE)).canonicalPath();
  // The build tree's registry, as every test has it, names the libraries beside the program.
  const QString buildRegistry = ReadAll(qEnvironmentVariable("XCOM_REGISTRY"));
  ASSERT_TRUE(buildRegistry.contains(bin + QStringLiteral("/libbrevix.so")));
  struct Case {
    const char* what;
    QString registry;  // the program folder's "xcom.reg" before the start; empty: none
  } cases[] = {
      {"a new program folder", QString()},
      {"a registry written for a copy of the program that is gone",
       QString(buildRegistry).replace(bin, QStringLiteral("/nonexistent/xendora/bin"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir home;
    const QString catalog = home.filePath(QStringLiteral("Xendora.DKC"));
    const QString registry = home.filePath(QStringLiteral("xcom.reg"));
    // What "./build.sh run" writes into an empty program folder.
    ASSERT_TRUE(Write(home.filePath(QStringLiteral("ctgr.ini")), "[LastFile]\r\nName=" + catalog.toUtf8() + "\r\n"));
    if (!c.registry.isEmpty()) ASSERT_TRUE(Write(registry, c.registry.toUtf8()));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XCOM_REGISTRY"));  // the registry of the program folder
    env.insert(QStringLiteral("XENDORA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(XENDORA_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The catalog is made by the browser control when the main window hands it the last
    // catalog's name: only a created control makes it.
    bool opened = false;
    for (int i = 0; i < 1200 && !opened && program.state() == QProcess::Running; ++i) {
      opened = QFileInfo::exists(catalog);
      if (!opened) QThread::msleep(50);
    }
    const QString text = ReadAll(registry);
    program.terminate();
    if (!program.waitForFinished(10000)) {
      program.kill();
      program.waitForFinished(5000);
    }
    EXPECT_TRUE(opened) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Brevix.CompCtl")));
    EXPECT_TRUE(text.contains(bin + QStringLiteral("/libbrevix.so")));
    EXPECT_TRUE(text.contains(bin + QStringLiteral("/libkyp.so")));
    EXPECT_FALSE(text.contains(QStringLiteral("/nonexistent/")));
  }
}

// Runs the program's binary in the program folder `home`, under a file-size limit of `limit`
// bytes (0: none).
void StartProgram(QProcess& program, const QString& home, rlim_t limit) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XENDORA_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  program.setProcessEnvironment(env);
  if (limit > 0) {
    program.setChildProcessModifier([limit] {
      struct rlimit l {};
      ::getrlimit(RLIMIT_FSIZE, &l);
      l.rlim_cur = limit;
      ::setrlimit(RLIMIT_FSIZE, &l);
    });
  }
  program.start(QStringLiteral(XENDORA_EXECUTABLE), {});
}

void EndProgram(QProcess& program) {
  program.kill();
  program.waitForFinished(10000);
}

// The program run under a file-size limit smaller than a new catalog: its start cannot write
// the catalog that the settings name, and says so instead of ending at the write. It then
// answers a second start, as a program that lives on does.
TEST(StartUp, TheProgramLivesOnAfterAWritePastTheFileSizeLimit) {
  QTemporaryDir home;
  const QString catalog = home.filePath(QStringLiteral("Xendora.DKC"));
  ASSERT_TRUE(Write(home.filePath(QStringLiteral("ctgr.ini")), "[LastFile]\r\nName=" + catalog.toUtf8() + "\r\n"));
  QProcess program;
  StartProgram(program, home.path(), 1024);
  ASSERT_TRUE(program.waitForStarted(10000));
  app::SingleInstance second(app::SingleInstance::KeyFor(home.path().toStdString()));
  bool answered = false;
  for (int i = 0; i < 600 && !answered && program.state() == QProcess::Running; ++i) {
    answered = second.AskFirstToActivate(500);
    if (!answered) program.waitForFinished(100);
  }
  const bool running = program.state() == QProcess::Running;
  EndProgram(program);
  EXPECT_TRUE(answered && running) << "exit status " << program.exitStatus() << ", code " << program.exitCode() << ": "
                                   << program.readAllStandardError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(catalog));  // no part of a catalog either
}

// What a write past the file-size limit answers in each file layer, in a child process that
// starts as the program does (or, to show what the limit does otherwise, does not): the
// catalog, the settings file and a report table. Each line the child writes is "<layer>
// <error number>".
TEST(StartUp, AWritePastTheFileSizeLimitIsADiskFullInEveryLayer) {
  QTemporaryDir dir;
  const QString catalog = dir.filePath(QStringLiteral("LIMIT.DKC"));
  shelltest::MakeCatalog(catalog, {QStringLiteral("Disk A")});
  const std::filesystem::path ini = dir.filePath(QStringLiteral("ctgr.ini")).toStdString();
  ASSERT_TRUE(Write(QString::fromStdString(ini.string()), "[LastFile]\r\nName=-1\r\n"));
  const std::filesystem::path table = dir.filePath(QStringLiteral("DATAEXP.TXT")).toStdString();
  QFile f(catalog);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  ASSERT_GT(before.size(), 1024);

  for (const bool programStart : {true, false}) {
    SCOPED_TRACE(programStart ? "the program's start-up" : "no start-up");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int status = testing_files::RunInChild([&] {
      ::close(out[0]);
      auto say = [&](const std::string& line) {
        const std::string text = line + "\n";
        if (::write(out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(9);
      };
      if (programStart) app::frmStart::PrepareProcess();
      struct rlimit l {};
      ::getrlimit(RLIMIT_FSIZE, &l);
      l.rlim_cur = 1024;
      ::setrlimit(RLIMIT_FSIZE, &l);
      // A disk added to the catalog, which is already larger than the limit.
      CLSID clsid{};
      xcom::ComPtr<IOStorage> doc;
      HRESULT hr = CLSIDFromProgID(kProgIdOStorageIndependent, &clsid);
      if (SUCCEEDED(hr)) hr = xcom::CreateInstance(clsid, &doc);
      if (SUCCEEDED(hr)) hr = doc->LoadDoc(app::ToBstr(catalog).Get());
      if (SUCCEEDED(hr)) hr = doc->SetCurrentFolder(nullptr, FOLDER_ROOT);
      ItemRecord r;
      r.kind = ItemDisk;
      r.name = u"Disk B";
      r.typeText = u"Floppy Disk";
      if (SUCCEEDED(hr)) hr = doc->AddFolder(nullptr, app::ToBstr(QStringLiteral("Disk B")).Get(), &r);
      if (SUCCEEDED(hr)) hr = doc->CloseDoc(1);
      say("catalog " + std::to_string(SUCCEEDED(hr) ? 0 : vbrt::RuntimeError::FromHResult(hr).number()));
      // The settings, with a catalog name longer than the limit.
      app::Settings settings;
      settings.LastCatalogPath = QString(2000, u'x');
      try {
        app::SaveSettings(settings, ini);
        say("settings 0");
      } catch (const vbrt::RuntimeError& e) {
        say("settings " + std::to_string(e.number()));
      }
      // A report table's rows past the limit.
      try {
        texttable::RewriteTable(table, "NAME,SIZE");
        texttable::Recordset rows = texttable::Recordset::Open(table);
        for (int i = 0; i < 100; ++i) {
          rows.AddNew();
          rows.SetField(0, std::string(40, 'n'));
          rows.Update();
        }
        rows.Close();
        say("table 0");
      } catch (const texttable::Error& e) {
        say("table " + std::to_string(e.Number()));
      }
    });
    ::close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (programStart) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(said, "catalog 61\nsettings 61\ntable 61\n");
    } else {
      // The first write past the limit ends the process.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
      EXPECT_EQ(said, "");
    }
    // The catalog and the settings file stay byte for byte.
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(ReadAll(QString::fromStdString(ini.string())), QStringLiteral("[LastFile]\r\nName=-1\r\n"));
  }
}

}  // namespace
