// The page setup dialog's widgets: each control shows a field of the state's controls and hands
// its clicks and edits to the state's handlers.
#include "frmpagesetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "datebox.h"

namespace printsetup {

namespace {

// Scale for the sheet pictures, in pixels per inch of paper. A portrait 8.5 by 11 inch sheet comes
// out 153 by 198 pixels before the one-pixel frame allowance.
constexpr double kPixelsPerInch = 18.0;  // the sheets' pictures
// Converts the state's disk list height from twips to pixels. For example, 2700 twips gives a
// minimum of 180 pixels.
constexpr int kTwipsPerPixel = 15;

// Unpacks a colour stored blue-green-red: red is the low byte, green the next byte, blue the
// third. For example, 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QColor ColorOf(LONG bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// "&&" in a caption shows one "&"; a single "&" marks the access key.
QString TabText(const QString& caption) { return caption; }

}  // namespace

// A label sheet's picture with one option button over each cell, red for the chosen cell.
class frmPageSetup::SheetPicture : public QWidget {
 public:
  // The cells are fetched once, here, so each picture keeps a fixed set of buttons. Sync later
  // only recolours them, checks one and shows or hides them. Each button's click goes through
  // Handle into the state's CellClick with this picture's grid and the button's position in the
  // cell list.
  SheetPicture(frmPageSetup& form, Grid grid, const QString& name, QWidget* parent)
      : QWidget(parent), form_(form), grid_(grid) {
    // Any name other than the first three maps to picZipLbl.
    setObjectName(name == QLatin1String("Option1")      ? QStringLiteral("picFlpy")
                  : name == QLatin1String("optZip")     ? QStringLiteral("picZip")
                  : name == QLatin1String("optZipCase") ? QStringLiteral("picZipCase")
                                                        : QStringLiteral("picZipLbl"));
    // Only the ZipCase sheet is drawn landscape, 11 inches wide by 8.5 high; every other sheet is
    // portrait.
    const bool landscape = grid == kZipCaseGrid;
    const double w = landscape ? 11 : 8.5, h = landscape ? 8.5 : 11;
    // The extra pixel makes room for the frame paintEvent draws on the last column and row.
    // Portrait gives 154 by 199 pixels.
    setFixedSize(int(w * kPixelsPerInch) + 1, int(h * kPixelsPerInch) + 1);
    // Cell geometry is in inches, scaled by kPixelsPerInch and truncated. For example, a cell
    // whose left edge is 0.5 inch starts at pixel 9.
    const std::vector<GridCell> cells = form.state_.Cells(grid);
    for (size_t i = 0; i < cells.size(); ++i) {
      auto* button = new QRadioButton(this);
      button->setObjectName(name + QLatin1Char('_') + QString::number(i));
      button->setAutoFillBackground(true);
      const GridCell& c = cells[i];
      button->setGeometry(int(c.left * kPixelsPerInch), int(c.top * kPixelsPerInch), int(c.width * kPixelsPerInch),
                          int(c.height * kPixelsPerInch));
      const int index = static_cast<int>(i);
      // The index is captured by value for each button; the grid is read from the member when the
      // click arrives.
      connect(button, &QRadioButton::clicked, this,
              [this, index] { form_.Handle([&] { form_.state_.CellClick(grid_, index); }); });
      buttons_.push_back(button);
    }
  }

  // Buttons beyond the end of the colour list for this grid are painted white. Only the button
  // whose position equals cellSelected for the grid is set checked.
  void Sync(const PageSetupControls& c) {
    const std::vector<LONG>& colors = c.cellColors[grid_];
    for (size_t i = 0; i < buttons_.size(); ++i) {
      QRadioButton* b = buttons_[i];
      const QColor color = i < colors.size() ? ColorOf(colors[i]) : QColor(Qt::white);
      b->setStyleSheet(QStringLiteral("QRadioButton { background-color: %1; }").arg(color.name()));
      // Keeps the button's signals quiet while setChecked runs, so the check made here is not
      // reported back to the state.
      const QSignalBlocker block(b);
      b->setChecked(int(i) == c.cellSelected[grid_]);
      // A greyed ZipSlip sheet hides all its buttons and is painted in the button colour instead
      // of white.
      b->setVisible(!(grid_ == kZipSlipGrid && c.zipGreyed));
    }
    greyed_ = grid_ == kZipSlipGrid && c.zipGreyed;
    update();
  }

