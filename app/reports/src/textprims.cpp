// The text primitives of the page drawing: text in a rectangle (plain or rotated), the font
// setters, report titles and the point and rectangle tests.
#include <QStringList>

#include <cmath>

#include "reports.h"
#include "vbrt.h"

namespace reports {

using surface::Surface;
using surface::vbInches;
using surface::vbPixels;

// Zero width and height make the full form measure both from the text, and angle 0 draws straight;
// the measured sizes are discarded here.
double Reports::PrintTextInRect(double left, double top, const QString& text, Surface& s, UINT flags) {
  double width = 0, height = 0;
  return PrintTextInRect(left, top, text, s, width, height, flags, 0);
}

double Reports::PrintTextInRect(double left, double top, const QString& text, Surface& s, double& width,
                                double& height, UINT flags, double angle) {
  // An angle is its direction: 360 draws straight as 0 does, 450 as 90, -90 as 270.
  angle = std::fmod(angle, 360.0);
  // fmod keeps the sign, so -90 stays -90 until this add makes it 270; 32767 leaves 7 and -32768
  // leaves -8, which becomes 352.
  if (angle < 0) angle += 360.0;
  try {
    // Both corners are truncated to whole pixels, and the far edges are this corner plus the
    // converted size, so a box's pixel width never depends on where its left edge falls.
    const LONG x1 = static_cast<LONG>(s.ScaleX(left, vbInches, vbPixels));
    const LONG y1 = static_cast<LONG>(s.ScaleY(top, vbInches, vbPixels));
    // A zero width or height asks for a measurement, and the result is written back through the
    // reference; the width is taken with one extra "A" ahead of the text, which gives one letter
    // more of room than the text needs.
    if (width == 0) width = s.TextWidth(QStringLiteral("A") + text);
    if (height == 0) height = s.TextHeight(text);
    const LONG x2 = x1 + static_cast<LONG>(s.ScaleX(width, vbInches, vbPixels));
    const LONG y2 = y1 + static_cast<LONG>(s.ScaleY(height, vbInches, vbPixels));
    if (angle != 0) {
      // Rotated text never reports a height, so a measuring caller gets 0 here too.
      if (flags & DT_CALCRECT) return 0;  // measuring draws nothing
      const SHORT size = vbrt::CInt(s.FontSize());
      // Degrees go to the drawing call as rounded tenths: 90 becomes 900, 45 becomes 450.
      const int tenths = static_cast<int>(std::lround(angle * 10));
      // The rotated-text hook, when set, takes the device context and every font attribute;
      // otherwise the surface draws the rotated text itself.
      if (rotated_) {
        rotated_(s.hDC(), text, tenths, x1, y1, x2, y2, s.FontName(), size, s.FontItalic(), s.FontBold(),
                 s.FontUnderline(), s.ForeColor());
      } else {
        s.PrintText(text, tenths, x1, y1, x2, y2, s.FontName(), size, s.FontItalic(), s.FontBold(), s.FontUnderline(),
                    s.ForeColor());
      }
      return 0;
    }
    // A transparent background keeps the text from painting over whatever lies under the box.
    s.SetBkMode(TRANSPARENT);
    RECT r{x1, y1, x2, y2};
    const int drawn = s.DrawText(text, r, flags + DT_EXPANDTABS);
    // DrawText gives the drawn height in pixels, which goes back to the caller in inches.
    return s.ScaleY(drawn, vbPixels, vbInches);
  } catch (const vbrt::RuntimeError&) {
    // A runtime error from the surface gives 0, the same as drawing nothing.
    return 0;
  }
}

namespace {

// The longest start of a line that is at most `room` pixels wide (a surrogate pair stays
// whole).
QString CutToWidth(const Surface& s, const QString& line, const RECT& box, LONG room) {
  // Each probe lays out the first n characters on one line and takes their widest measure.
  auto width = [&](qsizetype n) { return s.LayoutText(line.left(n), box, DT_SINGLELINE | DT_EXPANDTABS).Widest(); };
  qsizetype lo = 0, hi = line.size();
  // Binary search for the largest n whose width fits; mid rounds up so lo = mid always moves. For
  // 10 characters where 6 fit: mid 5 fits, 8 fails, 6 fits, 7 fails, and the result is 6.
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (width(mid) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // A cut between a high and a low surrogate steps back one character, so no half pair is drawn.
  if (lo > 0 && lo < line.size() && line[lo - 1].isHighSurrogate()) --lo;
  return line.left(lo);
}

}  // namespace

double Reports::PrintFittedText(Surface& s, double left, double top, double width, double height, const QString& text,
                                UINT flags) {
  try {
    // The box in whole pixels, as PrintTextInRect places it.
    const LONG x1 = static_cast<LONG>(s.ScaleX(left, vbInches, vbPixels));
    const LONG y1 = static_cast<LONG>(s.ScaleY(top, vbInches, vbPixels));
    const LONG x2 = x1 + static_cast<LONG>(s.ScaleX(width, vbInches, vbPixels));
    const LONG y2 = y1 + static_cast<LONG>(s.ScaleY(height, vbInches, vbPixels));
    // Empty text, or a box with no pixel width or height, draws nothing and returns 0.
    if (text.isEmpty() || x2 <= x1 || y2 <= y1) return 0;
    const RECT box{x1, y1, x2, y2};
    const bool wrap = flags & DT_WORDBREAK;
    const surface::TextLayout layout =
        s.LayoutText(text, box, DT_EXPANDTABS | (wrap ? DT_WORDBREAK | DT_EDITCONTROL : 0));
    // A zero line height would divide by zero in the count below.
    if (layout.lineHeight <= 0) return 0;
    // Only whole lines count: a 100-pixel box with 18-pixel lines takes 5, and never more lines
    // than the layout made.
    const std::size_t fit = std::min<std::size_t>((y2 - y1) / layout.lineHeight, layout.lines.size());
    if (fit == 0) return 0;
    QStringList lines;
    for (std::size_t i = 0; i < fit; ++i) {
      const surface::TextLayout::Line& line = layout.lines[i];
      const QString whole = layout.Text(line);
      // A line whose width, rounded up with a small tolerance for float noise, is wider than the
      // box is cut to its longest start that fits; other lines stay whole.
      lines << (std::ceil(line.width - 1e-6) > x2 - x1 ? CutToWidth(s, whole, box, x2 - x1) : whole);
    }
    // The bottom covers just the kept lines, so the drawn box and the returned height agree.
    const LONG bottom = y1 + static_cast<LONG>(fit) * layout.lineHeight;
    if (!(flags & DT_CALCRECT)) {
      s.SetBkMode(TRANSPARENT);
      RECT r{x1, y1, x2, bottom};
      // The kept lines are joined with CRLF and drawn without word breaking, so they break only
      // where the layout did; only the caller's horizontal alignment is passed on.
      s.DrawText(lines.join(QStringLiteral("\r\n")), r, (flags & (DT_CENTER | DT_RIGHT)) | DT_EXPANDTABS);
    }
    // The height in inches is returned under DT_CALCRECT as well, where nothing is drawn.
    return s.ScaleY(bottom - y1, vbPixels, vbInches);
  } catch (const vbrt::RuntimeError&) {
    return 0;
  }
}

void Reports::SetFontFromRecord(Surface& s, int slot) {
  // A slot outside the font table leaves the surface's font as it is.
  if (slot < 0 || slot >= static_cast<int>(job_.FontTable.size())) return;
  const app::FontSlot& f = job_.FontTable[slot];
  // An empty name keeps the current one, and the size is scaled by Zoom only when both are
  // positive; the style flags and the color are always set.
  if (!f.FontName.isEmpty()) s.SetFontName(f.FontName);
  if (f.FontSize > 0 && Zoom() > 0) s.SetFontSize(f.FontSize * Zoom());
  s.SetFontBold(f.FontBold);
  s.SetFontItalic(f.FontItal);
  s.SetFontUnderline(f.FontUnder);
  s.SetForeColor(f.FontColor);
}

void Reports::SetFontFromControl(Surface& s, const surface::TextFont& font, LONG foreColor) {
  s.SetFontName(font.Name);
  // The size goes through vbrt::CInt before it is set.
  s.SetFontSize(vbrt::CInt(font.Size));
  s.SetFontBold(font.Bold);
  s.SetFontItalic(font.Italic);
  s.SetFontUnderline(font.Underline);
  s.SetForeColor(foreColor);
}

// The report type decides first, and type 1 gives an empty title; only types not listed here fall
// through to the template kind, and unknown kinds give an empty title.
QString GetReportTitle(SHORT reportType, SHORT templateKind) {
  switch (reportType) {
    case 1: return QString();
    case 2: return QStringLiteral("Files - With Note");
    case 3: return QStringLiteral("Files - No Note");
    case 4: return QStringLiteral("Custom");
    case 5: return QStringLiteral("Choose Files");
    case 6: return QStringLiteral("Floppy Disk Label Batch");
    case 7: return QStringLiteral("User-Defined Floppy Disk Labels (Avery 6490)");
    case 9: return QStringLiteral("Zip Disk Label Batch");
    default: break;
  }
  switch (templateKind) {
    case 0: return QStringLiteral("User-Defined Floppy Disk Labels");
    case 1: return QStringLiteral("User-Defined Zip Case Insert Replacement");
    case 2: return QStringLiteral("User-Defined Zip Disk Labels (Avery 8925, 5925)");
    case 3: return QStringLiteral("User-Defined CD Labels (Avery 8931)");
    case 4: return QStringLiteral("User-Defined CD Labels (Avery 5824)");
    case 5: return QStringLiteral("User-Defined CD Case Insert (Xendora)");
    case 6: return QStringLiteral("User-Defined CD Case Insert (Avery 8931)");
    default: return QString();
  }
}

bool PointInRect(float x, float y, float left, float top, float right, float bottom) {
  // Edges count as inside; a rectangle whose left exceeds its right, or top exceeds its bottom,
  // contains no point.
  return left <= x && x <= right && top <= y && y <= bottom;
}

bool RectInRect(float x, float y, float width, float height, float left, float top, float right, float bottom) {
  const float x2 = x + width;
  const float y2 = y + height;
  // Only the top-left and bottom-right corners are tested, which settles containment when width
  // and height are not negative.
  return PointInRect(x, y, left, top, right, bottom) && PointInRect(x2, y2, left, top, right, bottom);
}

// The label stock table. Report types 6 and 7 are the floppy sheet whatever the kind; report
// types 9 and 8 come before template kind 1, so that a "ZipSlip" batch never takes the case
// insert's geometry from a kind left over from another printout.
LabelStock GetLabelStockOffsets(SHORT reportType, SHORT templateKind) {
  // Every listed case is built through this lambda with its last field true; the default is a
  // value-initialized LabelStock.
  auto stock = [](double l, double t, double cp, double rp, double w, double h, SHORT c, SHORT r) {
    return LabelStock{l, t, cp, rp, w, h, c, r, true};
  };
  if (reportType == 6 || reportType == 7) return stock(0.125, 0.5, 2.78125, 2.0, 2.6875, 2.0, 3, 5);
  // Report type 9 uses the same numbers as template kind 1.
  if (reportType == 9) return stock(0.875, 0.416, 9.25 / 2, 7.668 / 2, 4.625, 3.834, 2, 2);
  if (reportType == 8) return stock(1.0, 0.25, 7.75 / 2, 11.0 / 3, 7.75 / 2 - 0.5, 11.0 / 3 - 0.5, 2, 3);
  switch (templateKind) {
    case 1: return stock(0.875, 0.416, 9.25 / 2, 7.668 / 2, 4.625, 3.834, 2, 2);
    case 2: return stock(1.27, 43.0 / 64, 3.625, 3.32, 2.34375, 2.0, 2, 3);
    case 3: return stock(1.938, 0.6875, 4.75, 5.0, 4.625, 4.625, 1, 2);
    case 4: return stock(2.0, 0.5, 4.5, 5.5, 4.5, 4.5, 1, 2);
    case 22: return stock(2.375, 2.908, 3.75, 3.33, 3.75, 9.0 / 32, 1, 3);
    // Kinds 22 and 33 differ only in their second value.
    case 33: return stock(2.375, 3.439, 3.75, 3.33, 3.75, 9.0 / 32, 1, 3);
    default: return LabelStock{};
  }
}

}  // namespace reports
