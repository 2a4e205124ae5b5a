// The preview window's designer side: its objects' widgets, the Insert, Edit and Delete
// commands, the text editor and the picture file dialog, the first text of a custom listing.
#include <QAction>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>

#include "appstate.h"
#include "designeritems.h"
#include "forms.h"
#include "frmnote.h"
#include "frmprint.h"
#include "previewsurface.h"
#include "vbrt.h"

namespace designer {

namespace {
// The filter gives a description and its patterns, separated by a bar, in the form the common
// dialog reads.
const char kPictureFilter[] = "Pictures (*.bmp;*.jpg;*.gif;*.ico)|*.bmp;*.jpg;*.gif;*.ico";

// Asks for a picture file and loads it; nothing on Cancel or for a file that is no picture.
std::optional<DesignerObjects::ChosenPicture> AskPicture(QWidget* owner) {
  forms::CommonDialog dialog;
  dialog.DialogTitle = QStringLiteral("Select Picture");
  dialog.Filter = QString::fromLatin1(kPictureFilter);
  dialog.FileName = QStringLiteral("*.bmp;*.dib;*.jpg;*.gif");
  dialog.Flags = forms::cdlOFNFileMustExist | forms::cdlOFNHideReadOnly;
  // With CancelError set, Cancel makes ShowOpen throw a runtime error, and the catch turns that
  // into an empty result.
  dialog.CancelError = true;
  dialog.Owner = owner;
  try {
    dialog.ShowOpen();
  } catch (const vbrt::RuntimeError&) {
    return std::nullopt;
  }
  QFile file(dialog.FileName);
  // A file that cannot be opened for reading is treated like Cancel.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DesignerObjects::ChosenPicture chosen;
  chosen.bytes = file.readAll();
  // QImage::fromData detects the format from the bytes, so the file's extension does not matter. A
  // null image means the content could not be read as a picture. The raw bytes are kept with the
  // image so both can be passed to the insertion.
  chosen.image = QImage::fromData(chosen.bytes);
  chosen.path = dialog.FileName;
  if (chosen.image.isNull()) return std::nullopt;
  return chosen;
}
}  // namespace

// Builds items_ over the objects, the session's pictures and the canvas widget at the canvas's
// horizontal DPI. It then wires callbacks in both directions: the items report positions, menus
// and repaints to this window, and the objects ask it for syncing, repainting, the view, the
// editor and a picture. DisconnectDesigner clears only the callbacks set on the objects.
void frmPrint::ConnectDesigner() {
  DesignerObjects& objects = Objects();
  items_ = new DesignerItems(objects, session_.Pictures(), CanvasWidget(), session_.Canvas().DpiX());
  items_->showPosition = [this](const QString& text) { posPanel_->setText(text); };
  // The items open the Edit menu with exec at a point they choose, which blocks until the menu
  // closes. The objects use popup at the cursor instead, which returns at once.
  items_->popupEdit = [this](QPoint at) { menus_.value(QStringLiteral("mnuEdit"))->exec(at); };
  items_->canvasChanged = [this] { CanvasWidget()->update(); };
  objects.onChanged = [this] { SyncDesigner(); };
  objects.onRepaint = [this] {
    // A repaint request before load or after unload does nothing.
    if (loaded_ && !unloaded_) session_.DoPrintPreview();
  };
  objects.view = [this] { return DesignerView(); };
  objects.showEditor = [this] { ShowNoteEditor(); };
  objects.choosePicture = [this] { return ChoosePicture(); };
  connect(actions_.value(QStringLiteral("mnuInsText")), &QAction::triggered, this, [this] { InsertTextCommand(); });
  connect(actions_.value(QStringLiteral("mnuInsPic")), &QAction::triggered, this, [this] { InsertPictureCommand(); });
  connect(actions_.value(QStringLiteral("mnuEditEdit")), &QAction::triggered, this,
          [this] { Objects().EditCurrent(); });
  connect(actions_.value(QStringLiteral("mnuEditDelete")), &QAction::triggered, this,
          [this] { Objects().DeleteCurrent(); });
  connect(actions_.value(QStringLiteral("mnuEditDup")), &QAction::triggered, this, [this] {
    Objects().DuplicateSelection();
    // The duplicate is the framed object afterwards and takes the keyboard, as after an insert.
    items_->FocusFramed();
  });
  connect(actions_.value(QStringLiteral("mnuEditDupPage")), &QAction::triggered, this,
          [this] { Objects().DuplicateSelectionOnFullPage(); });
  objects.popupEdit = [this] { menus_.value(QStringLiteral("mnuEdit"))->popup(QCursor::pos()); };
  objects.onOutline = [this] { items_->UpdateOverlay(); };
}

// Clears every callback that ConnectDesigner set on the objects, so the objects stop calling into
// this window.
void frmPrint::DisconnectDesigner() {
  DesignerObjects& objects = Objects();
  objects.onChanged = nullptr;
  objects.onRepaint = nullptr;
  objects.view = nullptr;
  objects.showEditor = nullptr;
  objects.choosePicture = nullptr;
  objects.popupEdit = nullptr;
  objects.onOutline = nullptr;
}

void frmPrint::SyncDesigner() {
  // Called through objects.onChanged, which can run before ConnectDesigner has created items_.
  if (!items_) return;
  items_->Sync();
  // The item widgets are synced first. Then each Edit command and Save is enabled from the
  // objects' menu state, and the canvas is repainted.
  const DesignerMenus& m = Objects().Menus();
  actions_.value(QStringLiteral("mnuEditEdit"))->setEnabled(m.edit);
  actions_.value(QStringLiteral("mnuEditDelete"))->setEnabled(m.del);
  actions_.value(QStringLiteral("mnuEditDup"))->setEnabled(m.dup);
  actions_.value(QStringLiteral("mnuEditDupPage"))->setEnabled(m.dupPage);
  actions_.value(QStringLiteral("mnuFileSave"))->setEnabled(m.save);
  CanvasWidget()->update();
}

CanvasView frmPrint::DesignerView() {
  const double dpi = session_.Canvas().DpiX();
  // Every pixel measure is divided by the horizontal DPI, so the view is in inches, and the same
  // DPI is used for heights. For example, a 16 px scroll bar at 96 dpi gives t = 0.1667 in. That
  // thickness counts only for a bar that the layout shows.
  const double t = style()->pixelMetric(QStyle::PM_ScrollBarExtent) / dpi;
  CanvasView v;
  v.clientWidth = client_->width() / dpi;
  v.clientHeight = client_->height() / dpi;
  v.canvasLeft = CanvasWidget()->x() / dpi;
  v.canvasTop = CanvasWidget()->y() / dpi;
  v.vScrollWidth = layout_.vShown ? t : 0;
  v.hScrollHeight = layout_.hShown ? t : 0;
  return v;
}

void frmPrint::ShowNoteEditor() {
  // The editor takes font slot 7 of the job's font table, which Load fills with Arial 8 when the
  // slot is empty. The editor lives on the stack while ShowModal blocks.
  frmNote editor(session_.Job().FontTable[7], session_.DesignerState(), this);
  forms::ShowModal(&editor, this);
}

std::optional<DesignerObjects::ChosenPicture> frmPrint::ChoosePicture() { return AskPicture(this); }

// An object inserted is framed and takes the keyboard, so that Delete reaches it.
void frmPrint::InsertTextCommand() {
  // InsertText returns false when nothing was inserted, and then focus is left where it was.
  if (Objects().InsertText()) items_->FocusFramed();
}

void frmPrint::InsertPictureCommand() {
  std::optional<DesignerObjects::ChosenPicture> chosen = AskPicture(this);
  if (!chosen) return;
  // The image and bytes are moved because chosen is not used afterwards; the path is copied.
  Objects().InsertLogoPicture(std::move(chosen->image), std::move(chosen->bytes), chosen->path);
  items_->FocusFramed();
}

bool frmPrint::InsertFirstText() {
  app::PrintJob& job = session_.Job();
  // On label medium 2, the cell height is the printable height divided by the row count, plus
  // PrintTop, minus the cell's top. For example, top 0.5, bottom 10.5, 4 rows and cell top 0.5
  // give 10 / 4 + 0.5 − 0.5 = 2.5. std::max keeps a zero row count from dividing by zero.
  if (job.LabelMedium == 2)
    job.LabelCellHeight =
        (job.PrintBottom - job.PrintTop) / std::max<SHORT>(1, job.LabelRowCount) + job.PrintTop - job.LabelCellTop;
  // The label cell lies on the canvas at the current zoom; the insertion stores it divided once.
  double x = job.LabelCellLeft, y = job.LabelCellTop, w = job.LabelCellWidth, h = job.LabelCellHeight;
  // If the insertion fails, nothing gets focus and the caller sees false.
  if (!Objects().InsertText(x, y, w, h)) return false;
  items_->FocusFramed();
  return true;
}

void frmPrint::changeEvent(QEvent* event) {
  // The base class handles the event first; dropping the drag only adds to that.
  QMainWindow::changeEvent(event);
  // A window that lost the mouse and the keyboard in the middle of a drag drops nothing.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) Objects().EndDrag();
}

void frmPrint::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstTextPending_ && loaded_ && !unloaded_) {
    // The flag is cleared before inserting, so showing the window again never inserts a second
    // text, even when the first insertion failed.
    firstTextPending_ = false;
    InsertFirstText();
  }
}

}  // namespace designer
