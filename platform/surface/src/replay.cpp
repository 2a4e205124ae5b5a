// A page laid out on a recording surface, drawn on any surface at any scale.
#include "internal.h"
#include "recordingsurface.h"

namespace surface {

using detail::Corners;
using detail::ToPixel;

// Inch coordinates are multiplied by scale and this surface's own resolution and rounded by
// ToPixel, which raises overflow when out of range: x of 1.0 inch at scale 0.5 on a 96 dpi surface
// lands on pixel 48.
void Surface::DrawRecorded(const std::vector<Primitive>& log, double scale) {
  auto at = [&](double x, double y) { return QPoint(ToPixel(x * scale * dpiX_), ToPixel(y * scale * dpiY_)); };
  auto stroke = [](const Primitive& p) { return Stroke{p.color, p.width, p.style}; };
  auto fill = [](const Primitive& p) { return Fill{p.fillColor, p.fillStyle}; };
  for (const Primitive& p : log) {
    switch (p.kind) {
      case Primitive::Kind::Line: DeviceLine(at(p.x1, p.y1), at(p.x2, p.y2), stroke(p)); break;
      // Corners normalises the two replayed points, so the box is valid whichever corner came
      // first.
      case Primitive::Kind::Box: DeviceBox(Corners(at(p.x1, p.y1), at(p.x2, p.y2)), stroke(p), fill(p)); break;
      case Primitive::Kind::FilledBox: DeviceFilledBox(Corners(at(p.x1, p.y1), at(p.x2, p.y2)), p.color); break;
      case Primitive::Kind::Circle:
        DeviceEllipse(at(p.x1, p.y1), std::abs(ToPixel(p.rx * scale * dpiX_)), std::abs(ToPixel(p.ry * scale * dpiY_)),
                      stroke(p), fill(p));
        break;
      case Primitive::Kind::RoundRect:
        DeviceRoundRect(Corners(at(p.x1, p.y1), at(p.x2, p.y2)),
                        QSize(std::abs(ToPixel(2 * p.rx * scale * dpiX_)), std::abs(ToPixel(2 * p.ry * scale * dpiY_))),
                        stroke(p), fill(p));
        break;
      case Primitive::Kind::Picture:
        if (!p.picture.isNull()) DevicePicture(p.picture, Corners(at(p.x1, p.y1), at(p.x2, p.y2)));
        break;
      // The font is rebuilt from the recorded description at this surface's resolution, then
      // scaled to the recorded em: em 0.25 inch at scale 1 on 96 dpi with an own pixel size of 24
      // gives run.scale 1.
      case Primitive::Kind::Text: {
        TextRun run = RunInFont(p.font);
        run.text = p.text;
        run.color = p.color;
        run.angle = p.angle;
        run.origin = QPointF(p.x1 * scale * dpiX_, p.y1 * scale * dpiY_);
        const int own = run.font.pixelSize();
        if (p.em > 0 && own > 0) {
          run.scale = p.em * scale * dpiY_ / own;
          run.ascent = p.ascent * scale * dpiY_;
        }
        if (p.clipped) {
          const QPoint a = at(p.clipX1, p.clipY1);
          const QPoint b = at(p.clipX2, p.clipY2);
          // The recorded clip edges lie one past the last pixel, so one is taken off to get
          // QRect's inclusive corner back.
          run.clip = QRect(a, QPoint(b.x() - 1, b.y() - 1));
        }
        DeviceText(run);
        break;
      }
      // These entries have no drawing of their own and are passed over.
      case Primitive::Kind::FocusRect:
      case Primitive::Kind::Cls:
      case Primitive::Kind::NewPage:
      case Primitive::Kind::EndDoc:
      case Primitive::Kind::KillDoc: break;
    }
  }
}

}  // namespace surface
