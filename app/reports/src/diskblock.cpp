// A disk's identity on paper: the heading and the trailing block of a file listing, and the
// self-contained block of one label; all read from AddUpdateResult.
#include <QDateTime>
#include <cmath>

#include "iteminfovariant.h"
#include "reports.h"
#include "vbrt.h"

namespace reports {

using surface::Surface;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The text after a note's first bar, or the whole note when it has none.
QString NoteAfterBar(const QString& note) {
  const qsizetype bar = note.indexOf(QLatin1Char('|'));
  return bar < 0 ? note : note.mid(bar + 1);
}

// A date element as a DATE: a date, a number (a DATE itself) or a date text.
std::optional<DATE> AsDate(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
      const QDateTime t = v.toDateTime();
      return vbrt::DateFromParts({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                  t.time().minute(), t.time().second()});
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return v.toDouble();
    default:
      if (!v.canConvert<QString>()) return std::nullopt;
      return vbrt::ParseDate(v.toString().trimmed().toStdU16String());
  }
}

// A number element: a number, or a numeric text.
std::optional<double> AsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toDouble();
    default:
      if (!v.canConvert<QString>()) return std::nullopt;
      return vbrt::ParseNumber(v.toString().trimmed().toStdU16String());
  }
}

}  // namespace

QVariant Reports::Info(int index) const {
  const QVariantList list = selection_.AddUpdateResult.toList();
  return index >= 0 && index < list.size() ? list[index] : QVariant();
}

QString Reports::InfoText(int index) const {
  const QVariant v = Info(index);
  if (const auto n = AsNumber(v); n && v.typeId() != QMetaType::QString) return Q(vbrt::CStr(*n));
  return v.toString();
}

QString Reports::SerialText() const { return InfoText(app::kInfoSerial); }

// "Free: " and the free space in KB ("Free: 1,024K" for 1,048,576 bytes), or "Free: " and the
// element as it stands when it is not a number.
QString Reports::FreeSpaceText() const {
  const QVariant v = Info(app::kInfoFreeSpace);
  if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
    // The item information's byte count: every digit kept, past a double's exact range too.
    return QStringLiteral("Free: ") + Q(vbrt::FormatWhole(app::RoundedKilobytes(v.toLongLong()), u"#,##0")) +
           QStringLiteral("K");
  }
  if (const auto bytes = AsNumber(v)) {
    return QStringLiteral("Free: ") + Q(vbrt::Format(*bytes / 1024, u"#,##0")) + QStringLiteral("K");
  }
  return QStringLiteral("Free: ") + v.toString();
}

// A Zip disk's serial keeps clear of the round right edge of a Zip sheet's cell.
double Reports::ZipInset() const {
  return InfoText(app::kInfoType) == QLatin1String("Zip Disk") && job_.PrintToIndex != 2 ? 0.125 : 0.0;
}

// The serial number in font slot 3, right-aligned 0.125 + the Zip inset short of the right
// edge, with its rule beneath and "No." (font slot 4) just before it; nothing reaches left of
// `left` or below `bottom`. Returns the serial's line height.
double Reports::SerialLine(Surface& s, double left, double top, double right, bool countOnly, double bottom) {
  const UINT calc = countOnly ? DT_CALCRECT : 0;
  const double k = ZipInset();
  SetFontFromRecord(s, 3);
  const QString serial = SerialText();
  const double th = s.TextHeight(serial);
  const double serialWidth = s.TextWidth(serial);
  if (!countOnly && top + th <= bottom) s.Line(left, top + th, right, top + th, kBlack);
  const double serialEnd = right - 0.125 - k;
  const double room = std::min(th, bottom - (top + 0.1 * th));
  PrintFittedText(s, left, top + 0.1 * th, serialEnd - left, room, serial, DT_RIGHT + calc);
  SetFontFromRecord(s, 4);
  const double noX = serialEnd - serialWidth - s.TextWidth(QStringLiteral("No. "));
  const double noY = top + th - s.TextHeight("N");
  const double noRoom = std::min(s.TextHeight("N"), bottom - noY);
  if (noX >= left) PrintFittedText(s, noX, noY, serialEnd - serialWidth - noX, noRoom, QStringLiteral("No."), calc);
  return th;
}

double Reports::PrintFileRows(Surface& s, double left, double top, double right, bool heading, bool withNotes,
                              bool countOnly) {
  const UINT calc = countOnly ? DT_CALCRECT : 0;
  if (heading) {
    const double th = SerialLine(s, left, top, right, countOnly);
    SetFontFromRecord(s, 3);
    const double serialWidth = s.TextWidth(SerialText());
    SetFontFromRecord(s, 4);
    const double w = right - left - 0.25 - serialWidth - s.TextWidth(QStringLiteral("No.   "));
    const QString name = InfoText(app::kInfoName);
    PrintFittedText(s, left + 0.125, top + th - s.TextHeight("N"), w, s.TextHeight(name), name, calc);
    return 1.3 * th;
  }

  SetFontFromRecord(s, 5);
  const double th = s.TextHeight(QStringLiteral("W"));
  const QString type = InfoText(app::kInfoType);
  const QString freeText = FreeSpaceText();
  if (withNotes) {
    const double y0 = top - 3.8 * th;
    const bool separator =
        type != QLatin1String("Floppy Disk") && !(type == QLatin1String("Zip Disk") && job_.PrintToIndex != 0);
    if (separator && !countOnly) s.Line(left, y0, right, y0, kBlack);
    // As many whole lines of the note as its box holds.
    PrintFittedText(s, left + 0.125, top - 3.6 * th, right - left - 0.25, 2.3 * th,
                    NoteAfterBar(InfoText(app::kInfoNote)), DT_WORDBREAK + calc);
  }
  // The free-space line ends on `top`, the edge of the area, with its rule above it.
  if (!countOnly) s.Line(left, top - 1.2 * th, right, top - 1.2 * th, kBlack);
  const double line = top - th;  // the y of the free-space line
  double fw = 0, fh = 0;
  PrintTextInRect(left + 0.125, line, freeText, s, fw, fh, calc);
  // The date in the fixed US form of the program's locale, whatever the machine's settings.
  const auto when = AsDate(Info(app::kInfoTimeA));
  const QString date = when ? Q(vbrt::DateToText(*when)) : Info(app::kInfoTimeA).toString();
  QString modified = QStringLiteral("Modified: ") + date;
  // Measured to where the date ends, 0.125 in short of the right edge.
  if (s.TextWidth(modified) >= right - 0.125 - (left + 0.125 + s.TextWidth(freeText) + 0.1)) modified = date;
  double mw = right - 0.125 - left, mh = 0;
  const double last = PrintTextInRect(left, line, modified, s, mw, mh, DT_RIGHT + calc);
  return (withNotes ? 3.5 : 1.2) * last;
}

