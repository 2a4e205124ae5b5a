// The label designer's objects: slots, insertion, placement, editing, deletion, packing, the
// drag and the read-outs, and the texts painted onto the canvas.
#include "designerobjects.h"

#include <cmath>
#include <utility>

#include "vbrt.h"

namespace designer {

namespace {
constexpr double kPi = 3.14159265358979;
constexpr int kKeyDelete = 46;

// Frees a slot by setting its Left and Top to app::kFreeSlot; every other field keeps its value.
template <typename Record>
void MarkFree(Record& r) {
  r.Left = app::kFreeSlot;
  r.Top = app::kFreeSlot;
}

// The first free slot from `from` on below the spare slot, or -1.
template <typename Records>
int FirstFree(const Records& records, qsizetype from = 0) {
  // The last record is the spare slot, so the loop stops before it and never reports it as free. A
  // negative `from` counts as 0.
  for (qsizetype i = std::max<qsizetype>(0, from); i + 1 < records.size(); ++i)
    if (DesignerObjects::IsFree(records[i])) return static_cast<int>(i);
  return -1;
}

// A free slot for a new object: the first free one, or one more slot (the old spare slot
// becomes the new object's, a new spare slot follows it). No slot below `hint` is free; the
// search starts there and leaves it at the slot taken, so a run of insertions (a page of
// duplicates) looks at each slot once rather than from 0 every time.
template <typename Records>
int TakeSlot(Records& records, int& hint) {
  const int free = FirstFree(records, hint);
  hint = free >= 0 ? free : static_cast<int>(records.size()) - 1;
  if (free >= 0) return free;
  // Example: with records 0 to 2 all live and the spare at 3, the size is 4, so slot 3 is returned
  // and a fifth record becomes the new spare. The slot taken is marked free here and stays free
  // until the caller writes its Left and Top.
  const int slot = static_cast<int>(records.size()) - 1;
  records.append(typename Records::value_type{});
  MarkFree(records[slot]);
  return slot;
}

template <typename Records>
int CountLive(const Records& records) {
  int live = 0;
  // The spare slot is not counted, just as FirstFree skips it.
  for (qsizetype i = 0; i + 1 < records.size(); ++i)
    if (!DesignerObjects::IsFree(records[i])) ++live;
  return live;
}

// Packs the live records to the front in their order, followed by one spare slot; moved
// tells where each moved record went. Nothing changes when no slot is free; all free gives
// a fresh array.
template <typename Records>
void Pack(Records& records, const std::function<void(int from, int to)>& moved) {
  // Example: [A, free, B, spare] becomes [A, B, spare], and moved is called with (0, 0) and (2,
  // 1).
  if (FirstFree(records) < 0) return;
  Records packed;
  for (qsizetype i = 0; i + 1 < records.size(); ++i) {
    if (DesignerObjects::IsFree(records[i])) continue;
    const int to = static_cast<int>(packed.size());
    packed.append(records[i]);
    if (moved) moved(static_cast<int>(i), to);
  }
  // When nothing is live, one free record is kept before the spare, so the array never drops below
  // two records.
  if (packed.isEmpty()) {
    packed.append(typename Records::value_type{});
    MarkFree(packed[0]);
  }
  packed.append(typename Records::value_type{});
  records = std::move(packed);
}
}  // namespace

// Swaps codes 1 and 2 and keeps 0, so the same call converts in both directions between record and
// editor. Example: 1 gives 2, and 2 gives 1 again. Any other code returns `otherwise`, which
// callers pass as the value already held.
SHORT MappedAlignment(SHORT code, SHORT otherwise) {
  switch (code) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return otherwise;
  }
}

namespace {
// Gives a text record the editor's outcome: the working font slot, the note text and its
// justification.
void TakeEditorResult(app::CustomTextRecord& r, const app::FontSlot& f, const QString& text, SHORT alignment) {
  // Font slot fields are copied one by one. An alignment outside 0 to 2 leaves the record's
  // FontAlign as it was.
  r.FontSize = f.FontSize;
  r.FontBold = f.FontBold;
  r.FontItal = f.FontItal;
  r.FontUnder = f.FontUnder;
  r.FontColor = f.FontColor;
  r.FontName = f.FontName;
  r.FontAngle = f.FontAngle;
  r.Text = text;
  r.FontAlign = MappedAlignment(alignment, r.FontAlign);
}
}  // namespace

