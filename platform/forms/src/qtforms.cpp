// The forms services over Qt Widgets.
#include "qtforms.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "printersurface.h"
#include "surface.h"
#include "rules.h"

namespace forms {

namespace {

// A modal shown without an owner belongs to the window the program's modals belong to.
QWidget* OwnerOr(QWidget* owner) { return owner ? owner : DefaultOwner(); }

// Reads a 0x00BBGGRR value: 0x0000FF becomes red (255, 0, 0). The top byte is ignored.
QColor FromColorRef(LONG c) {
  const auto v = static_cast<DWORD>(c);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// The inverse of FromColorRef; the colour's alpha is dropped.
LONG ToColorRef(const QColor& c) {
  return static_cast<LONG>(static_cast<DWORD>(c.red()) | (static_cast<DWORD>(c.green()) << 8) |
                           (static_cast<DWORD>(c.blue()) << 16));
}

// Ends a modal loop when its window is hidden or closed.
class HideWatcher : public QObject {
 public:
  // The watcher is the form's child, so it goes away with the form. It filters the form's own
  // events.
  HideWatcher(QWidget* form, QEventLoop* loop) : QObject(form), loop_(loop) { form->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so the form still handles its own hide.
    if (event->type() == QEvent::Hide && watched == parent()) loop_->quit();
    return false;
  }

 private:
  QEventLoop* loop_;
};

}  // namespace

// Turns "Text|pattern|..." pairs into Qt filters. For example, "Text files (*.txt)|*.txt|All|*.*"
// gives "Text files (*.txt)" and "All (*)". A trailing text without a pattern is dropped, and a
// pair with no pattern offers "*".
QStringList QtNameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    QStringList patterns;
    for (QString p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");  // every file, with or without an extension
      if (!p.isEmpty()) patterns << p;
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    // A text that already shows its patterns in parentheses keeps them, in Qt's form.
    const qsizetype open = text.lastIndexOf(u'(');
    // The parentheses are cut only after some text, so a text that is wholly "(...)" is kept as it
    // stands.
    if (text.endsWith(u')') && open > 0) text = text.left(open).trimmed();
    out << QStringLiteral("%1 (%2)").arg(text, patterns.join(u' '));
  }
  return out;
}

// vbDefault, vbArrow and any unknown value give the arrow; vbSizePointer and vbSizeAll share one
// shape.
Qt::CursorShape CursorShapeForPointer(int pointer) {
  switch (pointer) {
    case vbCrosshair: return Qt::CrossCursor;
    case vbIbeam: return Qt::IBeamCursor;
    case vbSizePointer:
    case vbSizeAll: return Qt::SizeAllCursor;
    case vbSizeNESW: return Qt::SizeBDiagCursor;
    case vbSizeNS: return Qt::SizeVerCursor;
    case vbSizeNWSE: return Qt::SizeFDiagCursor;
    case vbSizeWE: return Qt::SizeHorCursor;
    case vbUpArrow: return Qt::UpArrowCursor;
    case vbHourglass: return Qt::WaitCursor;
    case vbNoDrop: return Qt::ForbiddenCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
  }
}

int QtForms::MessageBox(const MessageRequest& request) {
  QMessageBox box(OwnerOr(request.owner));
  box.setWindowTitle(request.title);
  box.setTextFormat(Qt::PlainText);  // a name holding "<" or "&" shows as it stands
  box.setText(detail::DisplayText(request.prompt));
  // The icon comes from the same 0x70 bits that MsgBox checked.
  switch (request.buttons & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  std::vector<std::pair<QPushButton*, int>> buttons;
  auto add = [&](QMessageBox::StandardButton b, int answer) { buttons.emplace_back(box.addButton(b), answer); };
  // Any set other than OK/Cancel, Yes/No/Cancel and Yes/No shows OK alone. The order of adding is
  // the order the default-button index counts in.
  switch (detail::ButtonSet(request.buttons)) {
    case vbOKCancel:
      add(QMessageBox::Ok, vbOK);
      add(QMessageBox::Cancel, vbCancel);
      break;
    case vbYesNoCancel:
      add(QMessageBox::Yes, vbYes);
      add(QMessageBox::No, vbNo);
      add(QMessageBox::Cancel, vbCancel);
      break;
    case vbYesNo:
      add(QMessageBox::Yes, vbYes);
      add(QMessageBox::No, vbNo);
      break;
    default: add(QMessageBox::Ok, vbOK); break;
  }
  // Bits 8 and 9 choose the default button: vbDefaultButton2 (256) gives index 1. An index past
  // the buttons shown, such as vbDefaultButton3 with Yes/No, falls back to the first button.
  const size_t defaultIndex = static_cast<size_t>((request.buttons >> 8) & 3);
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].first);
  const int escape = detail::EscapeAnswer(request.buttons);
  // The Escape button is set only when a button carries the escape answer.
  for (const auto& [button, answer] : buttons) {
    if (answer == escape) box.setEscapeButton(button);
  }
  // Above its owner and in front, also when another program's window is active.
  QTimer::singleShot(0, &box, [&box] {
    box.raise();
    box.activateWindow();
  });
  box.exec();
  // A box closed without any of these buttons answers as Escape would.
  for (const auto& [button, answer] : buttons) {
    if (box.clickedButton() == button) return answer;
  }
  return escape;
}

