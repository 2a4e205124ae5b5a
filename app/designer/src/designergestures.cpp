// The canvas's own mouse and keys: the band that selects objects, moving a selection,
// resizing the framed text by a corner handle, the sizing pointers, the read-outs, a click on
// the bare canvas, an object dropped on it and its Delete key.
#include <algorithm>
#include <array>

#include "designerobjects.h"
#include "forms.h"

namespace designer {

namespace {
// These codes match what the canvas widgets pass in: left press 1, right press 2, and 46 for the
// Delete key.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kKeyDelete = 46;
// The press reach (1/16 in) is twice the hover reach (1/32 in). A press still needs the sizing
// pointer that hovering set, because PressTakesHandle checks canvasPointer_ first.
constexpr double kPressReach = 0.0625;    // a handle takes a press this far from its corner
constexpr double kHoverReach = 0.03125;   // and shows its pointer this far
// Each handle spans from its corner minus 1/32 in to plus 1/32 in, so a corner at x 2.0 gives a
// handle from 1.96875 to 2.03125.
constexpr double kHandleHalf = 1.0 / 32;  // the painted handles are 1/16 in squares

// A point in the canvas's zoomed inch coordinates, the same space as the frame's box.
struct Corner {
  double x, y;
};

// The frame's corners in the order they are tried: top-left, bottom-right, top-right,
// bottom-left (the handles 1 to 4).
std::array<Corner, 4> Corners(const ControlBox& f) {
  // Right and bottom edges are derived from the box: left 1.0 with width 2.5 gives right 3.5.
  const double right = f.left + f.width, bottom = f.top + f.height;
  return {{{f.left, f.top}, {right, bottom}, {right, f.top}, {f.left, bottom}}};
}

// True when the point lies in a square of side 2 × reach centred on the corner; the test runs in
// float through reports::PointInRect.
bool Near(const Corner& c, double x, double y, double reach) {
  return reports::PointInRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(c.x - reach),
                              static_cast<float>(c.y - reach), static_cast<float>(c.x + reach),
                              static_cast<float>(c.y + reach));
}
}  // namespace

void DesignerObjects::ResetGesture() {
  // Only a resize set the screen pointer (in CanvasMouseDown), so only a resize has one to put
  // back.
  if (gesture_.resizing) forms::SetScreenMousePointer(forms::vbDefault);
  gesture_ = CanvasGesture{};
  outline_.reset();
  canvasPointer_ = 0;
}

void DesignerObjects::SetCanvasPointer(int pointer) { canvasPointer_ = pointer; }

// The pointer's position: X and Y both in the unit's format (the objects' read-outs keep X at
// three decimals).
QString DesignerObjects::PositionReadout(double x, double y) const {
  // Canvas positions are zoomed, so dividing by the zoom gives the stored measure: x 1.7 at zoom
  // 0.85 reads 2.000 inches.
  const double z = Zoom();
  return QStringLiteral("POSITION: X = ") + FormatMeasure(x / z, *unit_, canvas_.DpiX()) + QStringLiteral("   Y = ") +
         FormatMeasure(y / z, *unit_, canvas_.DpiY());
}

std::vector<PixelRect> DesignerObjects::Handles() const {
  std::vector<PixelRect> out;
  // With no frame shown there are no handles, and the overlay paints none.
  if (!frame_.visible) return out;
  for (const Corner& c : Corners(frame_))
    out.push_back(PixelRect{Px(c.x - kHandleHalf, true), Px(c.y - kHandleHalf, false), Px(c.x + kHandleHalf, true),
                            Px(c.y + kHandleHalf, false)});
  return out;
}

namespace {
// The framed text whose handles can be taken: a single text framed, live.
bool TextFramed(const DesignerObjects& o) {
  // The handles are offered only when one live text is framed; a multiple selection or a framed
  // picture gives false.
  return o.Frame().visible && !o.MultipleSelection() && o.CurrentIsText() && o.IsLiveText(o.CurrentObjectIndex());
}
}  // namespace

bool DesignerObjects::PressTakesHandle(double x, double y) const {
  // A non-zero canvas pointer means hovering already showed a sizing arrow, so a handle is taken
  // only where the arrow promised one.
  if (canvasPointer_ == 0 || !TextFramed(*this)) return false;
  for (const Corner& c : Corners(frame_))
    if (Near(c, x, y, kPressReach)) return true;
  return false;
}

