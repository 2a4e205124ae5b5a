// The recording surface: every primitive in inches, nothing drawn.
#include "recordingsurface.h"

#include <utility>

#include "internal.h"

namespace surface {

// Each enumerator maps to its own name; "?" is returned only for a value outside the listed kinds,
// such as an integer cast to Kind.
const char* KindName(Primitive::Kind kind) {
  switch (kind) {
    case Primitive::Kind::Line: return "Line";
    case Primitive::Kind::Box: return "Box";
    case Primitive::Kind::FilledBox: return "FilledBox";
    case Primitive::Kind::Circle: return "Circle";
    case Primitive::Kind::Picture: return "Picture";
    case Primitive::Kind::Text: return "Text";
    case Primitive::Kind::RoundRect: return "RoundRect";
    case Primitive::Kind::FocusRect: return "FocusRect";
    case Primitive::Kind::Cls: return "Cls";
    case Primitive::Kind::NewPage: return "NewPage";
    case Primitive::Kind::EndDoc: return "EndDoc";
    case Primitive::Kind::KillDoc: return "KillDoc";
  }
  return "?";
}

// The same options.dpi goes to the base for both axes, so Px and Py divide by equal resolutions.
RecordingSurface::RecordingSurface(const RecordingOptions& options)
    : PrinterObject(options.dpi, options.dpi), options_(options) {}

RecordingSurface::~RecordingSurface() = default;

// Copies of every logged entry of one kind, in recording order; an empty vector when none match.
std::vector<Primitive> RecordingSurface::Logged(Primitive::Kind kind) const {
  std::vector<Primitive> out;
  for (const Primitive& p : log_) {
    if (p.kind == kind) out.push_back(p);
  }
  return out;
}

// Landscape swaps the option's sides: paper of 8.5 by 11 inches reports PaperWidth 11 and
// PaperHeight 8.5.
double RecordingSurface::PaperWidth() const {
  return orientation_ == vbPRORLandscape ? options_.paperHeight : options_.paperWidth;
}
double RecordingSurface::PaperHeight() const {
  return orientation_ == vbPRORLandscape ? options_.paperWidth : options_.paperHeight;
}

// The printable area loses the offset on both sides: 8.5 inches with offsetX 0.25 gives ScaleWidth
// 8.0.
double RecordingSurface::ScaleWidth() const { return PaperWidth() - 2 * options_.offsetX; }
double RecordingSurface::ScaleHeight() const { return PaperHeight() - 2 * options_.offsetY; }
double RecordingSurface::Width() const { return PaperWidth() * 1440.0; }
double RecordingSurface::Height() const { return PaperHeight() * 1440.0; }

// Physical sizes and offsets are inches times resolution, rounded by ToPixel; HORZRES and the rest
// come from the base, which works from ScaleWidth and ScaleHeight.
int RecordingSurface::GetDeviceCaps(int index) const {
  switch (index) {
    case PHYSICALWIDTH: return detail::ToPixel(PaperWidth() * DpiX());
    case PHYSICALHEIGHT: return detail::ToPixel(PaperHeight() * DpiY());
    case PHYSICALOFFSETX: return detail::ToPixel(options_.offsetX * DpiX());
    case PHYSICALOFFSETY: return detail::ToPixel(options_.offsetY * DpiY());
    default: return Surface::GetDeviceCaps(index);
  }
}

void RecordingSurface::SetOrientation(SHORT orientation) {
  if (orientation != vbPRORPortrait && orientation != vbPRORLandscape) detail::Raise(detail::kErrInvalidPropertyValue);
  orientation_ = orientation;
}

// Any positive paper code is kept as given, without a table of known papers.
void RecordingSurface::SetPaperSize(SHORT paper) {
  if (paper < 1) detail::Raise(detail::kErrInvalidPropertyValue);
  paperSize_ = paper;
}

void RecordingSurface::SetCopies(SHORT copies) {
  if (copies < 1 || copies > 9999) detail::Raise(detail::kErrInvalidPropertyValue);
  copies_ = copies;
}

// Duplex other than simplex is accepted only when the options declare the recorder duplex capable.
void RecordingSurface::SetDuplex(SHORT duplex) {
  if (duplex == vbPRDPSimplex || ((duplex == vbPRDPHorizontal || duplex == vbPRDPVertical) && options_.duplexCapable)) {
    duplex_ = duplex;
    return;
  }
  detail::Raise(detail::kErrInvalidPropertyValue);
}

void RecordingSurface::Cls() {
  Surface::Cls();
  Mark(Primitive::Kind::Cls);
}

// The mark is logged before the page count rises, so it carries the number of the page it ends.
void RecordingSurface::NewPage() {
  Mark(Primitive::Kind::NewPage);
  ++page_;
}

// The page count goes back to 1 after the mark, so the next document's entries start on page 1.
void RecordingSurface::EndDoc() {
  Mark(Primitive::Kind::EndDoc);
  page_ = 1;
}

void RecordingSurface::KillDoc() {
  Mark(Primitive::Kind::KillDoc);
  page_ = 1;
}

double RecordingSurface::Px(double v) const { return v / DpiX(); }
double RecordingSurface::Py(double v) const { return v / DpiY(); }

void RecordingSurface::Mark(Primitive::Kind kind) {
  Primitive p;
  p.kind = kind;
  Add(std::move(p));
}

// Every entry passes through here and is stamped with the current page.
void RecordingSurface::Add(Primitive p) {
  p.page = page_;
  log_.push_back(std::move(p));
}

namespace {

// Fill fields are copied only when a fill is given; a line passes none, so its fill fields keep
// their defaults.
void Draw(Primitive& p, const Stroke& stroke, const Fill* fill) {
  p.color = stroke.color;
  p.width = stroke.width;
  p.style = stroke.style;
  if (fill) {
    p.fillStyle = fill->style;
    p.fillColor = fill->color;
  }
}

}  // namespace

// QRect's right() and bottom() are the last pixel inside: a 96 by 96 box at the origin at 96 dpi
// records x2 and y2 as 95/96 inch.
Primitive RecordingSurface::Make(Primitive::Kind kind, QRect box) const {
  Primitive p;
  p.kind = kind;
  p.x1 = Px(box.left());
  p.y1 = Py(box.top());
  p.x2 = Px(box.right());
  p.y2 = Py(box.bottom());
  return p;
}

void RecordingSurface::DeviceLine(QPoint a, QPoint b, const Stroke& stroke) {
  Primitive p;
  p.kind = Primitive::Kind::Line;
  p.x1 = Px(a.x());
  p.y1 = Py(a.y());
  p.x2 = Px(b.x());
  p.y2 = Py(b.y());
  Draw(p, stroke, nullptr);
  Add(std::move(p));
}

void RecordingSurface::DeviceBox(QRect box, const Stroke& stroke, const Fill& fill) {
  Primitive p = Make(Primitive::Kind::Box, box);
  Draw(p, stroke, &fill);
  Add(std::move(p));
}

void RecordingSurface::DeviceFilledBox(QRect box, LONG color) {
  Primitive p = Make(Primitive::Kind::FilledBox, box);
  p.color = color;
  p.fillStyle = vbFSSolid;
  p.fillColor = color;
  Add(std::move(p));
}

// x1 and y1 hold the centre and rx and ry the radii in inches; x2 and y2 are left unset.
void RecordingSurface::DeviceEllipse(QPoint center, int rx, int ry, const Stroke& stroke, const Fill& fill) {
  Primitive p;
  p.kind = Primitive::Kind::Circle;
  p.x1 = Px(center.x());
  p.y1 = Py(center.y());
  p.rx = Px(rx);
  p.ry = Py(ry);
  Draw(p, stroke, &fill);
  Add(std::move(p));
}

void RecordingSurface::DevicePicture(const QImage& picture, QRect target) {
  Primitive p = Make(Primitive::Kind::Picture, target);
  p.picture = picture;
  Add(std::move(p));
}

// The clip's far edges are stored one pixel past the inclusive right() and bottom(): right() 99 at
// 100 dpi is kept as 1.0 inch, and replay takes the pixel off again.
void RecordingSurface::DeviceText(const TextRun& run) {
  Primitive p;
  p.kind = Primitive::Kind::Text;
  p.x1 = Px(run.origin.x());
  p.y1 = Py(run.origin.y());
  p.text = run.text;
  p.font = run.textFont;
  p.em = Py(run.font.pixelSize() * run.scale);
  p.ascent = Py(run.ascent);
  p.angle = run.angle;
  p.color = run.color;
  if (run.clip) {
    p.clipped = true;
    p.clipX1 = Px(run.clip->left());
    p.clipY1 = Py(run.clip->top());
    p.clipX2 = Px(run.clip->right() + 1);
    p.clipY2 = Py(run.clip->bottom() + 1);
  }
  Add(std::move(p));
}

// The corner ellipse is kept as half its size, radii like a circle's; replay doubles them back.
void RecordingSurface::DeviceRoundRect(QRect box, QSize ellipse, const Stroke& stroke, const Fill& fill) {
  Primitive p = Make(Primitive::Kind::RoundRect, box);
  p.rx = Px(ellipse.width() / 2.0);
  p.ry = Py(ellipse.height() / 2.0);
  Draw(p, stroke, &fill);
  Add(std::move(p));
}

// Only the rectangle is kept; no stroke or fill is recorded.
void RecordingSurface::DeviceFocusRect(QRect box) { Add(Make(Primitive::Kind::FocusRect, box)); }

}  // namespace surface