DesignerObjects::DesignerObjects(app::Designer& designer, app::PrintJob& job, PictureStore& pictures,
                                 surface::Surface& canvas)
    : designer_(designer),
      job_(job),
      pictures_(pictures),
      canvas_(canvas),
      reports_(job, designer, noSelection_, noPage_),
      unit_(&UnitForScale(5)) {
  // Member 0 of each control map is created up front, as ReloadControls and Closed also do. The
  // frame border starts at one device pixel in inches.
  texts_[0] = TextControl{};
  picturesShown_[0] = PictureControl{};
  frameBorder_ = Pixel();
}

// A zoom of zero or below counts as 1.0, so every multiply and divide by the zoom stays defined.
double DesignerObjects::Zoom() const { return designer_.ZoomFactor > 0 ? designer_.ZoomFactor : 1.0; }

// One device pixel in inches. Example: at 120 dpi this is 1/120, about 0.0083; a canvas that
// reports no dpi counts as 96.
double DesignerObjects::Pixel() const { return canvas_.DpiX() > 0 ? 1.0 / canvas_.DpiX() : 1.0 / 96; }

bool DesignerObjects::IsLiveText(int slot) const {
  const auto& r = designer_.CustomTexts;
  // `slot + 1 < size` excludes the spare slot, so a slot is live only when it lies in range, is
  // not the spare, and is not marked free.
  return slot >= 0 && slot + 1 < r.size() && !IsFree(r[slot]);
}

bool DesignerObjects::IsLivePicture(int slot) const {
  const auto& r = designer_.CustomPictures;
  return slot >= 0 && slot + 1 < r.size() && !IsFree(r[slot]);
}

void DesignerObjects::Changed() const {
  // While a Batch is open, the notification is only recorded, so many edits give one callback when
  // the outermost Batch ends.
  if (batchDepth_ > 0) {
    changedPending_ = true;
    return;
  }
  if (onChanged) onChanged();
}

void DesignerObjects::Repaint() const {
  if (batchDepth_ > 0) {
    repaintPending_ = true;
    return;
  }
  if (onRepaint) onRepaint();
}

DesignerObjects::Batch::~Batch() {
  // Only the destructor that brings the depth to zero fires anything, with the repaint first and
  // then the change. std::exchange clears each flag before the call, and the depth is already zero
  // at that point, so the callbacks run at once.
  if (--objects_.batchDepth_ > 0) return;
  if (std::exchange(objects_.repaintPending_, false)) objects_.Repaint();
  if (std::exchange(objects_.changedPending_, false)) objects_.Changed();
}

int DesignerObjects::WiseInsertText() {
  const int slot = TakeSlot(designer_.CustomTexts, textFreeFrom_);
  texts_.try_emplace(slot);  // a member that exists already is used as it is
  ++textCount_;
  current_ = slot;
  return slot;
}

int DesignerObjects::WiseInsertPicture() {
  const int slot = TakeSlot(designer_.CustomPictures, pictureFreeFrom_);
  picturesShown_.try_emplace(slot);
  ++pictureCount_;
  current_ = slot;
  return slot;
}

void DesignerObjects::CopyTextAttributes(int source, int target, double dx, double dy) {
  auto& r = designer_.CustomTexts;
  if (source < 0 || target < 0 || source >= r.size() || target >= r.size()) return;
  // The whole record is copied, including its text, font and size, and only its position is
  // shifted by dx and dy.
  app::CustomTextRecord copy = r[source];
  copy.Left += dx;
  copy.Top += dy;
  r[target] = copy;
}

void DesignerObjects::CompressCustomArrays() {
  std::map<int, int> textMoves, pictureMoves;
  // Each map records old slot to new slot, and only for live records that moved through Pack.
  Pack(designer_.CustomTexts, [&](int from, int to) { textMoves[from] = to; });
  // Each image goes with its record; the images of free slots (none are kept) go.
  PictureStore moved;
  Pack(designer_.CustomPictures, [&](int from, int to) { pictureMoves[from] = to; });
  // The image store is rebuilt, keyed by the new slots, only when Pack reported moved pictures.
  // Images whose records were free are left out of it.
  if (!pictureMoves.empty()) {
    for (const auto& [from, to] : pictureMoves)
      if (const PictureStore::Entry* e = pictures_.Find(from)) moved.Put(to, e->image, e->bytes);
    pictures_ = std::move(moved);
  }
  auto remap = [](int index, const std::map<int, int>& moves) {
    auto it = moves.find(index);
    return it == moves.end() ? index : it->second;
  };
  // The current object is looked up in the map for its own kind. An index with no entry keeps its
  // value.
  if (current_ >= 0) current_ = remap(current_, currentIsText_ ? textMoves : pictureMoves);
  // The traced outline may belong to a slot that moved, so it is dropped.
  if (traced_ >= 0) traced_ = -1;
  textCount_ = CountLive(designer_.CustomTexts);
  pictureCount_ = CountLive(designer_.CustomPictures);
  ReloadControls();
  Changed();
}