 protected:
  // Fills the whole widget, white or greyed, then draws a one-pixel black frame inside its edges.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), greyed_ ? palette().color(QPalette::Button) : QColor(Qt::white));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  frmPageSetup& form_;
  Grid grid_;
  std::vector<QRadioButton*> buttons_;
  bool greyed_ = false;
};

// Every user action passes through here. Anything fired while Sync is writing to the widgets is
// dropped. Otherwise the state handler runs and the whole dialog is then redrawn from the state's
// controls, so widgets never keep a value the state did not accept.
template <typename F>
void frmPageSetup::Handle(F handler) {
  if (syncing_) return;
  handler();
  Sync();
}

// Builds the tab bar, the three pages stacked in one column, and OK and Cancel. Which page shows,
// and every widget's value, is set only by Sync from the state's controls.
frmPageSetup::frmPageSetup(PageSetupState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("frmPageSetup"));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("ctlTab"));
  layout->addWidget(tabs_);
  general_ = BuildGeneral();
  custom_ = BuildCustom();
  batch_ = BuildBatch();
  layout->addWidget(general_);
  layout->addWidget(custom_);
  layout->addWidget(batch_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("OKButton"));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  layout->addStretch();

  // A tab chosen, not a click on the tab already shown.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // SyncTabs adding, removing or selecting tabs also emits currentChanged; syncing_ drops those.
    // An index of -1 comes when the bar empties.
    if (syncing_ || index < 0) return;
    // The key was stored as tab data by SyncTabs, so tabs are told apart by key, not by caption.
    const QString key = tabs_->tabData(index).toString();
    Handle([&] { state_.TabClick(key); });
  });
  connect(okButton_, &QPushButton::clicked, this, [this] { Handle([&] { state_.Ok(); }); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { Handle([&] { state_.Cancel(); }); });
  // Hide and Unload both call onHidden. This ends the modal show whether the user chose OK or
  // Cancel; a call while the window is not visible does nothing.
  state_.onHidden = [this] {
    if (isVisible()) done(QDialog::Accepted);
  };
  Sync();
}

