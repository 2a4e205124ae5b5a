// The document header and page footer that the page drawing calls back, and the inventory
// page header.
#include "pagefurniture.h"

#include <algorithm>

namespace designer {

// Only the first CR splits the text: later ones stay in the subtitle. The rule sits at 1.5 × t
// below top, where t is the title's height plus a quarter of the subtitle's. For example, a title
// 0.3 high and a subtitle 0.2 high give t = 0.35 and a rule at top + 0.525. With countOnly set,
// the rule is skipped and DT_CALCRECT measures the text without drawing it.
double PageFurniture::PrintDocumentHeader(surface::Surface& s, double left, double top, double right,
                                          const QString& text, bool countOnly) {
  if (text.isEmpty()) return 0;
  const qsizetype cr = text.indexOf(QChar(13));
  const QString title = cr < 0 ? text : text.left(cr);
  const QString subtitle = cr < 0 ? QString() : text.mid(cr + 1);
  reports_.SetFontFromRecord(s, 0);
  double t = s.TextHeight(title);
  if (!subtitle.isEmpty()) {
    reports_.SetFontFromRecord(s, 3);
    t += s.TextHeight(subtitle) / 4;
  }
  if (!countOnly) {
    s.SetDrawWidth(2);
    s.Line(left, top + 1.5 * t, right, top + 1.5 * t, reports::kBlack);
    s.SetDrawWidth(1);
  }
  const UINT flags = countOnly ? DT_CALCRECT : 0;
  reports_.SetFontFromRecord(s, 0);
  double width = right - left, height = 0;
  const double h = reports_.PrintTextInRect(left, top, title, s, width, height, flags);
  if (!subtitle.isEmpty()) {
    reports_.SetFontFromRecord(s, 3);
    double subWidth = right - left, subHeight = 0;
    reports_.PrintTextInRect(left, top + h, subtitle, s, subWidth, subHeight, flags);
  }
  // The result is twice the title's printed height, whether or not there is a subtitle.
  return 2 * h;
}

// The text is placed one text height (f) above bottom. The page number uses CurrentPage plus
// pageOffset and is right-aligned in a box as wide as the number plus "W ", ending at right.
double PageFurniture::PrintPageFooter(surface::Surface& s, double left, double bottom, double right,
                                      const QString& text, bool pageNumber, bool countOnly, SHORT pageOffset) {
  if (text.isEmpty()) return 0;
  reports_.SetFontFromRecord(s, 2);
  const double f = s.TextHeight(text);
  double width = right - left, height = 0;
  const double h =
      reports_.PrintTextInRect(left, bottom - f, text, s, width, height, countOnly ? DT_CALCRECT : 0);
  if (pageNumber) {
    const QString number = QStringLiteral("Page %1").arg(pages_.CurrentPage + pageOffset);
    double numberWidth = s.TextWidth(number + QStringLiteral("W ")), numberHeight = 0;
    reports_.PrintTextInRect(right - numberWidth, bottom - f, number, s, numberWidth, numberHeight,
                             DT_RIGHT + (countOnly ? DT_CALCRECT : 0));
  }
  return 2 * h;
}

// Draws regardless of any count mode, using font record 1. The width is clamped at zero when left
// lies past PrintRight. A rule goes under the text, and the text's height is returned.
double PageFurniture::PrintPageHeader(surface::Surface& s, double left, double top) {
  reports_.SetFontFromRecord(s, 1);
  const double right = reports_.job().PrintRight;
  double width = std::max(0.0, right - left), height = 0;
  const double h =
      reports_.PrintTextInRect(left, top, QStringLiteral("Physical Inventory Report"), s, width, height, 0);
  s.Line(left, top + h, right, top + h, reports::kBlack);
  return h;
}

}  // namespace designer
