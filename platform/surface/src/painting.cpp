// QPainter drawing of the device primitives: crisp (not antialiased) lines and shapes on whole
// pixels, as the original graphics device drew them; antialiased text.
#include <QPainterPath>

#include "internal.h"
#include "paintersurface.h"
#include "printersurface.h"

namespace surface::detail {

namespace {

// Builds the pen for a stroke. vbInvisible gives no pen, so a shape's fill still draws without an
// outline. Dash styles apply only at width 1: a vbDash stroke of width 2 draws solid. A flat cap
// keeps a one-pixel line from reaching past its end points, and miter joins keep box corners
// square.
QPen MakePen(const Stroke& s) {
  if (s.style == vbInvisible) return QPen(Qt::NoPen);
  QPen pen(ToQColor(s.color));
  pen.setWidth(s.width);
  Qt::PenStyle style = Qt::SolidLine;
  if (s.width == 1) {  // dashes and dots only on one-pixel lines
    switch (s.style) {
      case vbDash: style = Qt::DashLine; break;
      case vbDot: style = Qt::DotLine; break;
      case vbDashDot: style = Qt::DashDotLine; break;
      case vbDashDotDot: style = Qt::DashDotDotLine; break;
      default: break;
    }
  }
  pen.setStyle(style);
  pen.setCapStyle(s.width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// Maps FillStyle to a Qt brush pattern in the fill colour; vbFSTransparent and any value outside 0
// to 7 give no brush.
QBrush MakeBrush(const Fill& f) {
  const QColor c = ToQColor(f.color);
  switch (f.style) {
    case vbFSSolid: return QBrush(c, Qt::SolidPattern);
    case vbHorizontalLine: return QBrush(c, Qt::HorPattern);
    case vbVerticalLine: return QBrush(c, Qt::VerPattern);
    case vbUpwardDiagonal: return QBrush(c, Qt::BDiagPattern);
    case vbDownwardDiagonal: return QBrush(c, Qt::FDiagPattern);
    case vbCross: return QBrush(c, Qt::CrossPattern);
    case vbDiagonalCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(Qt::NoBrush);
  }
}

// The outline rectangle whose stroke covers the pixels from box.left() to box.right()
// inclusive (a stroked rectangle covers its size plus one pixel).
QRect Outline(QRect box) { return QRect(box.topLeft(), QSize(box.width() - 1, box.height() - 1)); }

// Saves the painter's state and turns antialiasing off for one primitive; the destructor restores
// the state, so the caller's hints come back even when drawing throws.
class Crisp {
 public:
  explicit Crisp(QPainter& p) : p_(p) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
  }
  ~Crisp() { p_.restore(); }

 private:
  QPainter& p_;
};

}  // namespace

void PaintLine(QPainter& p, QPoint a, QPoint b, const Stroke& stroke) {
  Crisp crisp(p);
  p.setPen(MakePen(stroke));
  p.drawLine(a, b);
}

// The inside is filled first, without a pen, over the whole box, and the outline is stroked last
// so it stays on top. For QRect(0, 0, 10, 10), Outline strokes a 9 x 9 rectangle, which covers
// pixels 0 to 9: the same ten pixels the fill covers.
void PaintBox(QPainter& p, QRect box, const Stroke& stroke, const Fill& fill) {
  Crisp crisp(p);
  if (fill.style != vbFSTransparent) {
    p.setPen(Qt::NoPen);
    p.setBrush(MakeBrush(fill));
    p.drawRect(box);
  }
  p.setPen(MakePen(stroke));
  p.setBrush(Qt::NoBrush);
  p.drawRect(Outline(box));
}

// fillRect covers exactly the box's pixels and draws no outline, so the box is not shrunk as it is
// for a stroked box.
void PaintFilledBox(QPainter& p, QRect box, LONG color) {
  Crisp crisp(p);
  p.fillRect(box, ToQColor(color));
}

void PaintEllipse(QPainter& p, QPoint center, int rx, int ry, const Stroke& stroke, const Fill& fill) {
  Crisp crisp(p);
  p.setPen(MakePen(stroke));
  p.setBrush(MakeBrush(fill));
  p.drawEllipse(center, rx, ry);
}

// Pictures are stretched, so smooth scaling is wanted here rather than the crisp rendering used
// for lines and shapes.
void PaintPicture(QPainter& p, const QImage& picture, QRect target) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(target, picture);
  p.restore();
}

// The clip is set inside save(), so it ends with the run.
void PaintText(QPainter& p, const TextRun& run) {
  p.save();
  if (run.clip) p.setClipRect(*run.clip);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(run.font);
  p.setPen(ToQColor(run.color));
  // The plain case puts the baseline ascent pixels below the cell's top-left corner.
  if (run.angle == 0.0 && run.scale == 1.0) {
    p.drawText(QPointF(run.origin.x(), run.origin.y() + run.ascent), run.text);
  } else {
    // Qt turns clockwise with y down, so the angle is negated. The baseline is divided by k
    // because the scale multiplies it back: with an ascent of 12 and a scale of 0.5, drawing at y
    // = 24 lands 12 device pixels below the origin. A scale of 0 or less counts as 1.
    p.translate(run.origin);
    if (run.angle != 0.0) p.rotate(-run.angle);
    const double k = run.scale > 0 ? run.scale : 1.0;
    if (k != 1.0) p.scale(k, k);
    p.drawText(QPointF(0, run.ascent / k), run.text);
  }
  p.restore();
}

void PaintRoundRect(QPainter& p, QRect box, QSize ellipse, const Stroke& stroke, const Fill& fill) {
  Crisp crisp(p);
  p.setPen(MakePen(stroke));
  p.setBrush(MakeBrush(fill));
  // The ellipse size is the corner ellipse's width and height, while Qt takes radii, hence the
  // halving; AbsoluteSize makes those radii pixels rather than percentages.
  p.drawRoundedRect(Outline(box), ellipse.width() / 2.0, ellipse.height() / 2.0, Qt::AbsoluteSize);
}

}  // namespace surface::detail

namespace surface {

template <class Base>
void PainterSurface<Base>::DeviceLine(QPoint a, QPoint b, const Stroke& stroke) {
  // When BeginPaint returns no painter, the primitive is skipped and EndPaint is not called.
  if (QPainter* p = BeginPaint()) {
    detail::PaintLine(*p, a, b, stroke);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DeviceBox(QRect box, const Stroke& stroke, const Fill& fill) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintBox(*p, box, stroke, fill);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DeviceFilledBox(QRect box, LONG color) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintFilledBox(*p, box, color);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DeviceEllipse(QPoint center, int rx, int ry, const Stroke& stroke, const Fill& fill) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintEllipse(*p, center, rx, ry, stroke, fill);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DevicePicture(const QImage& picture, QRect target) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintPicture(*p, picture, target);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DeviceText(const TextRun& run) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintText(*p, run);
    EndPaint();
  }
}
template <class Base>
void PainterSurface<Base>::DeviceRoundRect(QRect box, QSize ellipse, const Stroke& stroke, const Fill& fill) {
  if (QPainter* p = BeginPaint()) {
    detail::PaintRoundRect(*p, box, ellipse, stroke, fill);
    EndPaint();
  }
}

// The member templates are defined only in this file, so these are the only bases the device
// methods are instantiated for; any other base would fail to link.
template class PainterSurface<Surface>;
template class PainterSurface<PrinterObject>;

}  // namespace surface