void DesignerObjects::ReloadControls() {
  // Clears every control, creates member 0 again, then builds one control per live record and
  // places it without selecting. Only texts get their label fields copied from the record.
  textFreeFrom_ = pictureFreeFrom_ = 0;  // the arrays may have been replaced
  texts_.clear();
  picturesShown_.clear();
  texts_[0] = TextControl{};
  picturesShown_[0] = PictureControl{};
  for (int i = 0; i + 1 < designer_.CustomTexts.size(); ++i)
    if (IsLiveText(i)) {
      texts_.try_emplace(i);
      SetTextLabelFromArray(i);
      PositionInsertedItem(ObjectKind::Text, i, false);
    }
  for (int i = 0; i + 1 < designer_.CustomPictures.size(); ++i)
    if (IsLivePicture(i)) {
      picturesShown_.try_emplace(i);
      PositionInsertedItem(ObjectKind::Picture, i, false);
    }
}

void DesignerObjects::Reset() {
  // Both arrays are taken from a default-constructed Designer, so a reset design has the same
  // shape as a new one.
  const app::Designer fresh;
  designer_.CustomTexts = fresh.CustomTexts;
  designer_.CustomPictures = fresh.CustomPictures;
  pictures_.Clear();
  textCount_ = pictureCount_ = 0;
  current_ = traced_ = -1;
  currentIsText_ = false;
  drag_.reset();
  frame_ = ControlBox{};
  ResetGesture();
  menus_ = DesignerMenus{};
  ReloadControls();
  Changed();
}

// Unlike Reset, Loaded keeps the arrays as loaded and counts their live records. The Save menu is
// enabled only when at least one object exists.
void DesignerObjects::Loaded() {
  current_ = traced_ = -1;
  currentIsText_ = false;
  drag_.reset();
  frameBorder_ = Pixel();
  frame_ = ControlBox{};
  ResetGesture();
  textCount_ = CountLive(designer_.CustomTexts);
  pictureCount_ = CountLive(designer_.CustomPictures);
  menus_ = DesignerMenus{};
  menus_.save = textCount_ > 0 || pictureCount_ > 0;
  ReloadControls();
  Changed();
}

// Clears counts, hints, selection and controls but leaves the design's arrays untouched.
void DesignerObjects::Closed() {
  textCount_ = pictureCount_ = 0;
  textFreeFrom_ = pictureFreeFrom_ = 0;
  current_ = traced_ = -1;
  drag_.reset();
  frame_ = ControlBox{};
  ResetGesture();
  menus_ = DesignerMenus{};
  texts_.clear();
  picturesShown_.clear();
  texts_[0] = TextControl{};
  picturesShown_[0] = PictureControl{};
  Changed();
}

void DesignerObjects::MeasureExtent(SHORT angle, const QString& text, double& w, double& h, bool keepStraight) {
  // Font slot 7 serves as the working font throughout this file and the editor.
  reports_.SetFontFromRecord(canvas_, 7);
  // Measured with the working font at the current zoom, stored in inches at zoom 1.0 like the
  // position, so that the box fits the text at every zoom.
  const double tw = canvas_.TextWidth(text) / Zoom();
  const double th = canvas_.TextHeight(text) / Zoom();
  const double r = angle % 360 * kPi / 180;  // a stored angle of any size, as its direction
  // Worked cases: at 90 or -90 degrees, width and height swap. At 0 degrees, keepStraight leaves w
  // and h untouched; otherwise both become 1.0. At 180 degrees, keepStraight returns too;
  // otherwise the formula below gives w = tw and h = th. At 45 degrees with tw 2 and th 0.5, both
  // become about 0.707 × 2.5 ≈ 1.77.
  if (angle % 180 == 0) {
    if (keepStraight) return;
    if (angle % 360 == 0) {
      w = h = 1.0;
      return;
    }
  } else if (angle % 90 == 0) {
    w = th;
    h = tw;
    return;
  }
  // The bounding box of the rotated text. std::abs keeps it positive for negative or obtuse
  // angles.
  w = std::abs(std::cos(r)) * tw + std::abs(std::sin(r)) * th;
  h = std::abs(std::sin(r)) * tw + std::abs(std::cos(r)) * th;
}

bool DesignerObjects::InsertText() {
  double x = 0, y = 0, w = 0, h = 0;
  // All-zero values ask the overload below to centre the new text in the visible area.
  return InsertText(x, y, w, h);
}

