// The program's date picker over QDateEdit.
#include "datebox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

namespace forms {

namespace {

// The parts of the box's form "M/d/yyyy", in the order shown.
enum Part { kMonth = 0, kDay = 1, kYear = 2 };

// The date that the characters typed from part `first` on spell, the parts not typed (or left
// empty between two separators) taken from `before`; an invalid date when they spell none.
// With a separator among them the parts are split at each separator only ("13/12/2026" has
// the month 13, which is no month); without one a month or day part ends once it can take no
// further digit ("12311980" is 12/31/1980), and a year is typed whole, four digits.
QDate TypedDate(const QString& typed, int first, const QDate& before) {
  QStringList parts;
  const bool separated = std::any_of(typed.begin(), typed.end(), [](QChar c) { return !c.isDigit(); });
  if (separated) {
    for (const QChar c : typed) {
      if (parts.isEmpty()) parts.append(QString());
      if (c.isDigit()) {
        parts.last().append(c);
      } else {
        parts.append(QString());
      }
    }
    if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();  // a separator after the last part
  } else {
    int part = first;
    for (const QChar c : typed) {
      if (parts.isEmpty()) parts.append(QString());
      const QString grown = parts.last() + c;
      const int limit = part == kMonth ? 12 : 31;
      const bool fits = part == kYear ? grown.size() <= 4 : grown.size() <= 2 && grown.toInt() <= limit;
      if (!fits) {
        parts.append(QString(c));
        ++part;
      } else {
        parts.last() = grown;
      }
    }
  }
  if (parts.isEmpty() || first + parts.size() > 3) return QDate();
  int values[3] = {before.month(), before.day(), before.year()};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& text = parts[i];
    const int part = first + static_cast<int>(i);
    if (text.isEmpty()) continue;  // two separators in a row: that part stays as it was
    if (part == kYear ? text.size() != 4 : text.size() > 2) return QDate();
    values[part] = text.toInt();
  }
  return QDate(values[kYear], values[kMonth], values[kDay]);
}

// Takes a typed date as typed, or refuses it. The box itself moves from part to part as the
// digits come and mends a part that cannot be ("13" as a month becomes month 1 and day 3), so
// it would end with another date than the one typed; this keeps what was typed since the box
// last held a date and, when the typing ends (Return, Enter, Tab, a click or the focus leaving),
// puts in the date it spells, or puts back the date the box had and beeps. Other keys (the arrows,
// Up and Down, Delete) edit the date as the box does, and end what was typed so far.
//
// The box moves on to the next part by itself once a part can take no further digit ("7" as a
// month, "12"); the "/" that the user types after it then belongs to the part just left, and
// must not move on once more ("7/4/2040" would fill the year with "4" and "2040").
class TypedDateFilter : public QObject {
 public:
  explicit TypedDateFilter(QDateEdit* box) : QObject(box), box_(box) {
    // A click into the text lands on the box's line edit: it ends the typing as well.
    if (QLineEdit* edit = box->findChild<QLineEdit*>()) edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) {
      if (event->type() == QEvent::MouseButtonPress) Finish();
      return false;
    }
    switch (event->type()) {
      case QEvent::FocusOut: Finish(); [[fallthrough]];
      case QEvent::FocusIn: digitPart_ = -1; return false;
      case QEvent::MouseButtonPress:
      case QEvent::Wheel: Finish(); return false;
      case QEvent::KeyPress: return KeyPress(*static_cast<QKeyEvent*>(event));
      default: return false;
    }
  }

 private:
  bool KeyPress(const QKeyEvent& key) {
    const int part = box_->currentSectionIndex();
    const bool movedOn = digitPart_ >= 0 && part != digitPart_;
    digitPart_ = -1;
    const QString text = key.text();
    const bool printable = text.size() == 1 && text[0].isPrint() && !text[0].isSpace();
    if (!printable) {
      if (key.key() == Qt::Key_Backspace && !typed_.isEmpty()) {
        typed_.chop(1);
        return false;
      }
      if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // A refused date keeps the Return: the window's default button (a dialog's OK) is not
        // pressed with a date the user did not type, and the user sees the box as it is again.
        return !Finish();
      }
      if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
        Finish();
      } else if (key.key() != Qt::Key_Shift) {
        typed_.clear();  // the box's own editing
      }
      return false;
    }
    if (typed_.isEmpty()) {
      if (!text[0].isDigit()) return movedOn;  // a separator before any digit moves between parts
      before_ = box_->date();
      first_ = part;
    }
    typed_.append(text);
    if (!text[0].isDigit()) return movedOn;
    digitPart_ = part;
    return false;
  }

  // Ends the typing: false when the date typed was refused.
  bool Finish() {
    if (typed_.isEmpty()) return true;
    const QDate date = TypedDate(typed_, first_, before_);
    typed_.clear();
    if (date.isValid() && date >= box_->minimumDate() && date <= box_->maximumDate()) {
      box_->setDate(date);
      return true;
    }
    box_->setDate(before_);
    box_->setProperty(kRefusedDates, box_->property(kRefusedDates).toInt() + 1);
    QApplication::beep();
    return false;
  }

  QDateEdit* box_;
  int digitPart_ = -1;  // the part a digit was typed into by the last key, or -1
  QString typed_;       // the characters typed since the box last held a date
  int first_ = 0;       // the part the typing began in
  QDate before_;        // the date the box held when the typing began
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
  box->installEventFilter(new TypedDateFilter(box));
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