void DesignerObjects::UpdateHoverPointer(double x, double y) {
  // With no text framed the arrows would promise a resize that cannot start.
  if (!TextFramed(*this)) {
    SetCanvasPointer(0);
    return;
  }
  const std::array<Corner, 4> c = Corners(frame_);
  // Corners 0 and 1 (top-left, bottom-right) lie on one diagonal and share the NW–SE arrow;
  // corners 2 and 3 share NE–SW.
  if (Near(c[0], x, y, kHoverReach) || Near(c[1], x, y, kHoverReach))
    SetCanvasPointer(forms::vbSizeNWSE);
  else if (Near(c[2], x, y, kHoverReach) || Near(c[3], x, y, kHoverReach))
    SetCanvasPointer(forms::vbSizeNESW);
  else
    SetCanvasPointer(0);
}

void DesignerObjects::CanvasMouseDown(int button, double x, double y) {
  CanvasGesture& g = gesture_;
  // With a multiple selection, a right press opens the edit menu, a press inside the frame starts
  // a move, and any other press ends the selection.
  if (MultipleSelection()) {
    if (button == kRightButton) {
      if (popupEdit) popupEdit();
      return;
    }
    if (reports::PointInRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(frame_.left),
                             static_cast<float>(frame_.top), static_cast<float>(frame_.left + frame_.width),
                             static_cast<float>(frame_.top + frame_.height))) {
      g.movingSelection = true;
      // The grab offset keeps the pressed point fixed within the frame: with the frame's left at
      // 2.0 and a press at 2.5 the offset is 0.5, so a move to 4.0 puts the outline's left at 3.5.
      g.moveGrabX = x - frame_.left;
      g.moveGrabY = y - frame_.top;
      g.moveLastX = g.moveLastY = -1.0;
      return;
    }
    // A press outside the selection only ends it.
    const Batch batch(*this);
    frame_.tag.clear();
    frame_.visible = false;
    DeselectMultipleSelection();
    g.moveGrabX = g.moveGrabY = -1.0;
    g.movingSelection = false;
    Changed();
    return;
  }
  if (canvasPointer_ != 0) {
    if (TextFramed(*this)) {
      // Each handle's anchor is the corner diagonally across from it, moved inward by half the
      // frame border; anchors[i] pairs with Corners()[i], so handle 1 (top-left) anchors at the
      // bottom-right.
      const double h = frameBorder_ / 2;
      const double right = frame_.left + frame_.width, bottom = frame_.top + frame_.height;
      const std::array<Corner, 4> anchors = {{{right - h, bottom - h},
                                              {frame_.left + h, frame_.top + h},
                                              {frame_.left + h, bottom - h},
                                              {right - h, frame_.top + h}}};
      const std::array<Corner, 4> corners = Corners(frame_);
      for (int i = 0; i < 4; ++i) {
        if (!Near(corners[i], x, y, kPressReach)) continue;
        g.resizing = true;
        // The handle number is 1-based in the Corners order; ResizeOutline and EndResize choose
        // their edges by it.
        g.resizeHandle = i + 1;
        g.resizeAnchorX = static_cast<float>(anchors[i].x);
        g.resizeAnchorY = static_cast<float>(anchors[i].y);
        // -1000 marks "no move yet"; CanvasMouseMove tests for it to skip the first outline.
        g.resizeLastX = g.resizeLastY = -1000.0f;
        g.resizeOutlineDrawn = false;
        // The size to commit starts as the framed text's own.
        const TextControl& t = texts_.at(current_);
        // The size to commit starts in pixels, the unit the outline later gives.
        g.textWidthPx = static_cast<float>(canvas_.ScaleX(t.width, surface::vbInches, surface::vbPixels));
        g.textHeightPx = static_cast<float>(canvas_.ScaleY(t.height, surface::vbInches, surface::vbPixels));
        forms::SetScreenMousePointer(canvasPointer_);
        return;
      }
    } else {
      // An arrow is shown but nothing can be resized, so the pointer is cleared and the press
      // falls through as an ordinary one.
      SetCanvasPointer(0);
    }
    // No handle under the pointer: the press is an ordinary one.
  }
  if (button == kRightButton) {
    if (popupEdit) popupEdit();
    return;
  }
  g.banding = true;
  g.bandOriginX = x;
  g.bandOriginY = y;
  // -1 marks a band with no corner yet.
  g.bandCornerX = g.bandCornerY = -1.0;
}

PixelRect DesignerObjects::ResizeOutline(float x, float y) const {
  const CanvasGesture& g = gesture_;
  const LONG ax = Px(g.resizeAnchorX, true), ay = Px(g.resizeAnchorY, false);
  const LONG px = Px(x, true), py = Px(y, false);
  // The pointer takes the place of the dragged corner and the anchor stays put. Handle 3
  // (top-right) takes its left from the anchor and its top from the pointer. Dragging past the
  // anchor gives a reversed rectangle, which the overlay puts in order.
  switch (g.resizeHandle) {
    case 1: return {px, py, ax, ay};
    case 2: return {ax, ay, px, py};
    case 3: return {ax, py, px, ay};
    default: return {px, ay, ax, py};
  }
}

