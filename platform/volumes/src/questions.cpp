// The questions put to the drives' media on worker threads, so that a medium that does not
// answer (a share whose server has stopped) holds up no caller.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "internal.h"

namespace volumes {

namespace detail {
// One question to one medium, shared by the worker asking it and every round waiting for it.
struct MediumQuestion {
  std::mutex mutex;
  std::condition_variable answeredCv;
  std::chrono::steady_clock::time_point put;
  bool done = false;
  std::string label;  // "" for a medium without one, or one that could not be read
};
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using Question = std::shared_ptr<detail::MediumQuestion>;

// The questions whose worker has not come back, by the medium they ask: one worker per medium.
struct OpenQuestions {
  std::mutex mutex;
  std::map<std::string, Question> byMedium;
};

OpenQuestions& Open() {
  static OpenQuestions* open = new OpenQuestions;  // lives as long as the process, as its workers may
  return *open;
}

// What names a medium: where it is and what is mounted there, whatever its letter (the letters of
// shares move as others come and go). A share mounted again at the same place is asked afresh
// even while a worker waits on the old mount only when its source or file system differ.
std::string MediumOf(const DriveInfo& d) { return d.root + '\n' + d.source + '\n' + d.fileSystem; }

// Asks the medium of the drive on this thread and hands the answer over.
void AskMedium(const std::string& medium, char letter, const Question& q) {
  const std::string root{letter, ':', '\\'};
  char label[261] = {};
  const bool readable =
      GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) != FALSE;
  {
    OpenQuestions& open = Open();
    std::lock_guard<std::mutex> lock(open.mutex);
    auto it = open.byMedium.find(medium);
    if (it != open.byMedium.end() && it->second == q) open.byMedium.erase(it);
  }
  std::lock_guard<std::mutex> lock(q->mutex);
  q->done = true;
  if (readable) q->label = label;
  q->answeredCv.notify_all();
}

// The open question to the drive's medium, or a new one with its worker.
Question QuestionFor(const DriveInfo& d) {
  const std::string medium = MediumOf(d);
  OpenQuestions& open = Open();
  std::lock_guard<std::mutex> lock(open.mutex);
  Question& q = open.byMedium[medium];
  if (q) return q;
  q = std::make_shared<detail::MediumQuestion>();
  q->put = Clock::now();
  try {
    std::thread(AskMedium, medium, d.letter, q).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the medium stays unasked and is taken for one that does not answer.
    Question unasked = std::move(q);
    open.byMedium.erase(medium);
    return unasked;
  }
  return q;
}

}  // namespace

DriveQuestions::DriveQuestions(std::chrono::milliseconds limit) : limit_(limit) { Ask(ListDrives()); }

DriveQuestions::DriveQuestions(char letter, std::chrono::milliseconds limit) : limit_(limit) {
  DriveInfo d;
  std::vector<DriveInfo> drives;
  if (QueryDrive(letter, d)) drives.push_back(std::move(d));
  Ask(std::move(drives));
}

DriveQuestions::~DriveQuestions() = default;

void DriveQuestions::Ask(std::vector<DriveInfo> drives) {
  drives_ = std::move(drives);
  questions_.reserve(drives_.size());
  for (const DriveInfo& d : drives_) questions_.push_back(d.ready ? QuestionFor(d) : nullptr);
}

bool DriveQuestions::Wait(std::chrono::milliseconds most) {
  const Clock::time_point until = Clock::now() + most;
  bool settled = true;
  for (const Question& q : questions_) {
    if (!q) continue;
    std::unique_lock<std::mutex> lock(q->mutex);
    const Clock::time_point limit = q->put + limit_;
    q->answeredCv.wait_until(lock, std::min(until, limit), [&] { return q->done; });
    settled = settled && (q->done || Clock::now() >= limit);
  }
  return settled;
}

std::vector<DriveAnswer> DriveQuestions::Answers() const {
  std::vector<DriveAnswer> answers;
  answers.reserve(drives_.size());
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    DriveAnswer a;
    a.drive = drives_[i];
    if (const Question& q = questions_[i]) {
      std::lock_guard<std::mutex> lock(q->mutex);
      a.answered = q->done;
      if (!q->done) {
        a.drive.ready = false;
        a.drive.root.clear();
      }
      a.label = q->label;
    }
    answers.push_back(std::move(a));
  }
  return answers;
}

}  // namespace volumes