bool DesignerObjects::InsertText(double& x, double& y, double& w, double& h) {
  // The editor runs first; an empty NoteText after it means no text to insert.
  if (showEditor) showEditor();
  if (designer_.NoteText.isEmpty()) return false;
  menus_.save = true;
  currentIsText_ = true;
  current_ = WiseInsertText();
  if (x == 0 && y == 0 && w == 0 && h == 0) {
    const CanvasView v = view ? view() : CanvasView{};
    // Example: clientWidth 801, vScrollWidth 17 and canvasLeft 100 give x = (801 − 1 − 17) / 2 −
    // 100 = 291.5.
    x = (v.clientWidth - 1.0 - v.vScrollWidth) / 2 - v.canvasLeft;
    // For LabelMedium 1, when the canvas starts below the client top, y is the vertical middle of
    // the page at the current zoom rather than of the client area.
    if (job_.LabelMedium == 1 && v.canvasTop > 0)
      y = (job_.PageHeight * Zoom() - 1.0) / 2;
    else
      y = (v.clientHeight - 1.0 - v.hScrollHeight) / 2 - v.canvasTop;
  }
  const app::FontSlot& f = job_.FontTable[7];
  MeasureExtent(f.FontAngle, designer_.NoteText, w, h, false);
  app::CustomTextRecord& r = designer_.CustomTexts[current_];
  // Positions are stored at zoom 1.0. Example: x 291.5 at zoom 2 is stored as 145.75.
  r.Top = y / Zoom();
  r.Left = x / Zoom();
  r.Height = h;
  r.Width = w;
  TakeEditorResult(r, f, designer_.NoteText, designer_.NoteAlignment);
  // The label is hidden while its fields change and shown again afterwards.
  texts_[current_].visible = false;
  SetTextLabelFromArray(current_);
  texts_[current_].visible = true;
  // With flag true, the frame width gets no extra pixel.
  SelectInsertedItem(ObjectKind::Text, current_, true);
  Repaint();
  Changed();
  return true;
}

bool DesignerObjects::EditText(int slot) {
  if (!IsLiveText(slot)) return false;
  // Caption, angle and font come from the label control, but the size comes from the record,
  // because the control's size is multiplied by the zoom.
  TextControl& label = texts_[slot];
  app::CustomTextRecord& r = designer_.CustomTexts[slot];
  app::FontSlot& f = job_.FontTable[7];
  designer_.NoteText = label.caption;
  f.FontAngle = vbrt::CInt(label.angleText.toDouble());
  f.FontName = label.font.Name;
  f.FontBold = label.font.Bold;
  f.FontItal = label.font.Italic;
  f.FontUnder = label.font.Underline;
  f.FontSize = r.FontSize;
  f.FontColor = label.foreColor;
  // Converts the record's alignment code to the editor's, keeping the previous note alignment for
  // an unknown code.
  designer_.NoteAlignment = MappedAlignment(r.FontAlign, designer_.NoteAlignment);
  if (showEditor) showEditor();
  if (designer_.NoteText.isEmpty()) return false;
  // The editor may have changed anything; the record is looked up again.
  if (!IsLiveText(slot)) return false;
  app::CustomTextRecord& edited = designer_.CustomTexts[slot];
  TakeEditorResult(edited, f, designer_.NoteText, designer_.NoteAlignment);
  texts_[slot].visible = false;
  // keepStraight means that text at a multiple of 180 degrees keeps its stored box; other angles
  // are measured again.
  MeasureExtent(edited.FontAngle, edited.Text, edited.Width, edited.Height, true);
  SetTextLabelFromArray(slot);
  texts_[slot].visible = true;
  current_ = slot;
  currentIsText_ = true;
  SelectInsertedItem(ObjectKind::Text, slot);
  Repaint();
  Changed();
  return true;
}

void DesignerObjects::EditCurrent() {
  if (currentIsText_) {
    EditText(current_);
    return;
  }
  if (!IsLivePicture(current_) || !choosePicture) return;
  // The slot is read before the chooser runs, so the new image goes to the picture that was
  // current when it opened. A chooser that returns nothing changes nothing.
  const int slot = current_;
  if (std::optional<ChosenPicture> chosen = choosePicture())
    ReplacePicture(slot, std::move(chosen->image), std::move(chosen->bytes), chosen->path);
}