// The names array must follow the Box order, which the state also uses through SettingOf: X
// offset, Y offset, left, top, right, bottom. Each box is watched for focus loss by eventFilter.
QWidget* frmPageSetup::BuildGeneral() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("picGeneral"));
  auto* grid = new QGridLayout(page);
  auto* frame1 = new QGroupBox(QStringLiteral("Page Margins"), page);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* f1 = new QGridLayout(frame1);
  const char* names[kBoxCount] = {"edXoff", "edYoff", "edLeftMarg", "edTopMarg", "edRightMarg", "edBottMarg"};
  for (int b = 0; b < kBoxCount; ++b) {
    boxes_[b] = new QLineEdit(page);
    boxes_[b]->setObjectName(QString::fromLatin1(names[b]));
    boxes_[b]->setFixedWidth(70);
    boxes_[b]->installEventFilter(this);
    const Box box = static_cast<Box>(b);
    // textEdited comes only from the user's typing, not from setText in Sync. The text is stored
    // without Handle, so no Sync runs mid-typing and the caret is left alone.
    connect(boxes_[b], &QLineEdit::textEdited, this, [this, box](const QString& text) {
      if (!syncing_) state_.SetBoxText(box, text);
    });
  }
  f1->addWidget(new QLabel(QStringLiteral("Top Margin:")), 0, 0);
  f1->addWidget(boxes_[kTopMarg], 0, 1);
  f1->addWidget(new QLabel(QStringLiteral("Left Margin:")), 0, 2);
  f1->addWidget(boxes_[kLeftMarg], 0, 3);
  f1->addWidget(new QLabel(QStringLiteral("Bottom Margin:")), 1, 0);
  f1->addWidget(boxes_[kBottMarg], 1, 1);
  f1->addWidget(new QLabel(QStringLiteral("Right Margin:")), 1, 2);
  f1->addWidget(boxes_[kRightMarg], 1, 3);
  // Made without a caption; Sync sets it from marginsCaption, which Load changes for label jobs.
  chkMargins_ = new QCheckBox(frame1);
  chkMargins_->setObjectName(QStringLiteral("chkMargins"));
  chkWBreak_ = new QCheckBox(QStringLiteral("Print one item per line"), frame1);
  chkWBreak_->setObjectName(QStringLiteral("chkWBreak"));
  chkMouseTrace_ = new QCheckBox(QStringLiteral("Mouse trace"), frame1);
  chkMouseTrace_->setObjectName(QStringLiteral("chkMouseTrace"));
  f1->addWidget(chkMargins_, 2, 0, 1, 4);
  f1->addWidget(chkWBreak_, 3, 0, 1, 4);
  f1->addWidget(chkMouseTrace_, 4, 0, 1, 4);
  // The margins frame spans both rows on the left, beside Orientation above and Advanced below.
  grid->addWidget(frame1, 0, 0, 2, 1);

  auto* frame2 = new QGroupBox(QStringLiteral("Orientation"), page);
  frame2->setObjectName(QStringLiteral("Frame2"));
  auto* f2 = new QVBoxLayout(frame2);
  optPortr_ = new QRadioButton(QStringLiteral("Portrait"), frame2);
  optPortr_->setObjectName(QStringLiteral("optPortr"));
  optLands_ = new QRadioButton(QStringLiteral("Landscape"), frame2);
  optLands_->setObjectName(QStringLiteral("optLands"));
  f2->addWidget(optPortr_);
  f2->addWidget(optLands_);
  grid->addWidget(frame2, 0, 1);

  auto* frame3 = new QGroupBox(QStringLiteral("Advanced"), page);
  frame3->setObjectName(QStringLiteral("Frame3"));
  auto* f3 = new QGridLayout(frame3);
  f3->addWidget(new QLabel(QStringLiteral("X offset:")), 0, 0);
  // The offset boxes were created with the page as parent; adding them to this layout places them
  // in the Advanced frame.
  f3->addWidget(boxes_[kXoff], 0, 1);
  f3->addWidget(new QLabel(QStringLiteral("Y offset:")), 1, 0);
  f3->addWidget(boxes_[kYoff], 1, 1);
  chkDefault_ = new QCheckBox(QStringLiteral("Set as default"), frame3);
  chkDefault_->setObjectName(QStringLiteral("chkDefault"));
  f3->addWidget(chkDefault_, 2, 0, 1, 2);
  grid->addWidget(frame3, 1, 1);

  connect(chkMargins_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.MarginsClick(on); }); });
  connect(chkWBreak_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.WordBreakClick(on); }); });
  connect(chkMouseTrace_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.MouseTraceClick(on); }); });
  connect(chkDefault_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.DefaultClick(on); }); });
  // The codes 1 for portrait and 2 for landscape are the state's orientation values, checked back
  // in Sync.
  connect(optPortr_, &QRadioButton::clicked, this, [this] { Handle([&] { state_.OrientationClick(1); }); });
  connect(optLands_, &QRadioButton::clicked, this, [this] { Handle([&] { state_.OrientationClick(2); }); });
  return page;
}

QWidget* frmPageSetup::BuildCustom() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("picCustom"));
  auto* grid = new QGridLayout(page);
  plCols_ = new QGroupBox(QStringLiteral("Print Files/Folders in ..."), page);
  plCols_->setObjectName(QStringLiteral("plCols"));
  auto* cols = new QVBoxLayout(plCols_);
  // Button i asks for i + 1 columns through ColumnsClick(i).
  const char* captions[3] = {"1 column", "2 columns", "3 columns"};
  for (int i = 0; i < 3; ++i) {
    optCol_[i] = new QRadioButton(QString::fromLatin1(captions[i]), plCols_);
    optCol_[i]->setObjectName(QStringLiteral("optCol_%1").arg(i));
    cols->addWidget(optCol_[i]);
    connect(optCol_[i], &QRadioButton::clicked, this, [this, i] { Handle([&] { state_.ColumnsClick(i); }); });
  }
  lbCols_ = new QLabel(plCols_);
  lbCols_->setObjectName(QStringLiteral("lbCols"));
  cols->addWidget(lbCols_);

  plFont_ = new QGroupBox(QStringLiteral("File Name Font"), page);
  plFont_->setObjectName(QStringLiteral("plFont"));
  auto* font = new QGridLayout(plFont_);
  lstFont_ = new QComboBox(plFont_);
  lstFont_->setObjectName(QStringLiteral("lstFont"));
  // Sync selects an entry with setCurrentText, so the state's font name must be spelled exactly as
  // one of these items to show.
  lstFont_->addItems({QStringLiteral("Arial"), QStringLiteral("MS Sans Serif"), QStringLiteral("Times New Roman")});
  lstSize_ = new QComboBox(plFont_);
  lstSize_->setObjectName(QStringLiteral("lstSize"));
  lstSize_->addItems({QStringLiteral("6pt"), QStringLiteral("7pt"), QStringLiteral("8pt"), QStringLiteral("9pt")});
  font->addWidget(new QLabel(QStringLiteral("Type Face:")), 0, 0);
  font->addWidget(lstFont_, 0, 1);
  font->addWidget(new QLabel(QStringLiteral("Font Size:")), 1, 0);
  font->addWidget(lstSize_, 1, 1);
  // textActivated comes only from a user choice, not from Sync's setCurrentText.
  connect(lstFont_, &QComboBox::textActivated, this,
          [this](const QString& t) { Handle([&] { state_.FontNameChosen(t); }); });
  connect(lstSize_, &QComboBox::textActivated, this,
          [this](const QString& t) { Handle([&] { state_.FontSizeChosen(t); }); });

  chkSingle_ = new QCheckBox(QStringLiteral("Force single label"), page);
  chkSingle_->setObjectName(QStringLiteral("chkSingle"));
  connect(chkSingle_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.SingleClick(on); }); });

  frmLocation_ = new QGroupBox(QStringLiteral("Position"), page);
  frmLocation_->setObjectName(QStringLiteral("frmLocation"));
  auto* location = new QHBoxLayout(frmLocation_);
  // Array order is grid order: the first name belongs to the floppy grid, and so on. There must be
  // one name for each of the kGridCount grids.
  const char* names[kGridCount] = {"Option1", "optZip", "optZipCase", "optZipLbl"};
  for (int g = 0; g < kGridCount; ++g) {
    pictures_[g] = new SheetPicture(*this, static_cast<Grid>(g), QString::fromLatin1(names[g]), frmLocation_);
    location->addWidget(pictures_[g]);
  }
  grid->addWidget(plFont_, 0, 0);
  grid->addWidget(plCols_, 1, 0);
  grid->addWidget(chkSingle_, 2, 0);
  // The position frame spans all three rows to the right of the font, columns and single-label
  // controls.
  grid->addWidget(frmLocation_, 0, 1, 3, 1);
  return page;
}