QString DesignerObjects::CanvasMouseMove(double x, double y) {
  CanvasGesture& g = gesture_;
  auto outlineChanged = [this] {
    if (onOutline) onOutline();
  };
  if (g.movingSelection) {
    // The outline keeps the frame's size and sits at the pointer less the grab offset.
    const LONG left = Px(x - g.moveGrabX, true), top = Px(y - g.moveGrabY, false);
    outline_ = PixelRect{left, top, left + Px(frame_.width, true), top + Px(frame_.height, false)};
    g.moveLastX = x;
    g.moveLastY = y;
    outlineChanged();
    return QString();
  }
  if (g.resizing) {
    QString text;
    if (g.resizeLastX == -1000.0f) {
      // The first move after the press draws nothing.
      g.resizeFirstOutline = true;
    } else {
      const PixelRect r = ResizeOutline(static_cast<float>(x), static_cast<float>(y));
      outline_ = r;
      g.resizeFirstOutline = false;
      g.resizeOutlineDrawn = true;
      if (currentIsText_) {
        // Dragging past the anchor can make these negative; EndResize turns any size of 10 pixels
        // or less into 10.
        g.textWidthPx = static_cast<float>(r.right - r.left);
        g.textHeightPx = static_cast<float>(r.bottom - r.top);
      }
      const double z = Zoom();
      // The read-out shows the outline's corner and size as stored measures, each divided by the
      // zoom.
      text = Readout(Inches(r.left, true) / z, Inches(r.top, false) / z, Inches(g.textWidthPx, true) / z,
                     Inches(g.textHeightPx, false) / z);
      outlineChanged();
    }
    g.resizeLastX = static_cast<float>(x);
    g.resizeLastY = static_cast<float>(y);
    return text;
  }
  if (g.banding) {
    outline_ = PixelRect{Px(std::min(g.bandOriginX, x), true), Px(std::min(g.bandOriginY, y), false),
                         Px(std::max(g.bandOriginX, x), true), Px(std::max(g.bandOriginY, y), false)};
    g.bandCornerX = x;
    g.bandCornerY = y;
    outlineChanged();
  }
  // The position read-out and hover pointer are refreshed during a band too, not only on a bare
  // move.
  const QString text = PositionReadout(x, y);
  UpdateHoverPointer(x, y);
  if (job_.MouseTrace && traced_ >= 0) {
    // Drawing the outline again takes the highlight off.
    if (const std::optional<RECT> r = TraceRect()) canvas_.DrawFocusRect(*r);
    // -1 means no text is highlighted by the mouse trace.
    traced_ = -1;
    Changed();
  }
  return text;
}

void DesignerObjects::EndResize(double x, double y) {
  CanvasGesture& g = gesture_;
  g.resizing = false;
  // Only a resize that showed an outline has a size to commit.
  if (g.resizeOutlineDrawn && currentIsText_ && IsLiveText(current_)) {
    const Batch batch(*this);
    // Example: an outline dragged to width -40 or 6 pixels commits 10 pixels.
    const float w = g.textWidthPx <= 10 ? 10.0f : g.textWidthPx;
    const float h = g.textHeightPx <= 10 ? 10.0f : g.textHeightPx;
    TextControl& c = texts_.at(current_);
    app::CustomTextRecord& r = designer_.CustomTexts[current_];
    const double z = Zoom();
    c.visible = false;
    c.width = Inches(w, true);
    c.height = Inches(h, false);
    // The control keeps zoomed inches and the record stores unzoomed ones: a width of 1.7 at zoom
    // 0.85 stores 2.0.
    r.Width = c.width / z;
    r.Height = c.height / z;
    // Handles 1 and 4 move the left edge and handles 1 and 3 move the top. These take the release
    // point, while the other edges keep the box's old left or top.
    if (g.resizeHandle == 1 || g.resizeHandle == 4) {
      c.left = x;
      r.Left = x / z;
    }
    if (g.resizeHandle == 1 || g.resizeHandle == 3) {
      c.top = y;
      r.Top = y / z;
    }
    // Selecting the text again puts the frame and its handles around the new size.
    SelectInsertedItem(ObjectKind::Text, current_);
    c.visible = true;
    Repaint();
    Changed();
  }
  // These resets run whether or not a size was committed, so the next press starts clean.
  g.resizeOutlineDrawn = false;
  g.resizeLastX = g.resizeLastY = -1000.0f;
  SetCanvasPointer(0);
  forms::SetScreenMousePointer(forms::vbDefault);
}