double Reports::PrintDiskBlock(Surface& s, double left, double top, double right, double bottom, bool full,
                               double ruleDepth, bool countOnly) {
  if (!full) {
    const double h = PrintFileRows(s, left, top, right, true, true, countOnly);
    job_.LabelCellLeft = left;
    job_.LabelCellTop = top + h;
    job_.LabelCellWidth = right - left;
    job_.LabelCellHeight = job_.PrintBottom - (top + 4 * h);
    return PrintFileRows(s, left, job_.PrintBottom, right, false, true, countOnly);
  }
  return PrintLabelBlock(s, left, top, right, bottom, ruleDepth, countOnly);
}

// One label's block inside left, top, right, bottom: the serial line; "Disk Name:" and the
// name, then "Disk Note:" and the note, each line 1.5 line heights below the one above; a rule
// ruleDepth below the top, or higher when what goes beneath it needs the room; under it the
// free space and the date, side by side when both fit, else the date on a line of its own.
// Captions and values stand in their own columns and every text is cut to what fits whole in
// the label, so no text runs into another or past the label's edges.
double Reports::PrintLabelBlock(Surface& s, double left, double top, double right, double bottom, double ruleDepth,
                                bool countOnly) {
  const UINT calc = countOnly ? DT_CALCRECT : 0;
  const double inset = 1.0 / 8 * Zoom();
  const double captionX = left + inset;
  const double textRight = right - inset;
  if (textRight <= captionX || bottom <= top) return top;
  const double serialHeight = SerialLine(s, left, top, right, countOnly, bottom);

  SetFontFromRecord(s, 5);
  const double th = s.TextHeight(QStringLiteral("W"));
  const QString nameCaption = QStringLiteral("Disk Name:"), noteCaption = QStringLiteral("Disk Note:");
  const double captionWidth = std::max(s.TextWidth(nameCaption), s.TextWidth(noteCaption));
  const double valueX = std::max(left + 6.0 / 8 * Zoom(), captionX + captionWidth + s.TextWidth(QStringLiteral(" ")));
  const double captionRoom = std::min(valueX, textRight) - captionX;

  const QString freeText = FreeSpaceText();
  const auto when = AsDate(Info(app::kInfoTimeA));
  const QString date = when ? Q(vbrt::Format(*when, u"m/d/yy h:MM AMPM")) : Info(app::kInfoTimeA).toString();
  const QString modified = QStringLiteral("Modified: ") + date;
  const double gap = 0.1 * Zoom();
  const double freeWidth = s.TextWidth(freeText);
  const bool oneLine = captionX + freeWidth + gap + s.TextWidth(modified) <= textRight;
  const double under = (0.15 + (oneLine ? 1 : 2)) * th;
  const double ruleY = std::max(top + 1.1 * serialHeight, std::min(top + ruleDepth, bottom - under));
  const double upperEnd = ruleY - 0.1 * th;

  double y = top + 1.5 * serialHeight;
  if (y < upperEnd) {
    // The name keeps a line for the note below it.
    const double nameRoom = std::min(upperEnd - y, std::max(th, upperEnd - y - 1.5 * th));
    const double captionHeight = PrintFittedText(s, captionX, y, captionRoom, upperEnd - y, nameCaption, calc);
    double nameHeight = 0;
    if (captionHeight > 0 && valueX < textRight)
      nameHeight =
          PrintFittedText(s, valueX, y, textRight - valueX, nameRoom, InfoText(app::kInfoName), DT_WORDBREAK + calc);
    y += std::max({captionHeight, nameHeight, th}) + 0.5 * th;
  }
  if (y < upperEnd && PrintFittedText(s, captionX, y, captionRoom, upperEnd - y, noteCaption, calc) > 0 &&
      valueX < textRight) {
    PrintFittedText(s, valueX, y, textRight - valueX, upperEnd - y, NoteAfterBar(InfoText(app::kInfoNote)),
                    DT_WORDBREAK + calc);
  }
  if (!countOnly && ruleY <= bottom) s.Line(left, ruleY, right, ruleY, kBlack);

  double line = ruleY + 0.15 * th;
  double last = line;
  const double freeHeight = PrintFittedText(s, captionX, line, textRight - captionX, bottom - line, freeText, calc);
  if (freeHeight > 0) last = line + freeHeight;
  double from = captionX;
  if (oneLine) {
    from = captionX + freeWidth + gap;
  } else {
    line += std::max(freeHeight, th);
  }
  const double dateHeight = PrintFittedText(s, from, line, textRight - from, bottom - line, modified, DT_RIGHT + calc);
  if (dateHeight > 0) last = std::max(last, line + dateHeight);
  return last;
}

}  // namespace reports
