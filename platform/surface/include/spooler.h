// The print spooler's word on the jobs the printer sends to a queue: a job it refused, lost or
// stopped is nothing printed, and the printer says why, naming the printer; a job waiting in its
// queue (the queue paused, the printer away) prints later and is no error.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace surface {

// What the spooler answers, asked of CUPS (IPP status codes and states); tests answer in its
// place.
class Spooler {
 public:
  virtual ~Spooler() = default;

  struct Answer {
    int status = 0;   // the IPP status: below 0x0400 the request succeeded
    QString message;  // the spooler's own words, when it gave any
  };
  struct State {
    int status = 0;       // the IPP status of the question
    int state = 0;        // the job's or the queue's IPP state; 0 when the spooler cannot tell
    QStringList reasons;  // the state's reasons ("paused")
    QString message;      // the state's message ("Filter failed"); the spooler's words when the
                          // question failed
  };

  // The answer to this thread's last request: right after the printer sent its document, the
  // answer to the sending.
  virtual Answer LastAnswer() = 0;
  // The newest job of this user on the queue, 0 when it holds none or cannot be asked.
  virtual int NewestJob(const QString& queue) = 0;
  virtual State Job(int id) = 0;
  virtual State Queue(const QString& queue) = 0;
};

// The description of a printer error: "Printer error: " + what, the spooler's own words in
// brackets when it gave any, and a full stop.
QString PrinterErrorText(const QString& what, const QString& spooler = QString());
// A printer's or a file's name as the printer errors quote it.
QString Quoted(const QString& name);

// The spooler the printers ask: CUPS, unless a test put another in its place (nullptr: CUPS
// again).
Spooler& CurrentSpooler();
void SetSpooler(Spooler* spooler);

// Why the document the printer has just sent to the queue will not print, as the description
// of the printer error ("Printer error: the printer "Office" does not accept jobs."); none when
// the spooler took it. Call it right after the sending: the answer to it is read first. `before`
// is NewestJob from before the sending. The job is then followed for at most `wait`: a job the
// spooler stops, cancels or aborts, or one waiting on a queue stopped by a fault, is an error;
// a job done, still printing, or waiting on a paused queue or for its printer, is not.
std::optional<QString> JobFailure(Spooler& spooler, const QString& queue, int before, std::chrono::milliseconds wait);

}  // namespace surface
