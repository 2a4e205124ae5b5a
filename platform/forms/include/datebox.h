// The forms runtime's date picker: a date box that shows and takes the program's one date form,
// month/day/year with a four-digit year ("12/1/2026"), whatever the desktop's locale.
#pragma once

#include <QDate>

#include "vbrt.h"

class QDateEdit;

namespace forms {

// Makes box a date picker of the program: the form "M/d/yyyy" for showing and typing, US
// English in its calendar, and the days from 1/1/1601 to 12/31/9999 (the dates a catalog
// holds). A year is typed whole: "1980" is 1980; a shorter year is no date, and the box keeps
// its last one.
void UseProgramDateForm(QDateEdit* box);

// A DATE's day as a QDate, and a QDate as the DATE of its midnight (0 for a date outside the
// DATE range).
QDate QDateOfDate(DATE date);
DATE DateOfQDate(const QDate& date);

}  // namespace forms