int DesignerObjects::InsertLogoPicture(QImage image, QByteArray bytes, const QString& path, std::optional<double> x,
                                       std::optional<double> y) {
  const int slot = WiseInsertPicture();
  currentIsText_ = false;
  pictures_.Put(slot, std::move(image), std::move(bytes));
  double left = 0, top = 0;
  // When either coordinate is given, the missing one becomes 0.
  if (x || y) {
    left = x.value_or(0);
    top = y.value_or(0);
  } else {
    // A quarter of the picture left of and above the centre of the visible area; the canvas
    // values are stored divided by the zoom like every position.
    const CanvasView v = view ? view() : CanvasView{};
    const auto [w, h] = PictureSize(slot);
    const double z = Zoom();
    // Example at zoom 1: clientWidth 800, no scroll bar, a picture 200 wide and canvasLeft 50 give
    // (800 − 100) / 2 − 50 = 300.
    left = ((v.clientWidth - v.vScrollWidth - w * z / 2) / 2 - v.canvasLeft) / z;
    top = ((v.clientHeight - v.hScrollHeight - h * z / 2) / 2 - v.canvasTop) / z;
  }
  menus_.save = true;
  app::CustomPictureRecord& r = designer_.CustomPictures[slot];
  r.Top = top;
  r.Left = left;
  r.Name = path;
  PositionInsertedItem(ObjectKind::Picture, slot);
  Changed();
  return slot;
}

bool DesignerObjects::ReplacePicture(int slot, QImage image, QByteArray bytes, const QString& path) {
  // A null image is refused, and so is a slot that is not live. Otherwise only the image and Name
  // change, and the position is kept.
  if (!IsLivePicture(slot) || image.isNull()) return false;
  pictures_.Put(slot, std::move(image), std::move(bytes));
  designer_.CustomPictures[slot].Name = path;
  current_ = slot;
  currentIsText_ = false;
  PositionInsertedItem(ObjectKind::Picture, slot);
  Changed();
  return true;
}

void DesignerObjects::SetTextLabelFromArray(int slot) {
  if (slot < 0 || slot >= designer_.CustomTexts.size()) return;
  const app::CustomTextRecord& r = designer_.CustomTexts[slot];
  // A record with empty text leaves its control as it was. texts_[slot] creates the control when
  // it is missing.
  if (r.Text.isEmpty()) return;
  TextControl& c = texts_[slot];
  const double z = Zoom();
  c.caption = r.Text;
  c.angleText = QString::number(r.FontAngle);
  c.top = r.Top * z;
  c.left = r.Left * z;
  c.height = r.Height * z;
  c.width = r.Width * z;
  c.font.Name = r.FontName;
  // The font size is scaled by the zoom like the box, so the label grows with the canvas.
  c.font.Size = r.FontSize * z;
  c.font.Bold = r.FontBold != 0;
  c.font.Underline = r.FontUnder != 0;
  c.font.Italic = r.FontItal != 0;
  c.alignment = r.FontAlign;
  c.foreColor = r.FontColor;
}

std::pair<double, double> DesignerObjects::PictureSize(int slot) const {
  const PictureStore::Entry* e = pictures_.Find(slot);
  if (!e || e->image.isNull()) return {0, 0};
  // The image's own resolution gives its natural size; an image without one counts 96 dpi.
  // Files hold whole dots per metre, so the resolution is taken to the nearest whole dpi.
  auto dpi = [](int dotsPerMeter) {
    // Example: 11811 dots per metre × 0.0254 = 299.9994, which rounds to 300 dpi, so a 600×300
    // image measures 2×1 inches. A value of 0 counts as 96 dpi.
    return dotsPerMeter > 0 ? std::max(1.0, std::round(dotsPerMeter * 0.0254)) : 96.0;
  };
  const double dpiX = dpi(e->image.dotsPerMeterX()), dpiY = dpi(e->image.dotsPerMeterY());
  return {e->image.width() / dpiX, e->image.height() / dpiY};
}

void DesignerObjects::PositionInsertedItem(ObjectKind kind, int slot, bool select) {
  const double z = Zoom();
  if (kind == ObjectKind::Picture) {
    if (!IsLivePicture(slot)) return;
    PictureControl& c = picturesShown_[slot];
    c.visible = false;
    const app::CustomPictureRecord& r = designer_.CustomPictures[slot];
    c.top = r.Top * z;
    c.left = r.Left * z;
    const auto [w, h] = PictureSize(slot);
    // A picture without a stored image keeps the control's previous width and height.
    if (pictures_.Contains(slot)) {
      c.height = h * z;
      c.width = w * z;
    }
    // The frame is placed while the control is still hidden, before it is shown again.
    if (select) SelectInsertedItem(kind, slot);
    c.visible = true;
  } else {
    if (!IsLiveText(slot)) return;
    TextControl& c = texts_[slot];
    c.visible = false;
    const app::CustomTextRecord& r = designer_.CustomTexts[slot];
    c.font.Size = r.FontSize * z;
    c.top = r.Top * z;
    c.left = r.Left * z;
    c.height = r.Height * z;
    c.width = r.Width * z;
    if (select) SelectInsertedItem(kind, slot);
    c.visible = true;
  }
}