void DesignerObjects::CanvasMouseUp(double x, double y) {
  CanvasGesture& g = gesture_;
  if (g.movingSelection) {
    // Only one gesture is finished per release: a move first, then a band, then a resize.
    MoveMultipleObjects(x, y);
    g.movingSelection = false;
    g.moveGrabX = g.moveGrabY = g.moveLastX = g.moveLastY = -1.0;
  } else if (g.banding) {
    g.banding = false;
    g.bandCornerX = g.bandCornerY = -1.0;
    // The band is put in order before selecting, so dragging from (3, 3) up to (1, 2) selects the
    // box (1, 2)–(3, 3).
    SelectMultipleObjects(std::min(g.bandOriginX, x), std::min(g.bandOriginY, y), std::max(g.bandOriginX, x),
                          std::max(g.bandOriginY, y));
  } else if (g.resizing) {
    EndResize(x, y);
  }
  // Whatever the gesture was, its last outline goes with the release.
  if (outline_) {
    outline_.reset();
    if (onOutline) onOutline();
  }
}

void DesignerObjects::CanvasClick() {
  if (current_ >= 0) {
    // A click on the bare canvas hides the frame of a single shown object. For a text it also
    // clears currentIsText_.
    if (!currentIsText_) {
      auto it = picturesShown_.find(current_);
      if (IsLivePicture(current_) && it != picturesShown_.end() && it->second.visible && frame_.visible)
        frame_.visible = false;
    } else {
      currentIsText_ = false;
      auto it = texts_.find(current_);
      if (IsLiveText(current_) && it != texts_.end() && it->second.visible && frame_.visible) frame_.visible = false;
    }
  }
  if (!frame_.visible) {
    DisableEditMenus();
  } else if (MultipleSelection()) {
    menus_.edit = false;
    menus_.del = menus_.dup = menus_.dupPage = true;
  }
  if (job_.MouseTrace && traced_ >= 0) {
    if (const std::optional<RECT> r = TraceRect()) canvas_.DrawFocusRect(*r);
    traced_ = -1;
  }
  Changed();
}

QString DesignerObjects::CanvasDragOver(double x, double y) const {
  // A read-out is given only while a drag runs and its source object still exists.
  if (!drag_) return QString();
  const ControlBox* source = Box(drag_->kind, drag_->slot);
  if (!source) return QString();
  const double z = Zoom();
  // Where the corner would land, stored; the size as the canvas shows it.
  return Readout((x - drag_->offsetX) / z, (y - drag_->offsetY) / z, source->width, source->height);
}

void DesignerObjects::CanvasDragDrop(double x, double y) {
  if (!drag_) return;
  // The drag is copied so its kind, slot and offsets can still be used after EndDrag.
  const Drag drag = *drag_;
  EndDrag();
  // If the dragged object has gone in the meantime, the drop changes nothing.
  if (!Box(drag.kind, drag.slot)) return;
  const Batch batch(*this);
  const double left = x - drag.offsetX, top = y - drag.offsetY;
  const double z = Zoom();
  ControlBox& c = drag.kind == ObjectKind::Picture ? static_cast<ControlBox&>(picturesShown_.at(drag.slot))
                                                   : static_cast<ControlBox&>(texts_.at(drag.slot));
  c.visible = false;
  c.left = left;
  c.top = top;
  c.visible = true;
  if (drag.kind == ObjectKind::Picture) {
    // As with a resize, the record takes the position divided by the zoom and the control keeps
    // the zoomed one.
    designer_.CustomPictures[drag.slot].Left = left / z;
    designer_.CustomPictures[drag.slot].Top = top / z;
  } else {
    designer_.CustomTexts[drag.slot].Left = left / z;
    designer_.CustomTexts[drag.slot].Top = top / z;
    // A moved text no longer sits under the trace highlight, and the canvas paints texts itself,
    // so it is repainted.
    if (traced_ == drag.slot) traced_ = -1;
    Repaint();
  }
  // The dropped object becomes the current one and is framed.
  current_ = drag.slot;
  currentIsText_ = drag.kind == ObjectKind::Text;
  SelectInsertedItem(drag.kind, drag.slot);
  Changed();
}

void DesignerObjects::CanvasKeyUp(int keyCode) {
  // Delete acts only while a frame is shown: a multiple selection is deleted whole, and a single
  // text by its slot.
  if (keyCode != kKeyDelete || !frame_.visible) return;
  if (MultipleSelection())
    DeleteCurrentSelection();
  else if (currentIsText_)
    DeleteCurLabel(current_);
  // A framed picture is deleted by its own key.
}

}  // namespace designer