QWidget* frmPageSetup::BuildBatch() {
  auto* page = new QGroupBox(this);
  page->setObjectName(QStringLiteral("plBatch"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Select Label Type:")), 0, 0);
  lstPrintTo_ = new QListWidget(page);
  lstPrintTo_->setObjectName(QStringLiteral("lstPrintTo"));
  lstPrintTo_->setFixedHeight(80);
  grid->addWidget(lstPrintTo_, 1, 0, 1, 5);
  chkUpdated_ = new QCheckBox(QStringLiteral("Show disks updated between:"), page);
  chkUpdated_->setObjectName(QStringLiteral("chkUpdated"));
  dtFrom_ = new QDateEdit(page);
  dtFrom_->setObjectName(QStringLiteral("dtFrom"));
  dtFrom_->setCalendarPopup(true);
  forms::UseProgramDateForm(dtFrom_);
  label11_ = new QLabel(QStringLiteral("and"), page);
  label11_->setObjectName(QStringLiteral("Label11"));
  dtTo_ = new QDateEdit(page);
  dtTo_->setObjectName(QStringLiteral("dtTo"));
  dtTo_->setCalendarPopup(true);
  forms::UseProgramDateForm(dtTo_);
  grid->addWidget(chkUpdated_, 2, 0);
  grid->addWidget(dtFrom_, 2, 1);
  grid->addWidget(label11_, 2, 2);
  grid->addWidget(dtTo_, 2, 3);
  lstDisks_ = new QTreeWidget(page);
  lstDisks_->setObjectName(QStringLiteral("lstDisks"));
  lstDisks_->setRootIsDecorated(false);
  lstDisks_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Disk Number"), QStringLiteral("Location"),
                              QStringLiteral("Free"), QStringLiteral("Modified"), QStringLiteral("Note")});
  // Header clicks go to the state's ColumnClick; the arrow shown comes back through SyncDisks.
  lstDisks_->header()->setSectionsClickable(true);
  lstDisks_->setMinimumSize(560, 180);
  lstDisks_->setColumnWidth(0, 170);
  grid->addWidget(lstDisks_, 3, 0, 1, 5);
  lblCount_ = new QLabel(page);
  lblCount_->setObjectName(QStringLiteral("lblCount"));
  btnApply_ = new QPushButton(page);
  btnApply_->setObjectName(QStringLiteral("btnApply"));
  grid->addWidget(lblCount_, 4, 0);
  grid->addWidget(btnApply_, 4, 4);

  // Sync's setCurrentRow and clear also emit currentRowChanged; Handle drops those while syncing.
  // Row -1, from an empty list, is ignored.
  connect(lstPrintTo_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) Handle([&] { state_.PrintToClick(row); });
  });
  connect(chkUpdated_, &QCheckBox::clicked, this, [this](bool on) { Handle([&] { state_.UpdatedClick(on); }); });
  // Both date edits share this handler and always send the pair. Sync's setDate also emits
  // dateChanged; Handle drops it while syncing.
  auto dates = [this] {
    Handle([&] { state_.DatesChanged(forms::DateOfQDate(dtFrom_->date()), forms::DateOfQDate(dtTo_->date())); });
  };
  connect(dtFrom_, &QDateEdit::dateChanged, this, dates);
  connect(dtTo_, &QDateEdit::dateChanged, this, dates);
  connect(btnApply_, &QPushButton::clicked, this, [this] { Handle([&] { state_.ApplyClick(); }); });
  // itemChanged also fires for text changes and during SyncDisks' rebuild. Only a column 0 change
  // outside Sync is treated as a tick, and the row is the item's position in the list.
  connect(lstDisks_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0 || syncing_) return;
    const int row = lstDisks_->indexOfTopLevelItem(item);
    const bool on = item->checkState(0) == Qt::Checked;
    Handle([&] { state_.DiskItemCheck(row, on); });
  });
  connect(lstDisks_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Handle([&] { state_.ColumnClick(column); }); });
  return page;
}

