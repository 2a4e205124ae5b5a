// The print spooler's word on the jobs the printer sends to a queue: a job it refused, or one
// it stopped, is nothing printed.
#pragma once

#include <QString>
#include <chrono>

namespace surface::detail {

// The newest job of this user on the queue, 0 when it holds none or cannot be asked.
int NewestJob(const QString& queue);

// Whether the spooler took the document the printer has just sent to the queue, and has not
// stopped, cancelled or aborted its job within `wait`: call it right after the document was
// sent, as the spooler's answer to the sending is read first. `before` is NewestJob from
// before the sending. The wait ends as soon as the job is done or has failed; a job still
// waiting or printing then counts as taken.
bool JobTaken(const QString& queue, int before, std::chrono::milliseconds wait);

}  // namespace surface::detail
