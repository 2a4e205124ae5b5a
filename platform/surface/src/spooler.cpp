// The print spooler's word on a job, asked of CUPS.
#include "spooler.h"

#include <cups/cups.h>

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

#include "vbrt.h"

namespace surface {

namespace {

constexpr unsigned long kPollMs = 50;

// The spooler's queue name: a printer name may carry an instance after "/".
QByteArray QueueName(const QString& printer) { return printer.section(QLatin1Char('/'), 0, 0).toUtf8(); }

class Cups : public Spooler {
 public:
  Answer LastAnswer() override { return {static_cast<int>(cupsLastError()), QString::fromUtf8(cupsLastErrorString())}; }

  int NewestJob(const QString& queue) override {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, QueueName(queue).constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
  }

  State Job(int id) override {
    return Ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", "/jobs/" + QByteArray::number(id), "job-state",
               "job-state-reasons", "job-printer-state-message");
  }

  State Queue(const QString& queue) override {
    return Ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", "/printers/" + QueueName(queue), "printer-state",
               "printer-state-reasons", "printer-state-message");
  }

 private:
  // The state, its reasons and its message of a job or a queue (`target` is "job-uri" or
  // "printer-uri", `path` the object's path on the spooler).
  static State Ask(ipp_op_t operation, const char* target, const QByteArray& path, const char* state,
                   const char* reasons, const char* message) {
    ipp_t* request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, path.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, target, nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    const char* const wanted[] = {state, reasons, message};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    State answer;
    answer.status = static_cast<int>(cupsLastError());
    if (answer.status > IPP_STATUS_OK_EVENTS_COMPLETE) answer.message = QString::fromUtf8(cupsLastErrorString());
    if (response) {
      if (ipp_attribute_t* found = ippFindAttribute(response, state, IPP_TAG_ENUM))
        answer.state = ippGetInteger(found, 0);
      if (ipp_attribute_t* found = ippFindAttribute(response, reasons, IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(found); ++i)
          answer.reasons << QString::fromUtf8(ippGetString(found, i, nullptr));
      }
      if (ipp_attribute_t* found = ippFindAttribute(response, message, IPP_TAG_TEXT))
        answer.message = QString::fromUtf8(ippGetString(found, 0, nullptr));
      ippDelete(response);
    }
    return answer;
  }
};

Spooler*& Slot() {
  static Spooler* current = nullptr;
  return current;
}

// Why a queue that took no job of ours did not: it is gone, or the spooler cannot be reached;
// none when the queue is there.
std::optional<QString> NoJob(Spooler& spooler, const QString& queue) {
  const Spooler::State state = spooler.Queue(queue);
  if (state.status == IPP_STATUS_ERROR_NOT_FOUND)
    return PrinterErrorText(QStringLiteral("the printer %1 is not installed").arg(Quoted(queue)));
  if (state.status > IPP_STATUS_OK_EVENTS_COMPLETE)
    return PrinterErrorText(QStringLiteral("the job could not be sent to the printer %1").arg(Quoted(queue)), state.message);
  return std::nullopt;  // printed already, and kept in no job history
}

}  // namespace

QString Quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString PrinterErrorText(const QString& what, const QString& spooler) {
  QString text = QString::fromStdU16String(vbrt::ErrorDescription(vbrt::ErrPrinter)) + QStringLiteral(": ") + what;
  if (!spooler.trimmed().isEmpty()) text += QStringLiteral(" (") + spooler.trimmed() + QLatin1Char(')');
  return text + QLatin1Char('.');
}

Spooler& CurrentSpooler() {
  static Cups cups;
  return Slot() ? *Slot() : cups;
}

void SetSpooler(Spooler* spooler) { Slot() = spooler; }

std::optional<QString> JobFailure(Spooler& spooler, const QString& queue, int before, std::chrono::milliseconds wait) {
  const Spooler::Answer sent = spooler.LastAnswer();
  if (sent.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
    return PrinterErrorText(QStringLiteral("the printer %1 does not accept jobs").arg(Quoted(queue)));
  if (sent.status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // Not sent: the queue may be gone, which says more than the spooler's words on the sending.
    if (auto gone = NoJob(spooler, queue)) return gone;
    return PrinterErrorText(QStringLiteral("the job could not be sent to the printer %1").arg(Quoted(queue)), sent.message);
  }
  const int job = spooler.NewestJob(queue);
  if (job <= before) return NoJob(spooler, queue);
  for (QDeadlineTimer deadline(wait);; QThread::msleep(kPollMs)) {
    const Spooler::State state = spooler.Job(job);
    switch (state.state) {
      case IPP_JSTATE_COMPLETED: return std::nullopt;
      case IPP_JSTATE_STOPPED:
        return PrinterErrorText(QStringLiteral("the printer %1 stopped the job").arg(Quoted(queue)), state.message);
      case IPP_JSTATE_CANCELED:
        return PrinterErrorText(QStringLiteral("the printer %1 cancelled the job").arg(Quoted(queue)), state.message);
      case IPP_JSTATE_ABORTED:
        return PrinterErrorText(QStringLiteral("the printer %1 aborted the job").arg(Quoted(queue)), state.message);
      case IPP_JSTATE_PENDING:
      case IPP_JSTATE_HELD: {
        // A queue someone paused keeps the job until it is started again; a queue a fault
        // stopped prints nothing.
        const Spooler::State printer = spooler.Queue(queue);
        if (printer.state == IPP_PSTATE_STOPPED) {
          if (printer.reasons.contains(QLatin1String("paused"))) return std::nullopt;
          return PrinterErrorText(QStringLiteral("the printer %1 is stopped").arg(Quoted(queue)), printer.message);
        }
        break;
      }
      default: break;
    }
    if (deadline.hasExpired()) return std::nullopt;
  }
}

}  // namespace surface
