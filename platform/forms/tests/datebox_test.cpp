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
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");  // what the box holds afterwards
    QTest::addColumn<QString>("text");
    const QDate before(2026, 12, 1);
    for (const char* locale : {"de_DE", "fr_FR", "C"}) {
      auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s %s", locale, what); };
      row("unchanged") << QString::fromLatin1(locale) << QString() << before << "12/1/2026";
      row("before 2000") << QString::fromLatin1(locale) << "1/1/1980" << QDate(1980, 1, 1) << "1/1/1980";
      row("full parts") << QString::fromLatin1(locale) << "12/31/1980" << QDate(1980, 12, 31) << "12/31/1980";
      row("after 2029") << QString::fromLatin1(locale) << "7/4/2040" << QDate(2040, 7, 4) << "7/4/2040";
      row("leading zeros") << QString::fromLatin1(locale) << "07/04/2040" << QDate(2040, 7, 4) << "7/4/2040";
      row("no separators") << QString::fromLatin1(locale) << "12311980" << QDate(1980, 12, 31) << "12/31/1980";
      row("first day") << QString::fromLatin1(locale) << "1/1/1601" << QDate(1601, 1, 1) << "1/1/1601";
      row("last day") << QString::fromLatin1(locale) << "12/31/9999" << QDate(9999, 12, 31) << "12/31/9999";
      // A year that is not typed whole is no year: the box keeps the one it had.
      row("locale's dots") << QString::fromLatin1(locale) << "01.01.80" << QDate(2026, 1, 1) << "1/1/2026";
      row("two-digit year") << QString::fromLatin1(locale) << "1/1/80" << QDate(2026, 1, 1) << "1/1/2026";
      row("before the first day") << QString::fromLatin1(locale) << "1/1/1600" << QDate(2026, 1, 1) << "1/1/2026";
    }
  }

  void typedDates() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    // As a desktop with that LANG starts the program: the C library's and Qt's locale.
    std::setlocale(LC_ALL, (locale + QStringLiteral(".UTF-8")).toLatin1().constData());
    QLocale::setDefault(QLocale(locale));

    QDateEdit box;
    box.setCalendarPopup(true);
    forms::UseProgramDateForm(&box);
    box.setDate(QDate(2026, 12, 1));
    QCOMPARE(box.text(), QStringLiteral("12/1/2026"));
    if (!typed.isEmpty()) {
      // As after a click into the box's first part: the month is selected, the typing goes on
      // from part to part at each "/".
      box.setSelectedSection(QDateTimeEdit::MonthSection);
      QTest::keyClicks(&box, typed);
      QTest::keyClick(&box, Qt::Key_Return);
      box.clearFocus();
    }
    QCOMPARE(box.date(), date);
    QCOMPARE(box.text(), text);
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
