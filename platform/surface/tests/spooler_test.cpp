// The printer's reading of the print spooler's answers, with the spooler's answers scripted: which
// jobs are nothing printed, and the description that says why and names the printer.
#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "spooler.h"

namespace surface {
namespace {

using namespace std::chrono_literals;

// Answers from a script: the answer to the sending, the newest job, the job's states one after
// another (the last one kept), the queue's state.
class ScriptedSpooler : public Spooler {
 public:
  // The answer to the sending that LastAnswer gives; by default its status is OK and its message
  // is empty.
  Answer sent{IPP_STATUS_OK, QString()};
  // The newest job NewestJob reports for any printer; the default 8 is one past the 7 the test
  // passes as the job before the sending.
  int newest = 8;
  std::deque<State> job;
  // The queue's state, the same on every call; by default idle, with the single reason "none" and
  // no message.
  State queue{IPP_STATUS_OK, IPP_PSTATE_IDLE, {QStringLiteral("none")}, QString()};

  Answer LastAnswer() override { return sent; }
  int NewestJob(const QString&) override { return newest; }
  // Gives the front state and drops it only while more remain, so the last scripted state answers
  // every later poll. Example: {pending, processing} gives pending, then processing on every call
  // after. An empty script gives a completed job each time.
  State Job(int) override {
    const State now = job.empty() ? State{IPP_STATUS_OK, IPP_JSTATE_COMPLETED, {}, QString()} : job.front();
    if (job.size() > 1) job.pop_front();
    return now;
  }
  State Queue(const QString&) override { return queue; }
};

// Builds a job state with an OK status and no reasons, carrying only the state and an optional
// message.
Spooler::State JobIn(int state, const QString& message = QString()) { return {IPP_STATUS_OK, state, {}, message}; }

TEST(Spooler, AJobThatWillNotPrintIsAPrinterErrorNamingThePrinter) {
  struct Case {
    const char* what;
    Spooler::Answer sent;
    int newest;  // the job before the sending was 7
    std::deque<Spooler::State> job;
    Spooler::State queue;
    std::optional<QString> failure;
  };
  // The queue state most cases use: idle, with reason "none" and no message.
  const Spooler::State idle{IPP_STATUS_OK, IPP_PSTATE_IDLE, {QStringLiteral("none")}, QString()};
  // Newest 7 means no job came after the one before the sending; newest 0 comes with failed
  // sendings or with a queue the spooler does not find; newest 8 is the job whose scripted states
  // are read. A paused queue or a held job is expected to be no failure, while a queue stopped
  // with reason "none" and a message is one.
  const Case cases[] = {
      {"refused",
       {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, QStringLiteral("Destination is not accepting jobs.")},
       7,
       {},
       idle,
       QStringLiteral("Printer error: the printer \"Office\" does not accept jobs.")},
      {"gone before the sending",
       {IPP_STATUS_ERROR_INTERNAL, QStringLiteral("No such file or directory")},
       0,
       {},
       {IPP_STATUS_ERROR_NOT_FOUND, 0, {}, QString()},
       QStringLiteral("Printer error: the printer \"Office\" is not installed.")},
      {"spooler away",
       {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, QStringLiteral("Connection refused")},
       0,
       {},
       idle,
       QStringLiteral("Printer error: the job could not be sent to the printer \"Office\" (Connection refused).")},
      {"nothing sent to a queue that is gone",
       {IPP_STATUS_OK, QString()},
       0,
       {},
       {IPP_STATUS_ERROR_NOT_FOUND, 0, {}, QString()},
       QStringLiteral("Printer error: the printer \"Office\" is not installed.")},
      {"printed and forgotten", {IPP_STATUS_OK, QString()}, 7, {}, idle, std::nullopt},
      {"printed",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_PENDING), JobIn(IPP_JSTATE_PROCESSING), JobIn(IPP_JSTATE_COMPLETED)},
       idle,
       std::nullopt},
      {"driver failed",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_PROCESSING), JobIn(IPP_JSTATE_STOPPED, QStringLiteral("Filter failed"))},
       idle,
       QStringLiteral("Printer error: the printer \"Office\" stopped the job (Filter failed).")},
      {"cancelled",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_CANCELED)},
       idle,
       QStringLiteral("Printer error: the printer \"Office\" cancelled the job.")},
      {"aborted",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_ABORTED, QStringLiteral("Backend failed"))},
       idle,
       QStringLiteral("Printer error: the printer \"Office\" aborted the job (Backend failed).")},
      {"waiting on a paused queue",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_PENDING)},
       {IPP_STATUS_OK, IPP_PSTATE_STOPPED, {QStringLiteral("paused")}, QStringLiteral("Paused")},
       std::nullopt},
      {"held", {IPP_STATUS_OK, QString()}, 8, {JobIn(IPP_JSTATE_HELD)}, idle, std::nullopt},
      {"waiting on a queue a fault stopped",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_PENDING)},
       {IPP_STATUS_OK, IPP_PSTATE_STOPPED, {QStringLiteral("none")}, QStringLiteral("Unable to open device")},
       QStringLiteral("Printer error: the printer \"Office\" is stopped (Unable to open device).")},
      {"still printing when the wait ends",
       {IPP_STATUS_OK, QString()},
       8,
       {JobIn(IPP_JSTATE_PROCESSING)},
       idle,
       std::nullopt},
  };
  // Each case gets its own spooler, so the job script one case consumes never reaches the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSpooler spooler;
    spooler.sent = c.sent;
    spooler.newest = c.newest;
    spooler.job = c.job;
    spooler.queue = c.queue;
    // "Office" is the printer every expected text names, and 7 the job before the sending. In the
    // last case the job stays processing on every poll, and no failure is expected of it.
    const std::optional<QString> failure = JobFailure(spooler, QStringLiteral("Office"), 7, 200ms);
    // Absent failures compare as the text "none", and toStdString gives gtest strings it can print
    // on a mismatch.
    EXPECT_EQ(failure.value_or(QStringLiteral("none")).toStdString(),
              c.failure.value_or(QStringLiteral("none")).toStdString());
  }
}

}  // namespace
}  // namespace surface