void DesignerObjects::PlaceAll() {
  // Controls are placed again from the records at the current zoom, for example after the zoom
  // changes.
  for (int i = 0; i + 1 < designer_.CustomTexts.size(); ++i)
    if (IsLiveText(i)) PositionInsertedItem(ObjectKind::Text, i, false);
  for (int i = 0; i + 1 < designer_.CustomPictures.size(); ++i)
    if (IsLivePicture(i)) PositionInsertedItem(ObjectKind::Picture, i, false);
  // Re-placing leaves the selection where it was: the frame goes back around the selected
  // objects, or around the current object.
  const ObjectKind kind = currentIsText_ ? ObjectKind::Text : ObjectKind::Picture;
  if (MultipleSelection()) {
    FrameSelection();
    ShowSelectionState();
  } else if (frame_.visible && Box(kind, current_)) {
    SelectInsertedItem(kind, current_);
  }
  // A traced text that is no longer live loses its outline.
  if (traced_ >= 0 && !IsLiveText(traced_)) traced_ = -1;
  Changed();
}

// Returns null for a slot that is not live or has no control, and callers use that as their guard.
const ControlBox* DesignerObjects::Box(ObjectKind kind, int slot) const {
  if (kind == ObjectKind::Text) {
    if (!IsLiveText(slot)) return nullptr;
    auto it = texts_.find(slot);
    return it == texts_.end() ? nullptr : &it->second;
  }
  if (!IsLivePicture(slot)) return nullptr;
  auto it = picturesShown_.find(slot);
  return it == picturesShown_.end() ? nullptr : &it->second;
}

void DesignerObjects::SelectInsertedItem(ObjectKind kind, int slot, bool flag) {
  const ControlBox* c = Box(kind, slot);
  if (!c) return;
  // Framing one object ends a multiple selection (an object inserted while one is active).
  if (MultipleSelection()) {
    DeselectMultipleSelection();
    frame_.tag.clear();
  }
  // Example: with a border of 1/96 inch, a control at left 1.0 with width 2.0 gets a frame at 1.0
  // − 1/192 with width 2.0 + 1/96 + 1/96. A true flag drops the second 1/96 from the width only.
  const double b = frameBorder_, p = Pixel();
  frame_.visible = false;
  frame_.left = c->left - b / 2;
  frame_.top = c->top - b / 2;
  frame_.width = c->width + b + (flag ? 0 : p);
  frame_.height = c->height + b + p;
  frame_.visible = true;
}

void DesignerObjects::DisableEditMenus() { menus_.edit = menus_.del = menus_.dup = menus_.dupPage = false; }

void DesignerObjects::DeleteCurLabel(int slot) {
  if (!IsLiveText(slot)) return;
  auto& r = designer_.CustomTexts;
  // Member 0 stays loaded, hidden and plain, for the next text in slot 0.
  if (slot != 0)
    texts_.erase(slot);
  else
    texts_[0] = TextControl{};
  MarkFree(r[slot]);
  r[slot].Text.clear();
  // The free-search hint is lowered, so the next insertion finds this slot at once.
  textFreeFrom_ = std::min(textFreeFrom_, slot);
  frame_.visible = false;
  // The count never goes below zero. When no text or picture is left, the Save menu is disabled.
  textCount_ = std::max(0, textCount_ - 1);
  if (textCount_ == 0 && pictureCount_ < 1) menus_.save = false;
  DisableEditMenus();
  current_ = -1;
  traced_ = -1;
  // A drag of the deleted text ends, so no later drop can write into the freed record.
  if (drag_ && drag_->kind == ObjectKind::Text && drag_->slot == slot) EndDrag();
  Repaint();
  Changed();
}

void DesignerObjects::DeleteCurPicture(int slot) {
  // The trace is cleared even when the slot is not a live picture.
  traced_ = -1;
  // Deletion works from the record: a picture whose image never loaded is deleted too.
  if (!IsLivePicture(slot)) return;
  if (slot != 0)
    picturesShown_.erase(slot);
  else
    picturesShown_[0] = PictureControl{};
  auto& r = designer_.CustomPictures;
  MarkFree(r[slot]);
  r[slot].Name.clear();
  pictureFreeFrom_ = std::min(pictureFreeFrom_, slot);
  pictures_.Remove(slot);
  pictureCount_ = std::max(0, pictureCount_ - 1);
  current_ = -1;
  if (pictureCount_ == 0 && textCount_ < 1) menus_.save = false;
  DisableEditMenus();
  frame_.visible = false;
  if (drag_ && drag_->kind == ObjectKind::Picture && drag_->slot == slot) EndDrag();
  Changed();
}

