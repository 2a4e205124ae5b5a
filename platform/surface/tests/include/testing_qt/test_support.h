// The application object a test program's windows, fonts and pictures need: one for the whole
// program, on the offscreen platform unless QT_QPA_PLATFORM names another, made before the first
// test and removed after the last one, with Letter as the system's paper unless PAPERSIZE names
// another (whatever the machine's paper configuration says); and a complaint of the test's scripted modals as a
// failure.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace testing_qt {

// Qt converts and scales large pictures on its pooled threads. The application object waits
// for them to finish their work when it goes, but each thread still ends on its own after that;
// one caught ending when the program exits leaves its thread data unowned, and the leak check
// run at the exit takes that for a leak. Waits, at most 10 s, until none is left.
inline void WaitForPooledThreadsToEnd() {
  namespace fs = std::filesystem;
  for (int i = 0; i < 1000; ++i) {
    bool pooled = false;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
      std::ifstream comm(it->path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("Thread (pooled", 0) == 0) pooled = true;
    }
    if (!pooled) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Application is QGuiApplication for drawing alone, QApplication where widgets are made.
template <class Application>
class QtEnvironment : public ::testing::Environment {
 public:
  explicit QtEnvironment(std::string programName) : name_(std::move(programName)) {}

  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("PAPERSIZE")) qputenv("PAPERSIZE", "letter");
    argv_[0] = name_.data();
    if (!QCoreApplication::instance()) app_ = std::make_unique<Application>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    WaitForPooledThreadsToEnd();
  }

 private:
  std::string name_;
  int argc_ = 1;  // the application keeps a reference to it
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<Application> app_;
};

// Registers the environment; one source file of the test program holds
//   [[maybe_unused]] auto* const environment = testing_qt::AddQtEnvironment<QApplication>("name");
template <class Application>
::testing::Environment* AddQtEnvironment(const char* programName) {
  return ::testing::AddGlobalTestEnvironment(new QtEnvironment<Application>(programName));
}

// What a scripted modal reports (a call no answer was queued for, an answer left over): a
// failure of the running test. Hand it to forms::ScriptedForms.
inline void FailTest(const QString& message) { ADD_FAILURE() << message.toStdString(); }

}  // namespace testing_qt
