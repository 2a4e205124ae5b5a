// The print spooler's word on a job, asked of CUPS.
#include "spooler.h"

#include <cups/cups.h>

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace surface::detail {

namespace {

constexpr unsigned long kPollMs = 50;

// The spooler's queue name: a printer name may carry an instance after "/".
QByteArray QueueName(const QString& printer) { return printer.section(QLatin1Char('/'), 0, 0).toUtf8(); }

// One enum attribute of a job or a queue (`target` is "job-uri" or "printer-uri", `path` the
// object's path on the spooler); 0 when the spooler cannot tell.
int StateOf(ipp_op_t operation, const char* target, const QByteArray& path, const char* attribute) {
  ipp_t* request = ippNewRequest(operation);
  char uri[HTTP_MAX_URI];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, path.constData());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, target, nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  int state = 0;
  if (response) {
    if (ipp_attribute_t* found = ippFindAttribute(response, attribute, IPP_TAG_ENUM)) state = ippGetInteger(found, 0);
    ippDelete(response);
  }
  return state;
}

}  // namespace

int NewestJob(const QString& queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, QueueName(queue).constData(), 1, CUPS_WHICHJOBS_ALL);
  int newest = 0;
  for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
  cupsFreeJobs(count, jobs);
  return newest;
}

bool JobTaken(const QString& queue, int before, std::chrono::milliseconds wait) {
  // The answer to the sending is this thread's last exchange with the spooler.
  if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return false;
  const int job = NewestJob(queue);
  if (job <= before) return true;  // done already, and kept in no job history
  const QByteArray jobPath = "/jobs/" + QByteArray::number(job);
  const QByteArray queuePath = "/printers/" + QueueName(queue);
  for (QDeadlineTimer deadline(wait);; QThread::msleep(kPollMs)) {
    switch (StateOf(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobPath, "job-state")) {
      case IPP_JSTATE_COMPLETED: return true;
      case IPP_JSTATE_STOPPED:
      case IPP_JSTATE_CANCELED:
      case IPP_JSTATE_ABORTED: return false;
      case IPP_JSTATE_PENDING:
      case IPP_JSTATE_HELD:
        // A stopped queue prints nothing until someone starts it again.
        if (StateOf(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", queuePath, "printer-state") == IPP_PSTATE_STOPPED)
          return false;
        break;
      default: break;
    }
    if (deadline.hasExpired()) return true;
  }
}

}  // namespace surface::detail