// On focus loss from one of the six boxes while the dialog is shown, the box's current text is
// stored and checked through BoxLostFocus. A refusal sets the state's focusBox, and the Sync after
// it puts the caret back in that box. The event is always passed on to the base filter.
bool frmPageSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !syncing_) {
    for (int b = 0; b < kBoxCount; ++b) {
      if (watched != boxes_[b] || !state_.Shown()) continue;
      const Box box = static_cast<Box>(b);
      // Leaving for Cancel keeps the text unchecked: Cancel puts the saved one back.
      if (QApplication::focusWidget() == cancelButton_) break;
      state_.SetBoxText(box, boxes_[b]->text());
      Handle([&] { state_.BoxLostFocus(box); });
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Escape and the window's close button go through the state's Cancel. The window then closes
// through onHidden rather than by the base reject.
void frmPageSetup::reject() {
  Handle([&] { state_.Cancel(); });
}

// Tabs are matched to the state's list by position. The bar is trimmed or padded to the same
// count, then every caption and key is rewritten. If no key equals selectedTab, the current tab is
// left as it was.
void frmPageSetup::SyncTabs() {
  const PageSetupControls& c = state_.Controls();
  while (tabs_->count() > static_cast<int>(c.tabs.size())) tabs_->removeTab(tabs_->count() - 1);
  while (tabs_->count() < static_cast<int>(c.tabs.size())) tabs_->addTab(QString());
  for (size_t i = 0; i < c.tabs.size(); ++i) {
    tabs_->setTabText(int(i), TabText(c.tabs[i].caption));
    tabs_->setTabData(int(i), c.tabs[i].key);
    if (c.tabs[i].key == c.selectedTab) tabs_->setCurrentIndex(int(i));
  }
  // The bold setting covers the whole bar, not one tab.
  QFont font = tabs_->font();
  font.setBold(c.tabsBold);
  tabs_->setFont(font);
}

// The list is cleared and refilled from the state's rows on every Sync. Tick boxes appear only
// when diskCheckBoxes is set. Columns 2 and 3 are Location and Free, each hidden on its own flag.
void frmPageSetup::SyncDisks() {
  const PageSetupControls& c = state_.Controls();
  lstDisks_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(c.disks.size()));
  for (const DiskRow& row : c.disks) {
    auto* item = new QTreeWidgetItem(QStringList{row.text, row.serial, row.location, row.size, row.modified, row.note});
    if (c.diskCheckBoxes) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    items.append(item);
  }
  lstDisks_->addTopLevelItems(items);
  lstDisks_->setColumnHidden(2, c.locationColumnHidden);
  lstDisks_->setColumnHidden(3, c.sizeColumnHidden);
  lstDisks_->header()->setSortIndicatorShown(c.sortColumn >= 0);
  // A sortColumn of -1 means no sort arrow.
  if (c.sortColumn >= 0)
    lstDisks_->header()->setSortIndicator(c.sortColumn, c.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  lstDisks_->setMinimumHeight(c.disksHeight / kTwipsPerPixel);
}

// syncing_ is held while the widgets are written, so the signals those writes emit are dropped by
// Handle and the guarded handlers. It is cleared before focus moves, so focus leaving another box
// is checked as usual.
void frmPageSetup::Sync() {
  syncing_ = true;
  const PageSetupControls& c = state_.Controls();
  setWindowTitle(c.caption);
  SyncTabs();
  general_->setVisible(c.generalVisible);
  custom_->setVisible(c.customVisible);
  batch_->setVisible(c.batchVisible);

  for (int b = 0; b < kBoxCount; ++b) {
    // Only a changed text is written back, so an unchanged box keeps its caret and selection
    // across syncs.
    if (boxes_[b]->text() != c.boxes[b]) boxes_[b]->setText(c.boxes[b]);
    // The four margin boxes, after kYoff in Box order, are always enabled; only the two offset
    // boxes follow offsetsEnabled.
    boxes_[b]->setEnabled(b > kYoff || c.offsetsEnabled);
  }
  auto toggle = [](QCheckBox* box, const Toggle& t) {
    box->setChecked(t.checked);
    box->setEnabled(t.enabled);
    box->setVisible(t.visible);
  };
  toggle(chkMargins_, c.chkMargins);
  chkMargins_->setText(c.marginsCaption);
  toggle(chkWBreak_, c.chkWBreak);
  toggle(chkMouseTrace_, c.chkMouseTrace);
  toggle(chkDefault_, c.chkDefault);
  toggle(chkSingle_, c.chkSingle);
  optPortr_->setChecked(c.orientation == 1);
  optLands_->setChecked(c.orientation == 2);
  optPortr_->setEnabled(c.portraitEnabled);
  optLands_->setEnabled(c.landscapeEnabled);

  lstFont_->setCurrentText(c.fontName);
  lstSize_->setCurrentText(c.fontSize);
  plFont_->setEnabled(c.fontEnabled);
  // The state's column count of 1 to 3 checks button 0 to 2.
  for (int i = 0; i < 3; ++i) optCol_[i]->setChecked(c.columns == i + 1);
  plCols_->setVisible(c.columnsVisible);
  plCols_->setEnabled(c.columnsEnabled);
  // The state's sample separates lines with carriage returns, which the label needs as newlines.
  // The text is copied first because replace changes the string it is called on.
  lbCols_->setText(QString(c.columnsSample).replace(QChar(u'\r'), QChar(u'\n')));
  frmLocation_->setVisible(c.locationVisible);
  frmLocation_->setEnabled(c.locationEnabled);
  for (int g = 0; g < kGridCount; ++g) {
    pictures_[g]->setVisible(c.gridVisible[g]);
    pictures_[g]->Sync(c);
  }

  // The list is rebuilt only when its length or any item text differs from the state's list. This
  // keeps Sync from clearing the list, and its current row, on every call.
  if (lstPrintTo_->count() != c.printTo.size() || [&] {
        for (int i = 0; i < lstPrintTo_->count(); ++i)
          if (lstPrintTo_->item(i)->text() != c.printTo[i]) return true;
        return false;
      }()) {
    lstPrintTo_->clear();
    lstPrintTo_->addItems(c.printTo);
  }
  // A printToIndex of -1 leaves no row current.
  lstPrintTo_->setCurrentRow(c.printToIndex);
  SyncDisks();
  toggle(chkUpdated_, c.chkUpdated);
  dtFrom_->setDate(forms::QDateOfDate(c.dtFrom));
  dtTo_->setDate(forms::QDateOfDate(c.dtTo));
  // The "and" label is shown and enabled together with the two date edits.
  for (QWidget* w : {static_cast<QWidget*>(dtFrom_), static_cast<QWidget*>(dtTo_), static_cast<QWidget*>(label11_)}) {
    w->setVisible(c.datesVisible);
    w->setEnabled(c.datesEnabled);
  }
  lblCount_->setText(c.countText);
  lblCount_->setVisible(c.countVisible);
  btnApply_->setText(c.applyCaption);
  btnApply_->setEnabled(c.btnApply.enabled);
  btnApply_->setVisible(c.btnApply.visible);
  okButton_->setEnabled(c.okEnabled);
  syncing_ = false;

  // focusBox is cleared before setFocus. A Sync started by the focus-out check of the box being
  // left then does not move focus a second time.
  if (c.focusBox) {
    QLineEdit* box = boxes_[*c.focusBox];
    state_.Controls().focusBox.reset();
    box->setFocus();
    box->selectAll();
  }
}

}  // namespace printsetup
