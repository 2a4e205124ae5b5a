// The forms runtime's date picker: a date box that shows and takes the program's one date form,
// month/day/year with a four-digit year ("12/1/2026"), whatever the desktop's locale.
#pragma once

#include <QDate>

#include "vbrt.h"

class QDateEdit;

namespace forms {

// Makes box a date picker of the program: the form "M/d/yyyy" for showing and typing, US
// English in its calendar, and the days from 1/1/1601 to 12/31/9999 (the dates a catalog
// holds). A typed date is taken as typed, or refused when the typing ends: the box then keeps
// the date it had and beeps, and its property kRefusedDates counts the refusals. A year is
// typed whole ("1980" is 1980, typed into the year alone too); a shorter year, a month or day
// that is none ("13/12/2026", "2/30/2026") or a date outside those days is refused.
void UseProgramDateForm(QDateEdit* box);
inline constexpr char kRefusedDates[] = "refusedDates";

// A DATE's day as a QDate, and a QDate as the DATE of its midnight (0 for a date outside the
// DATE range).
QDate QDateOfDate(DATE date);
DATE DateOfQDate(const QDate& date);

}  // namespace forms
