// The placement rule for the program's windows, and the application-wide filter that applies
// it when a window is shown or resized.
#include "windowplacement.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "forms.h"

namespace forms {

namespace {

// The area that holds a point, else the one that overlaps the frame most.
std::optional<QRect> AreaOf(const QPoint& point, const QRect& frame, const QList<QRect>& screens) {
  for (const QRect& s : screens)
    if (s.contains(point)) return s;
  std::optional<QRect> best;
  qint64 most = 0;
  for (const QRect& s : screens) {
    const QRect common = s.intersected(frame);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > most) {
      most = area;
      best = s;
    }
  }
  return best;
}

// One axis: the start and length of a span moved (and shortened) into [from, from + room).
void Fit(int& start, int& length, int from, int room) {
  length = std::min(length, room);
  start = std::clamp(start, from, from + room - length);
}

}  // namespace

QRect PlaceWindow(const QRect& frame, const std::optional<QRect>& ownerFrame, bool positioned,
                  const QList<QRect>& screens) {
  QRect placed = frame;
  if (!positioned && ownerFrame) placed.moveCenter(ownerFrame->center());
  std::optional<QRect> area;
  if (ownerFrame) area = AreaOf(ownerFrame->center(), *ownerFrame, screens);
  if (!area) area = AreaOf(placed.center(), placed, screens);
  if (!area && !screens.isEmpty()) area = screens.first();
  if (!area || area->isEmpty()) return placed;
  int x = placed.x(), y = placed.y(), w = placed.width(), h = placed.height();
  Fit(x, w, area->x(), area->width());
  Fit(y, h, area->y(), area->height());
  return QRect(x, y, w, h);
}

namespace {

bool Placed(const QWidget* w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool: break;
    default: return false;
  }
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
  return areas;
}

// The owner a window is placed by: its parent's window, else the window a modal would belong
// to; never the window itself.
QWidget* PlacementOwner(QWidget* w) {
  QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : DefaultOwner();
  return owner == w ? nullptr : owner;
}

// The margins of a window's frame: its own once it has been on the screen, else its owner's
// (the window manager decorates windows alike), else none.
QMargins FrameMargins(const QWidget* w, const QWidget* owner) {
  auto of = [](const QWidget* x) {
    const QRect f = x->frameGeometry(), g = x->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
  };
  const QMargins own = of(w);
  if (!own.isNull() || !owner || !owner->isVisible()) return own;
  return of(owner);
}

// Places a window by the rule; `showing`: it is being shown (else it grew on the screen, where
// it stays on the screen it is on, whichever holds its owner); `unplaced`: it has no position
// of its own.
void Place(QWidget* w, bool showing, bool unplaced) {
  QWidget* owner = PlacementOwner(w);
  const QMargins margins = FrameMargins(w, owner);
  const QRect frame = w->geometry().marginsAdded(margins);
  std::optional<QRect> ownerFrame;
  if (showing && owner && (owner->isVisible() || owner->testAttribute(Qt::WA_Moved)))
    ownerFrame = owner->frameGeometry();
  // A window without a position of its own would be left to the window manager, which may
  // put it anywhere (openbox: where it overlaps nothing); with an owner it gets its place.
  const bool positioned = !unplaced;
  const QRect placed = PlaceWindow(frame, ownerFrame, positioned, AvailableAreas());
  if (placed == frame && (positioned || !ownerFrame)) return;
  const QRect inner = placed.marginsRemoved(margins);
  if (inner.size() != w->size()) w->resize(inner.size().expandedTo(w->minimumSize()));
  w->move(placed.topLeft());
}

class ScreenKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move && type != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !Placed(w)) return false;
    if (type == QEvent::Hide) {
      unframed_.removeAll(w);
      return false;
    }
    if (type == QEvent::Move) {
      Framed(w);
      return false;
    }
    if (placing_ || (type == QEvent::Resize && !w->isVisible())) return false;
    // A window being shown, also when it takes its size while it is shown (a message box
    // does, after this filter saw its show), before the window manager maps it; a window that
    // grows on the screen (Find showing its results).
    if (type == QEvent::Show) {
      showing_ = w;
      unplaced_ = !w->testAttribute(Qt::WA_Moved);
      QTimer::singleShot(0, this, [this] { showing_ = nullptr; });
      // A window shown before any of the program's windows was framed (the main window at the
      // start) is placed without its title bar and borders, which the window manager adds as
      // it maps it: it is placed again once they are known.
      if (FrameMargins(w, PlacementOwner(w)).isNull() && !unframed_.contains(w)) unframed_ << w;
    } else if (Framed(w)) {
      return false;
    }
    placing_ = true;
    Place(w, w == showing_, w == showing_ && unplaced_);
    placing_ = false;
    return false;
  }

 private:
  // A window placed without its frame is placed again, where it is, once the window manager
  // has framed it (it moves the window into its frame, or resizes it); true when it was.
  bool Framed(QWidget* w) {
    if (placing_ || !unframed_.contains(w) || FrameMargins(w, nullptr).isNull()) return false;
    unframed_.removeAll(w);
    placing_ = true;
    Place(w, false, false);
    placing_ = false;
    return true;
  }

  bool placing_ = false;
  QPointer<QWidget> showing_;          // the window whose show is being handled
  bool unplaced_ = false;              // it had no position of its own
  QList<QPointer<QWidget>> unframed_;  // shown, and not yet framed by the window manager
};

}  // namespace

void KeepWindowsOnScreen() {
  static QPointer<ScreenKeeper> keeper;
  if (keeper || !qApp) return;
  keeper = new ScreenKeeper(qApp);
  qApp->installEventFilter(keeper);
}

}  // namespace forms