std::optional<QString> QtForms::InputBox(const InputRequest& request) {
  QInputDialog dialog(OwnerOr(request.owner));
  dialog.setWindowTitle(request.title);
  dialog.setLabelText(detail::DisplayText(request.prompt));
  dialog.setTextValue(request.defaultText);
  // Any result but Accepted is Cancel; an accepted empty text still comes back as a value.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

bool QtForms::FileDialog(CommonDialog& d, FileDialogKind kind) {
  // A folder that is not there opens the nearest one above it that is, with an empty name box
  // (left to itself, the dialog would type the missing folder's name into the box).
  QString initDir = d.InitDir;
  // Climbs one folder at a time: "/data/missing/sub" tries "/data/missing", then "/data". The loop
  // ends with an empty folder once the path stops changing.
  while (!initDir.isEmpty() && !QFileInfo(initDir).isDir()) {
    const QString up = QFileInfo(initDir).path();
    initDir = up == initDir ? QString() : up;
  }
  QFileDialog dialog(OwnerOr(d.Owner), d.DialogTitle, initDir);
  const bool save = kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // An open dialog takes a typed name of a file that does not exist yet unless told otherwise.
  dialog.setFileMode(!save && (d.Flags & cdlOFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (save && !(d.Flags & cdlOFNOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QString defaultExt = d.DefaultExt;
  if (defaultExt.startsWith(u'.')) defaultExt.remove(0, 1);
  if (!defaultExt.isEmpty()) dialog.setDefaultSuffix(defaultExt);

  // A FileName holding a wildcard is a pattern, not a name to offer. With no Filter it becomes the
  // only filter: "*.DKC" gives "*.DKC (*.DKC)".
  const bool pattern = d.FileName.contains(u'*') || d.FileName.contains(u'?');
  QStringList filters = QtNameFilters(d.Filter);
  if (filters.isEmpty() && pattern) filters = QtNameFilters(d.FileName + u'|' + d.FileName);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // A FilterIndex outside 1 to the number of filters offers the first filter.
    const int index = d.FilterIndex >= 1 && d.FilterIndex <= filters.size() ? d.FilterIndex - 1 : 0;
    dialog.selectNameFilter(filters[index]);
  }
  if (!d.FileName.isEmpty() && !pattern) dialog.selectFile(d.FileName);

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().first();
  if (path.isEmpty()) return false;
  d.FileName = path;
  d.FileTitle = QFileInfo(path).fileName();
  // The filter chosen is looked up in the list built above to give back a 1-based index. When it
  // is not found, FilterIndex keeps the value the caller set.
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) d.FilterIndex = static_cast<int>(chosen) + 1;
  return true;
}

bool QtForms::FontDialog(CommonDialog& d) {
  QDialog dialog(OwnerOr(d.Owner));
  dialog.setWindowTitle(QStringLiteral("Font"));
  auto* layout = new QVBoxLayout(&dialog);

  // The font chooser, embedded without its own buttons.
  auto* chooser = new QFontDialog(&dialog);
  // Makes the chooser a child widget inside the dialog instead of a window of its own.
  chooser->setWindowFlags(Qt::Widget);
  chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  // The chooser lists installed families: a name the program uses ("Arial") is shown as the
  // family it resolves to, and comes back under its own name when the family is kept.
  const QString resolved = d.FontName.isEmpty() ? QApplication::font().family() : surface::ResolvedFamily(d.FontName);
  QFont initial(resolved);
  // A size of zero or less keeps the family's default size.
  if (d.FontSize > 0) initial.setPointSizeF(d.FontSize);
  initial.setBold(d.FontBold);
  initial.setItalic(d.FontItalic);
  initial.setUnderline(d.FontUnderline);
  initial.setStrikeOut(d.FontStrikethru);
  chooser->setCurrentFont(initial);
  layout->addWidget(chooser);

  // With effects, the colour choice of the font dialog: the sixteen basic colours.
  QComboBox* colours = nullptr;
  if (d.Flags & cdlCFEffects) {
    static const std::pair<const char*, DWORD> kColours[] = {
        {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    };
    colours = new QComboBox(&dialog);
    colours->setObjectName(QStringLiteral("cmbColor"));
    // Only the low 24 bits are compared, so a value with its top byte set still matches its basic
    // colour.
    const DWORD current = static_cast<DWORD>(d.Color) & 0xFFFFFF;
    int selected = -1;
    for (const auto& [name, value] : kColours) {
      QPixmap swatch(16, 16);
      swatch.fill(FromColorRef(static_cast<LONG>(value)));
      colours->addItem(QIcon(swatch), QString::fromLatin1(name), QVariant::fromValue(static_cast<qlonglong>(value)));
      if (value == current) selected = colours->count() - 1;
    }
    // The custom entry keeps the masked value, so an OK without a change gives back the colour
    // without its top byte.
    if (selected < 0) {  // a colour of its own stays offered
      QPixmap swatch(16, 16);
      swatch.fill(FromColorRef(d.Color));
      colours->addItem(QIcon(swatch), QStringLiteral("Custom"), QVariant::fromValue(static_cast<qlonglong>(current)));
      selected = colours->count() - 1;
    }
    colours->setCurrentIndex(selected);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Color:"), colours);
    layout->addLayout(form);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel returns before any property is touched.
  if (dialog.exec() != QDialog::Accepted) return false;

  const QFont chosen = chooser->currentFont();
  // The program's name survives when the resolved family is kept. For example, "Arial" shown as
  // its resolved family stays "Arial"; any other family replaces it. An empty FontName always
  // takes the chosen family.
  if (d.FontName.isEmpty() || chosen.family() != resolved) d.FontName = chosen.family();
  // A font sized in pixels reports a point size of -1, which leaves FontSize as it was.
  if (chosen.pointSizeF() > 0) d.FontSize = chosen.pointSizeF();
  d.FontBold = chosen.bold();
  d.FontItalic = chosen.italic();
  d.FontUnderline = chosen.underline();
  d.FontStrikethru = chosen.strikeOut();
  // The colour is changed only when the colour choice was shown.
  if (colours) d.Color = static_cast<LONG>(colours->currentData().toLongLong());
  return true;
}

bool QtForms::ColorDialog(CommonDialog& d) {
  // getColor answers an invalid colour on Cancel.
  const QColor chosen = QColorDialog::getColor(FromColorRef(d.Color), OwnerOr(d.Owner));
  if (!chosen.isValid()) return false;
  d.Color = ToColorRef(chosen);
  return true;
}

std::optional<QString> QtForms::BrowseForFolder(const FolderRequest& request) {
  const QString chosen = QFileDialog::getExistingDirectory(OwnerOr(request.owner), request.title, request.startPath);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

namespace {
// Unfolds the printer dialog's options: its button that shows them reads "Options >>" (in the
// toolkit's translation, which keeps the arrows) while they are folded.
void ShowPrintOptions(QPrintDialog& dialog) {
  // The first button whose text ends in ">>" is clicked; when there is none, the options stay as
  // the dialog shows them.
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text().endsWith(QLatin1String(">>"))) {
      button->click();
      return;
    }
  }
}
}  // namespace

bool QtForms::PrinterDialog(PrinterDialogRequest& r) {
  // With no printer named, the default printer decides, compared exactly. A printer that is named
  // is compared without regard to case.
  const bool pdf = r.DeviceName.isEmpty() ? surface::DefaultPrinterName() == surface::kPdfPrinterName
                                          : r.DeviceName.compare(surface::kPdfPrinterName, Qt::CaseInsensitive) == 0;
  QPrinter printer;
  if (pdf) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(r.Port.isEmpty() ? surface::DefaultPdfFileName() : r.Port);
  } else if (!r.DeviceName.isEmpty()) {
    printer.setPrinterName(r.DeviceName);
  }
  // Any Orientation but 2 is portrait. A Duplex value other than 2 or 3, or a Copies value of zero
  // or less, leaves the printer's own setting.
  printer.setPageOrientation(r.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (r.Duplex == 2) printer.setDuplex(QPrinter::DuplexLongSide);
  if (r.Duplex == 3) printer.setDuplex(QPrinter::DuplexShortSide);
  if (r.Copies > 0) printer.setCopyCount(r.Copies);

  QPrintDialog dialog(&printer, OwnerOr(r.owner));
  const bool setup = r.Flags & PD_PRINTSETUP;
  // A range is offered only for a print over more than one page: MinPage 1 and MaxPage 1 offer
  // none.
  const bool ranges = !setup && !(r.Flags & PD_NOPAGENUMS) && r.MinPage < r.MaxPage;
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile;
  if (ranges) options |= QAbstractPrintDialog::PrintPageRange;
  if (!(r.Flags & PD_NOSELECTION) && !setup) options |= QAbstractPrintDialog::PrintSelection;
  if (!setup) options |= QAbstractPrintDialog::PrintCollateCopies;
  dialog.setOptions(options);
  if (ranges) {
    dialog.setMinMax(r.MinPage, r.MaxPage);
    // The range is clamped into MinPage..MaxPage, with ToPage not below FromPage. For example,
    // From 3, To 20, Min 1, Max 10 gives 3..10, and From 5, To 2 gives 5..5.
    printer.setFromTo(std::max(r.FromPage, r.MinPage), std::min(std::max(r.ToPage, r.FromPage), r.MaxPage));
    if (r.Flags & PD_PAGENUMS) dialog.setPrintRange(QAbstractPrintDialog::PageRange);
  }
  // The pages to print, and the copies, sit on the dialog's options, which it keeps folded
  // behind its "Options >>" button: a print opens with them shown, so that the user sees which
  // pages will print (the page shown, unless told otherwise) before pressing Print.
  if (!setup) ShowPrintOptions(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;

  // For the PDF printer, Port carries the file written; for any other printer, Port repeats the
  // printer's name.
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    r.DeviceName = surface::kPdfPrinterName;
    r.Port = printer.outputFileName();
  } else {
    r.DeviceName = printer.printerName();
    r.Port = printer.printerName();
  }
  r.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: r.Duplex = 2; break;
    case QPrinter::DuplexShortSide: r.Duplex = 3; break;
    default: r.Duplex = 1; break;
  }
  r.Copies = static_cast<SHORT>(printer.copyCount());
  // Of the two output flags, only PD_PAGENUMS is set again from the user's choice.
  r.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
  if (ranges && dialog.printRange() == QAbstractPrintDialog::PageRange) {
    r.Flags |= PD_PAGENUMS;
    r.FromPage = static_cast<WORD>(printer.fromPage());
    r.ToPage = static_cast<WORD>(printer.toPage());
  }
  return true;
}

// A QDialog runs its own exec. Any other window gets an event loop here that ends when the window
// is hidden or destroyed.
int QtForms::ShowModal(QWidget* form, QWidget* owner) {
  (void)owner;
  if (auto* dialog = qobject_cast<QDialog*>(form)) return dialog->exec();
  // The guard notices a window destroyed while the loop runs. The watcher dies with it then, so
  // the watcher is deleted here only when the window survives.
  QPointer<QWidget> guard(form);
  QEventLoop loop;
  auto* watcher = new HideWatcher(form, &loop);
  QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
  const Qt::WindowModality before = form->windowModality();
  // Hiding first lets the new modality take effect when the window is shown again.
  if (form->isVisible()) form->hide();  // a window already shown becomes modal when shown again
  form->setWindowModality(Qt::ApplicationModal);
  form->show();
  // The loop runs only when showing left the window open and visible.
  if (guard && guard->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (guard) {
    guard->setWindowModality(before);
    delete watcher;
  }
  return 0;
}

// The override cursor is pushed once when leaving vbDefault, changed in place between other
// pointers, and popped once on return. So vbHourglass, then vbIbeam, then vbDefault leaves nothing
// pushed.
void QtForms::SetScreenMousePointer(int pointer) {
  if (pointer == vbDefault) {
    if (pointer_ != vbDefault) QApplication::restoreOverrideCursor();
  } else if (pointer_ == vbDefault) {
    QApplication::setOverrideCursor(QCursor(CursorShapeForPointer(pointer)));
  } else {
    QApplication::changeOverrideCursor(QCursor(CursorShapeForPointer(pointer)));
  }
  pointer_ = pointer;
}

// Processes the pending events once and returns; it does not wait for new ones.
void QtForms::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace forms
