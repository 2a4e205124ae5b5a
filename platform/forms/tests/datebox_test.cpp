// The program's date boxes under the desktops of Germany, France and the C locale: the text
// they show, and the dates typed into them.
#include <QDateEdit>
#include <QLocale>
#include <QtTest>

#include <clocale>

#include "datebox.h"

namespace {

class DateBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
  }

  void typedDates_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("part");  // the part the typing begins in
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");    // what the box holds afterwards
    QTest::addColumn<bool>("refused");  // kept its date, with a beep
    const QDate before(2026, 12, 1);
    const int month = QDateTimeEdit::MonthSection, day = QDateTimeEdit::DaySection;
    const int year = QDateTimeEdit::YearSection, all = -1;  // all: the whole text selected
    for (const char* locale : {"de_DE", "fr_FR", "C"}) {
      auto row = [&](const char* what, int part, const char* typed, QDate date) -> QTestData& {
        return QTest::addRow("%s %s", locale, what)
               << QString::fromLatin1(locale) << part << QString::fromLatin1(typed) << date << (date == before);
      };
      row("unchanged", month, "", before);
      row("before 2000", month, "1/1/1980", QDate(1980, 1, 1));
      row("full parts", month, "12/31/1980", QDate(1980, 12, 31));
      row("after 2029", month, "7/4/2040", QDate(2040, 7, 4));
      row("leading zeros", month, "07/04/2040", QDate(2040, 7, 4));
      row("no separators", month, "12311980", QDate(1980, 12, 31));
      row("first day", month, "1/1/1601", QDate(1601, 1, 1));
      row("last day", month, "12/31/9999", QDate(9999, 12, 31));
      row("month and day only", month, "7/4", QDate(2026, 7, 4));
      row("year typed alone", year, "1999", QDate(1999, 12, 1));
      row("day typed alone", day, "15", QDate(2026, 12, 15));
      row("over the whole text", all, "7/4/2040", QDate(2040, 7, 4));
      // A date the box cannot take is refused whole, never made into another date.
      row("day first", month, "13/12/2026", before);
      row("day first, past 12", month, "31/12/2026", before);
      row("no such day", month, "2/30/2026", before);
      row("locale's dots", month, "01.01.80", before);
      row("two-digit year", month, "1/1/80", before);
      row("short year typed alone", year, "99", before);
      row("before the first day", month, "1/1/1600", before);
      row("too many parts", month, "1/2/2026/5", before);
    }
  }

  void typedDates() {
    QFETCH(QString, locale);
    QFETCH(int, part);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(bool, refused);
    // As a desktop with that LANG starts the program: the C library's and Qt's locale.
    std::setlocale(LC_ALL, (locale + QStringLiteral(".UTF-8")).toLatin1().constData());
    QLocale::setDefault(QLocale(locale));

    QDateEdit box;
    box.setCalendarPopup(true);
    forms::UseProgramDateForm(&box);
    box.setDate(QDate(2026, 12, 1));
    QCOMPARE(box.text(), QStringLiteral("12/1/2026"));
    if (!typed.isEmpty()) {
      // As after a click into a part: the part is selected, the typing goes on from part to
      // part at each "/". Or the whole text selected first, to be typed over.
      if (part == -1) {
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
      } else {
        box.setSelectedSection(static_cast<QDateTimeEdit::Section>(part));
      }
      QTest::keyClicks(&box, typed);
      QTest::keyClick(&box, Qt::Key_Return);
      box.clearFocus();
    }
    QCOMPARE(box.date(), date);
    QCOMPARE(box.text(), QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("M/d/yyyy")));
    QCOMPARE(box.property(forms::kRefusedDates).toInt(), refused && !typed.isEmpty() ? 1 : 0);
  }

  // The typing ends when the focus leaves the box too, as when the user clicks Find Now.
  void typedDateTakenWhenTheFocusLeaves() {
    QWidget window;
    auto* box = new QDateEdit(&window);
    auto* other = new QDateEdit(&window);
    forms::UseProgramDateForm(box);
    box->setDate(QDate(2026, 12, 1));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    box->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(box, QStringLiteral("31/12/2026"));
    other->setFocus();
    QCOMPARE(box->date(), QDate(2026, 12, 1));
    QCOMPARE(box->property(forms::kRefusedDates).toInt(), 1);
    box->setFocus();
    box->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(box, QStringLiteral("3/1/2026"));
    other->setFocus();
    QCOMPARE(box->date(), QDate(2026, 3, 1));
  }

  void datesAndDays() {
    const DATE d = *vbrt::DateFromParts({2040, 7, 4, 14, 0, 0});
    QCOMPARE(forms::QDateOfDate(d), QDate(2040, 7, 4));
    QCOMPARE(forms::DateOfQDate(QDate(1899, 12, 30)), 0.0);
    QCOMPARE(forms::DateOfQDate(QDate(1601, 1, 1)), *vbrt::DateFromParts({1601, 1, 1, 0, 0, 0}));
    QCOMPARE(forms::QDateOfDate(forms::DateOfQDate(QDate(9999, 12, 31))), QDate(9999, 12, 31));
  }
};

}  // namespace

QTEST_MAIN(DateBoxTest)
#include "datebox_test.moc"