void DesignerObjects::DeleteCurrent() {
  // Nothing is deleted unless the frame is showing. A multiple selection takes priority over the
  // current object.
  if (!frame_.visible) return;
  if (MultipleSelection())
    DeleteCurrentSelection();
  else if (currentIsText_)
    DeleteCurLabel(current_);
  else
    DeleteCurPicture(current_);
}

void DesignerObjects::PictureKey(int slot, int keyCode) {
  if (keyCode != kKeyDelete || !frame_.visible) return;
  if (currentIsText_ || current_ != slot) return;  // the frame is around another object
  DeleteCurPicture(slot);
}

void DesignerObjects::Press(ObjectKind kind, int slot, double ox, double oy) {
  // ox and oy are the press position within the object, kept as the drag's offset.
  if (!Box(kind, slot)) return;
  current_ = slot;
  currentIsText_ = kind == ObjectKind::Text;
  // Pressing an object enables Edit, Delete, Duplicate and Duplicate Page.
  menus_.edit = menus_.del = menus_.dup = menus_.dupPage = true;
  // Every press frames the pressed object, so that the frame and the current object agree.
  SelectInsertedItem(kind, slot);
  EndDrag();  // one whose release never came
  drag_ = Drag{kind, slot, ox, oy};
  if (MultipleSelection()) {
    DeselectMultipleSelection();
    frame_.tag.clear();
  }
  Changed();
}

QString DesignerObjects::DragOver(ObjectKind target, int slot, double px, double py) const {
  if (!drag_) return QString();
  const ControlBox* source = Box(drag_->kind, drag_->slot);
  const ControlBox* under = Box(target, slot);
  if (!source || !under) return QString();
  // Over its own control, the dragged object is measured from itself. Example: left 100, offset 10
  // and pointer at 30 give 120, which reads as 60 at zoom 2.
  const bool itself = target == drag_->kind && slot == drag_->slot;
  const ControlBox& base = itself ? *source : *under;
  const double z = Zoom();
  return Readout((base.left + px - drag_->offsetX) / z, (base.top + py - drag_->offsetY) / z, source->width / z,
                 source->height / z);
}

void DesignerObjects::DragOutlineAt(double x, double y) {
  if (!drag_) return;
  const ControlBox* source = Box(drag_->kind, drag_->slot);
  if (!source) return;
  const double left = x - drag_->offsetX, top = y - drag_->offsetY;
  // The outline is held in device pixels, and onOutline fires only when the rounded rectangle
  // actually changes.
  const PixelRect r{Px(left, true), Px(top, false), Px(left + source->width, true), Px(top + source->height, false)};
  if (outline_ == r) return;
  outline_ = r;
  if (onOutline) onOutline();
}

void DesignerObjects::EndDrag() {
  if (!drag_) return;
  drag_.reset();
  // onOutline fires only when an outline was shown, so the view can erase it.
  if (outline_) {
    outline_.reset();
    if (onOutline) onOutline();
  }
}

void DesignerObjects::DropOn(ObjectKind target, int slot, double px, double py) {
  if (!drag_) return;
  // The drag is copied first because EndDrag resets drag_.
  const Drag drag = *drag_;
  EndDrag();
  const ControlBox* source = Box(drag.kind, drag.slot);
  const ControlBox* under = Box(target, slot);
  if (!source || !under) return;
  const bool itself = target == drag.kind && slot == drag.slot;
  const ControlBox& base = itself ? *source : *under;
  const double left = base.left + px - drag.offsetX;
  const double top = base.top + py - drag.offsetY;
  const double z = Zoom();
  if (drag.kind == ObjectKind::Picture) {
    designer_.CustomPictures[drag.slot].Left = left / z;
    designer_.CustomPictures[drag.slot].Top = top / z;
  } else {
    designer_.CustomTexts[drag.slot].Left = left / z;
    designer_.CustomTexts[drag.slot].Top = top / z;
  }
  // The frame is moved with the object only when the dropped object was the framed current one.
  const bool framed = frame_.visible && current_ == drag.slot && currentIsText_ == (drag.kind == ObjectKind::Text);
  PositionInsertedItem(drag.kind, drag.slot, framed);
  if (traced_ == drag.slot && drag.kind == ObjectKind::Text) traced_ = -1;
  // Only a text asks for a repaint, because texts are painted onto the canvas by
  // RepaintAllCustomTextControls.
  if (drag.kind == ObjectKind::Text) Repaint();
  Changed();
}

