// The program's date picker over QDateEdit.
#include "datebox.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLocale>

namespace forms {

namespace {

// The box moves on to the next part by itself once a part can take no further digit ("7" as a
// month, "12"); the "/" that the user types after it then belongs to the part just left, and
// must not move on once more ("7/4/2040" would fill the year with "4" and "2040").
class SeparatorAfterFullPart : public QObject {
 public:
  explicit SeparatorAfterFullPart(QDateEdit* box) : QObject(box), box_(box) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) digitPart_ = -1;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int part = box_->currentSectionIndex();
    const bool movedOn = digitPart_ >= 0 && part != digitPart_;
    digitPart_ = -1;
    if (key->text() == QLatin1String("/")) return movedOn;
    if (key->text().size() == 1 && key->text()[0].isDigit()) digitPart_ = part;
    return false;
  }

 private:
  QDateEdit* box_;
  int digitPart_ = -1;  // the part a digit was typed into by the last key, or -1
};

}  // namespace

void UseProgramDateForm(QDateEdit* box) {
  // The locale is the program's own, not the desktop's: the box's text, the sections it takes
  // and the calendar's day names stay as the rest of the program shows them.
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  box->setLocale(us);
  box->setDisplayFormat(QStringLiteral("M/d/yyyy"));
  box->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
  box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  box->installEventFilter(new SeparatorAfterFullPart(box));
  if (QCalendarWidget* calendar = box->calendarWidget()) {
    calendar->setLocale(us);
    calendar->setFirstDayOfWeek(Qt::Sunday);
  }
}

QDate QDateOfDate(DATE date) {
  const vbrt::DateParts p = vbrt::DateToParts(date);
  return QDate(p.year, p.month, p.day);
}

DATE DateOfQDate(const QDate& date) {
  return vbrt::DateFromParts({date.year(), date.month(), date.day(), 0, 0, 0}).value_or(0);
}

}  // namespace forms