QString DesignerObjects::Readout(double x, double y, double w, double h) const {
  // Horizontal values are formatted with the X resolution and vertical ones with the Y resolution.
  const double dx = canvas_.DpiX(), dy = canvas_.DpiY();
  // X keeps three decimals whatever the unit; the others take the unit's format.
  return QStringLiteral("POSITION: X = ") + FormatMeasure(x, *unit_, dx, "0.000") + QStringLiteral("   Y = ") +
         FormatMeasure(y, *unit_, dy) + QStringLiteral("     SIZE: Width = ") + FormatMeasure(w, *unit_, dx) +
         QStringLiteral("   Height = ") + FormatMeasure(h, *unit_, dy);
}

std::optional<RECT> DesignerObjects::TraceRect() const {
  auto it = texts_.find(traced_);
  if (!IsLiveText(traced_) || it == texts_.end()) return std::nullopt;
  const TextControl& c = it->second;
  return RECT{Px(c.left, true), Px(c.top, false), Px(c.left + c.width, true), Px(c.top + c.height, false)};
}

LONG DesignerObjects::Px(double inches, bool across) const {
  const double v = across ? canvas_.ScaleX(inches, surface::vbInches, surface::vbPixels)
                          : canvas_.ScaleY(inches, surface::vbInches, surface::vbPixels);
  // std::nearbyint rounds to the nearest pixel under the current rounding mode, which by default
  // sends halves to even.
  return static_cast<LONG>(std::nearbyint(v));
}

double DesignerObjects::Inches(double pixels, bool across) const {
  return across ? canvas_.ScaleX(pixels, surface::vbPixels, surface::vbInches)
                : canvas_.ScaleY(pixels, surface::vbPixels, surface::vbInches);
}

QString DesignerObjects::MouseMove(ObjectKind kind, int slot) {
  const ControlBox* c = Box(kind, slot);
  if (!c) return QString();
  const double z = Zoom();
  // The read-out shows the object's stored position and size, undone from the zoom.
  const QString text = Readout(c->left / z, c->top / z, c->width / z, c->height / z);
  // The trace moves only when tracing is on and the pointer reaches a different text.
  if (kind == ObjectKind::Text && job_.MouseTrace && traced_ != slot) {
    const std::optional<RECT> old = TraceRect();
    traced_ = slot;
    const std::optional<RECT> now = TraceRect();
    // The outline is drawn inverting: drawing the old one again erases it.
    if (now) canvas_.DrawFocusRect(*now);
    // The old outline is drawn again only when it differs from the new one; drawing an identical
    // rectangle twice would erase the new outline.
    if (old && (!now || old->left != now->left || old->top != now->top || old->right != now->right ||
                old->bottom != now->bottom))
      canvas_.DrawFocusRect(*old);
    Changed();
  }
  return text;
}

void DesignerObjects::PaintTrace(surface::Surface& s) {
  // After a repaint, the inverting outline is drawn once more so that it shows again.
  if (!job_.MouseTrace) return;
  if (const std::optional<RECT> r = TraceRect()) s.DrawFocusRect(*r);
}

void DesignerObjects::RepaintAllCustomTextControls(surface::Surface& s) {
  for (int i = 0; i + 1 < designer_.CustomTexts.size(); ++i) {
    if (!IsLiveText(i)) continue;
    auto it = texts_.find(i);
    if (it == texts_.end()) continue;
    const TextControl& c = it->second;
    reports::Reports::SetFontFromControl(s, c.font, c.foreColor);
    UINT flags = c.alignment == 1 ? 18 : c.alignment == 2 ? 17 : 16;
    flags += 512;
    // Copies are passed, so PrintTextInRect cannot change the control's stored box.
    double w = c.width, h = c.height;
    reports_.PrintTextInRect(c.left, c.top, c.caption, s, w, h, flags, vbrt::CInt(c.angleText.toDouble()));
  }
  // Once every text is drawn, the surface's foreground is reset to 0.
  s.SetForeColor(0);
}

void DesignerObjects::TakeTemplate(QList<app::CustomTextRecord> texts, QList<app::CustomPictureRecord> pictures,
                                   PictureStore store) {
  // A multiple selection ends before its objects go, as a load clears the design.
  if (MultipleSelection()) DeselectMultipleSelection();
  designer_.CustomTexts = std::move(texts);
  designer_.CustomPictures = std::move(pictures);
  pictures_ = std::move(store);
  Loaded();
  // Save is enabled even for a template with no objects, which Loaded would leave disabled.
  menus_.save = true;
  Changed();
}

}  // namespace designer
