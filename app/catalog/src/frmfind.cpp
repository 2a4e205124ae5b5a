// The find window: its widgets, the search commands and the result list.
#include "frmfind.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>

#include <array>

#include "animation.h"
#include "appstate.h"
#include "datebox.h"
#include "forms.h"
#include "global.h"
#include "itemtypes.h"
#include "programfolder.h"
#include "reporttable.h"
#include "searchresults.h"
#include "walkguard.h"
#include "windowlinks.h"

namespace app::catalog {

namespace {

// During a search, rows that arrive below a full screen are shown at most this often: each
// showing lays the list out and paints it again, and those rows change only the scroll bar.
constexpr qint64 kShowRowsEveryMs = 250;

}  // namespace

// The result list as the search run's target: hits are kept as they arrive; the list shows
// them at the first screenful, while it has room on the screen, every kShowRowsEveryMs at a
// yield, and at the end of the walk.
class frmFind::ResultList : public SearchResultTarget {
 public:
  explicit ResultList(frmFind& w) : w_(w) {}
  bool TakesColumns() const override { return true; }
  // Hits are only stored here. They appear when Show calls ShowArrived.
  void AddHit(const ResultHit& hit) override { w_.results_->Append(hit); }
  // Shows every stored row and paints the list at once, without waiting for a Flush.
  void RefreshNow() override {
    Show();
    // Laid out first, so that the paint of the layout is this one and not one more later.
    w_.lstResult_->doItemsLayout();
    w_.lstResult_->viewport()->repaint();
  }
  // Only the latest folder name is kept. It reaches the status bar at the next Flush or Finish.
  void ShowFolderName(const QString& name) override { folder_ = name; }
  void Flush() override {
    // Rows are shown at every yield while the list still has room on screen, at the first yield
    // (the timer is not yet started) and whenever kShowRowsEveryMs has passed. Otherwise they
    // wait, so a long search does not lay out the list at each yield.
    if (RoomOnScreen() || !sinceShown_.isValid() || sinceShown_.elapsed() >= kShowRowsEveryMs) Show();
    ShowFolder();
  }
  void Finish() override {
    Show();
    ShowFolder();
  }

 private:
  void Show() {
    w_.results_->ShowArrived();
    sinceShown_.start();
  }
  void ShowFolder() {
    // std::exchange empties the pending name, so one name is shown only once.
    if (!folder_.isEmpty()) w_.statusBar()->showMessage(std::exchange(folder_, QString()));
  }
  // Room means nothing is shown yet, or the last shown row's bottom lies above the viewport's
  // bottom edge. An invalid rectangle counts as no room.
  bool RoomOnScreen() const {
    const int shown = w_.results_->Shown();
    if (shown == 0) return true;
    const QRect last = w_.lstResult_->visualRect(w_.results_->index(shown - 1, 0));
    return last.isValid() && last.bottom() < w_.lstResult_->viewport()->height();
  }

  frmFind& w_;
  QString folder_;
  QElapsedTimer sinceShown_;
};

// The hidden disk list that the "Look in" box is filled from.
class frmFind::DiskList : public SearchResultTarget {
 public:
  // Fills the hidden list with one item per disk row: the trimmed text, with the row's icon code
  // under Qt::UserRole.
  explicit DiskList(QListWidget* list) : list_(list) {}
  bool TakesColumns() const override { return false; }
  void AddRow(const ResultRow& row) override {
    auto* item = new QListWidgetItem(row.text.trimmed(), list_);
    item->setData(Qt::UserRole, row.icon);
  }

 private:
  QListWidget* list_;
};

// The parts point into g, so g must outlive the window. The open callback captures only compCtl
// and the settings pointer.
FindWindowParts FindWindowPartsOf(AppState& g, ICompCtl* compCtl) {
  FindWindowParts p;
  p.compCtl = compCtl;
  p.settings = &g.settings;
  p.walk = &g.walk;
  p.selection = &g.selection;
  p.shell = &g.shell;
  p.print = &g.print;
  Settings* settings = &g.settings;
  p.openCatalogedFile = [compCtl, settings](const QString& path, bool plainOpen) {
    OpenCatalogedFile(compCtl, *settings, path, plainOpen);
  };
  return p;
}

FindWindowParts GlobalFindWindowParts(ICompCtl* compCtl) { return FindWindowPartsOf(Global(), compCtl); }

// The window is not deleted on close; closing only hides it. OpenDialogCount is raised here and
// lowered once, in closeEvent.
frmFind::frmFind(FindWindowParts parts, QWidget* parent)
    : QMainWindow(parent), parts_(std::move(parts)), resultTarget_(std::make_unique<ResultList>(*this)) {
  setObjectName(QStringLiteral("frmFind"));
  setWindowTitle(QStringLiteral("Find: All Files"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  BuildWidgets();

  // Load.
  lstCategory_->clear();
  lstCategory_->addItems(parts_.settings->CategoryNames);
  lstCategory_->addItem(QString());  // the list's end: no category
  lstCategory_->setCurrentIndex(-1);
  ++parts_.shell->OpenDialogCount;
  // collapsed_ is set before SetHeightTwips, so the collapsed height is fixed rather than just
  // resized to.
  collapsed_ = true;
  lstName_->addItems(HistoryFromSettings(parts_.settings->SearchHistory));
  lstName_->setCurrentText(QString());
  // setDate may fire dateChanged and write the walk's dates. OnDateOption with All checked then
  // sets both back to 0.
  dtFrom_->setDate(forms::QDateOfDate(vbrt::Date()));
  dtTo_->setDate(forms::QDateOfDate(vbrt::Date()));
  optAll_->setChecked(true);
  OnDateOption();
  EnableAllFrames(true);
  btnPrint_->setEnabled(false);
  lstResult_->hide();
  statusBar()->hide();
  SetHeightTwips(kCollapsedHeightTwips);
  FillDriveList();
}

frmFind::~frmFind() = default;

void frmFind::BuildWidgets() {
  // Menus.
  QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  // Adds a named menu entry whose triggered signal runs slot. The action is returned for the
  // enable calls in EnableAllFrames.
  auto action = [&](QMenu* menu, const char* name, const QString& text, auto slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  mnuFind_ = action(mnuFile, "mnuFind", QStringLiteral("&Find Now"), [this] { FindNow(); });
  mnuStop_ = action(mnuFile, "mnuStop", QStringLiteral("&Stop"), [this] { Stop(); });
  mnuNewSearch_ = action(mnuFile, "mnuNewSearch", QStringLiteral("&New Search"), [this] { NewSearch(); });
  mnuFindSave_ = action(mnuFile, "mnuFindSave", QStringLiteral("&Save"), [this] { SaveResults(); });
  mnuFile->addSeparator();
  mnuExit_ = action(mnuFile, "mnuExit", QStringLiteral("E&xit"), [this] { close(); });
  QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  action(mnuHelp, "mnuAbout", QStringLiteral("&About"), [this] {
    if (parts_.showAbout) parts_.showAbout();
  });

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(5, 5, 5, 5);
  auto* top = new QHBoxLayout;
  outer->addLayout(top);

  auto* left = new QVBoxLayout;
  top->addLayout(left, 1);
  ctlTab_ = new QTabBar(central);
  ctlTab_->setObjectName(QStringLiteral("ctlTab"));
  ctlTab_->addTab(QStringLiteral("Name && Location"));
  // ShowTab reads these keys, not the tab labels, so the labels can change freely.
  ctlTab_->setTabData(0, QStringLiteral("Name"));
  ctlTab_->addTab(QStringLiteral("Date Modified"));
  ctlTab_->setTabData(1, QStringLiteral("Date"));
  ctlTab_->setExpanding(false);
  left->addWidget(ctlTab_);
  connect(ctlTab_, &QTabBar::currentChanged, this, [this](int i) { ShowTab(i); });

  auto label = [&](const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    labels_.append(l);
    return l;
  };

  // Name tab.
  frameName_ = new QFrame(central);
  frameName_->setObjectName(QStringLiteral("frameName"));
  frameName_->setFrameShape(QFrame::StyledPanel);
  auto* nameForm = new QFormLayout(frameName_);
  nameForm->setContentsMargins(8, 6, 8, 6);
  nameForm->setVerticalSpacing(4);
  lstName_ = new QComboBox(frameName_);
  lstName_->setObjectName(QStringLiteral("lstName"));
  lstName_->setEditable(true);
  lstName_->setInsertPolicy(QComboBox::NoInsert);
  // The history is offered in the drop-down list only: an editable box would otherwise complete
  // what is typed inline from it ("*" became "*фото*") and, at the end of the typing, put a
  // history entry that differs only in letter case in place of the text typed.
  lstName_->setCompleter(nullptr);
  nameForm->addRow(label(QStringLiteral("Named:"), frameName_), lstName_);
  cmbPath_ = new QComboBox(frameName_);
  cmbPath_->setObjectName(QStringLiteral("cmbPath"));
  cmbPath_->setEditable(true);
  cmbPath_->setInsertPolicy(QComboBox::NoInsert);
  nameForm->addRow(label(QStringLiteral("Look in:"), frameName_), cmbPath_);
  edNote_ = new QLineEdit(frameName_);
  edNote_->setObjectName(QStringLiteral("edNote"));
  nameForm->addRow(label(QStringLiteral("Note containing:"), frameName_), edNote_);
  auto* catRow = new QHBoxLayout;
  lstCategory_ = new QComboBox(frameName_);
  lstCategory_->setObjectName(QStringLiteral("lstCategory"));
  catRow->addWidget(lstCategory_, 1);
  catRow->addWidget(label(QStringLiteral("Size is:"), frameName_));
  lstSize_ = new QComboBox(frameName_);
  lstSize_->setObjectName(QStringLiteral("lstSize"));
  lstSize_->addItems({QStringLiteral("At least"), QStringLiteral("At most")});
  catRow->addWidget(lstSize_);
  edSize_ = new QLineEdit(frameName_);
  edSize_->setObjectName(QStringLiteral("edSize"));
  edSize_->setMaximumWidth(80);
  catRow->addWidget(edSize_);
  updwSize_ = new QSpinBox(frameName_);
  updwSize_->setObjectName(QStringLiteral("updwSize"));
  updwSize_->setRange(0, 2147483647);
  updwSize_->setFixedWidth(18);
  // The link is one-way: the spin box writes its value into edSize_, but typing in edSize_ does
  // not move the spin box.
  connect(updwSize_, &QSpinBox::valueChanged, this, [this](int v) { edSize_->setText(QString::number(v)); });
  catRow->addWidget(updwSize_);
  catRow->addWidget(label(QStringLiteral("KB"), frameName_));
  nameForm->addRow(label(QStringLiteral("Category:"), frameName_), catRow);
  left->addWidget(frameName_);

  // Date tab.
  frameDate_ = new QFrame(central);
  frameDate_->setObjectName(QStringLiteral("frameDate"));
  frameDate_->setFrameShape(QFrame::StyledPanel);
  auto* dateBox = new QVBoxLayout(frameDate_);
  dateBox->setContentsMargins(8, 6, 8, 6);
  optAll_ = new QRadioButton(QStringLiteral("&All files"), frameDate_);
  optAll_->setObjectName(QStringLiteral("optAll"));
  optFindMain_ = new QRadioButton(QStringLiteral("Find all files created or modified:"), frameDate_);
  optFindMain_->setObjectName(QStringLiteral("optFindMain"));
  dateBox->addWidget(optAll_);
  dateBox->addWidget(optFindMain_);
  auto* frame1 = new QGroupBox(frameDate_);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* grid = new QGridLayout(frame1);
  grid->setContentsMargins(16, 2, 4, 2);
  optBetween_ = new QRadioButton(QStringLiteral("between"), frame1);
  optBetween_->setObjectName(QStringLiteral("optBetween"));
  dtFrom_ = new QDateEdit(frame1);
  dtFrom_->setObjectName(QStringLiteral("dtFrom"));
  dtFrom_->setCalendarPopup(true);
  forms::UseProgramDateForm(dtFrom_);
  dtTo_ = new QDateEdit(frame1);
  dtTo_->setObjectName(QStringLiteral("dtTo"));
  dtTo_->setCalendarPopup(true);
  forms::UseProgramDateForm(dtTo_);
  grid->addWidget(optBetween_, 0, 0);
  grid->addWidget(dtFrom_, 0, 1);
  grid->addWidget(label(QStringLiteral("and"), frame1), 0, 2);
  grid->addWidget(dtTo_, 0, 3);
  optMonths_ = new QRadioButton(QStringLiteral("during the previou&s"), frame1);
  optMonths_->setObjectName(QStringLiteral("optMonths"));
  edMonths_ = new QLineEdit(QStringLiteral("1"), frame1);
  edMonths_->setObjectName(QStringLiteral("edMonths"));
  updwMonth_ = new QSpinBox(frame1);
  updwMonth_->setObjectName(QStringLiteral("updwMonth"));
  updwMonth_->setRange(0, 999);
  updwMonth_->setFixedWidth(18);
  grid->addWidget(optMonths_, 1, 0);
  grid->addWidget(edMonths_, 1, 1);
  grid->addWidget(updwMonth_, 1, 2);
  grid->addWidget(label(QStringLiteral("month(s)"), frame1), 1, 3);
  optDays_ = new QRadioButton(QStringLiteral("&during the previous"), frame1);
  optDays_->setObjectName(QStringLiteral("optDays"));
  edDays_ = new QLineEdit(QStringLiteral("1"), frame1);
  edDays_->setObjectName(QStringLiteral("edDays"));
  updwDays_ = new QSpinBox(frame1);
  updwDays_->setObjectName(QStringLiteral("updwDays"));
  updwDays_->setRange(0, 9999);
  updwDays_->setFixedWidth(18);
  grid->addWidget(optDays_, 2, 0);
  grid->addWidget(edDays_, 2, 1);
  grid->addWidget(updwDays_, 2, 2);
  grid->addWidget(label(QStringLiteral("day(s)"), frame1), 2, 3);
  dateBox->addWidget(frame1);
  left->addWidget(frameDate_);
  frameDate_->hide();

  // The two option groups: all / find main, and the three sub-options.
  for (QRadioButton* r : {optBetween_, optMonths_, optDays_}) r->setAutoExclusive(true);
  connect(optAll_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) OnDateOption();
  });
  connect(optFindMain_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) OnDateOption();
  });
  for (QRadioButton* r : {optBetween_, optMonths_, optDays_})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) OnDateOption();
    });
  connect(dtFrom_, &QDateEdit::dateChanged, this,
          [this](const QDate& d) { parts_.walk->SearchFromDate = forms::DateOfQDate(d); });
  connect(dtTo_, &QDateEdit::dateChanged, this,
          [this](const QDate& d) { parts_.walk->SearchToDate = EndOfDay(forms::DateOfQDate(d)); });
  connect(edDays_, &QLineEdit::textEdited, this, [this] { DaysChanged(); });
  connect(edMonths_, &QLineEdit::textEdited, this, [this] { MonthsChanged(); });
  // The spin box writes its number into the text first, so DaysChanged reads the new value.
  // MonthsChanged works the same way below.
  connect(updwDays_, &QSpinBox::valueChanged, this, [this](int v) {
    edDays_->setText(QString::number(v));
    DaysChanged();
  });
  connect(updwMonth_, &QSpinBox::valueChanged, this, [this](int v) {
    edMonths_->setText(QString::number(v));
    MonthsChanged();
  });

  // Commands along the right edge.
  auto* right = new QVBoxLayout;
  top->addLayout(right);
  auto button = [&](const char* name, const QString& text, auto slot) {
    auto* b = new QPushButton(text, central);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, slot);
    right->addWidget(b);
    return b;
  };
  btnFindNow_ = button("btnFindNow", QStringLiteral("&Find Now"), [this] { FindNow(); });
  btnFindNow_->setDefault(true);
  btnStop_ = button("btnStop", QStringLiteral("Stop"), [this] { Stop(); });
  btnNewSearch_ = button("btnNewSearch", QStringLiteral("&New Search"), [this] { NewSearch(); });
  btnPrint_ = button("btnPrint", QStringLiteral("&Print Preview"), [this] { PrintPreview(); });
  animation_ = new QLabel(central);
  animation_->setObjectName(QStringLiteral("Animation1"));
  animation_->setFixedSize(80, 50);
  animation_->setAlignment(Qt::AlignCenter);
  right->addWidget(animation_);
  right->addStretch(1);

  results_ = new ResultModel(this);
  lstResult_ = new QTreeView(central);
  lstResult_->setObjectName(QStringLiteral("lstResult"));
  lstResult_->setModel(results_);
  lstResult_->setRootIsDecorated(false);
  lstResult_->setItemsExpandable(false);
  lstResult_->setUniformRowHeights(true);
  lstResult_->setAllColumnsShowFocus(true);
  lstResult_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstResult_->header()->setSectionsClickable(true);
  lstResult_->header()->setSortIndicatorShown(false);
  lstResult_->setColumnWidth(0, 200);
  lstResult_->setColumnWidth(1, 90);
  lstResult_->setColumnWidth(2, 220);
  lstResult_->setColumnWidth(3, 110);
  lstResult_->setColumnWidth(4, 150);
  // Header sections count from 0, while SortColumn counts columns from 1.
  connect(lstResult_->header(), &QHeaderView::sectionClicked, this, [this](int section) { SortColumn(section + 1); });
  connect(lstResult_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) OpenHit(index.row());
  });
  outer->addWidget(lstResult_, 1);

  // Never shown. It only holds the disk rows between RunFileSearch and their copy into cmbPath_.
  lstTemp_ = new QListWidget(central);
  lstTemp_->setObjectName(QStringLiteral("lstTemp"));
  lstTemp_->hide();

  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  setCentralWidget(central);
}

void frmFind::ShowTab(int index) {
  const QString key = ctlTab_->tabData(index).toString();
  frameName_->setVisible(key == u"Name");
  frameDate_->setVisible(key == u"Date");
}

// "ALL" comes first and has no item data. The disks are listed by a disk-only run of RunFileSearch
// into lstTemp_, then copied with their text as item data. A selected folder is added as its own
// entry with backslashes and chosen. Any other selected name is chosen only when it equals a
// disk's data.
void frmFind::FillDriveList() {
  cmbPath_->clear();
  cmbPath_->addItem(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("ALL"));
  lstTemp_->clear();
  parts_.walk->DisksOnly = true;
  DiskList disks(lstTemp_);
  RunFileSearch(parts_.compCtl, disks, nullptr, QString(), QString(), *parts_.walk);  // resets DisksOnly
  // The disk run counts its rows as found, so the count is cleared before a real search.
  parts_.walk->FoundCount = 0;
  cmbPath_->setCurrentIndex(0);
  for (int i = 0; i < lstTemp_->count(); ++i) {
    QListWidgetItem* d = lstTemp_->item(i);
    cmbPath_->addItem(TypeIcon(d->data(Qt::UserRole).toInt()), d->text(), d->text());
  }
  const QVariantList info = parts_.selection->SelectedItemInfo.toList();
  // Only a selection info list with at least kItemInfoCount fields is read.
  if (info.size() >= kItemInfoCount) {
    const QString type = info[kInfoType].toString();
    const QString name = info[kInfoName].toString();
    if (type == u"File Folder") {
      QString path = name;
      path.replace(u'/', u'\\');
      cmbPath_->addItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon), path, path);
      cmbPath_->setCurrentIndex(cmbPath_->count() - 1);
    } else if (!name.isEmpty()) {
      const int at = cmbPath_->findData(name);
      if (at >= 0) cmbPath_->setCurrentIndex(at);  // a file's name is no disk: "ALL" stays
    }
  }
}

// flag true means idle, with everything usable and Stop off. The date fields are enabled only when
// "find main" and their own sub-option are both checked.
void frmFind::EnableAllFrames(bool flag) {
  btnFindNow_->setEnabled(flag);
  btnStop_->setEnabled(!flag);
  for (QWidget* w : std::initializer_list<QWidget*>{lstName_, cmbPath_, lstCategory_, edNote_, lstSize_, edSize_,
                                                     updwSize_, optAll_, optFindMain_, optBetween_, optMonths_,
                                                     optDays_, btnNewSearch_})
    if (w) w->setEnabled(flag);
  for (QWidget* l : labels_) l->setEnabled(flag);
  const bool main = flag && optFindMain_->isChecked();
  dtFrom_->setEnabled(main && optBetween_->isChecked());
  dtTo_->setEnabled(main && optBetween_->isChecked());
  edMonths_->setEnabled(main && optMonths_->isChecked());
  updwMonth_->setEnabled(main && optMonths_->isChecked());
  edDays_->setEnabled(main && optDays_->isChecked());
  updwDays_->setEnabled(main && optDays_->isChecked());
  // While a search runs only Stop is live: the other commands would enter the walk again or
  // unload the window under it.
  mnuFind_->setEnabled(flag);
  mnuStop_->setEnabled(!flag);
  mnuNewSearch_->setEnabled(flag);
  mnuFindSave_->setEnabled(flag);
  mnuExit_->setEnabled(flag);
}

void frmFind::OnDateOption() {
  WalkControl& walk = *parts_.walk;
  if (optAll_->isChecked()) {
    // Auto-exclusion is lifted for a moment, because an exclusive radio button that is checked
    // cannot be unchecked with setChecked(false).
    for (QRadioButton* r : {optBetween_, optMonths_, optDays_}) {
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(true);
    }
    walk.SearchFromDate = 0;
    walk.SearchToDate = 0;
  } else if (optFindMain_->isChecked()) {
    if (optBetween_->isChecked()) {
      walk.SearchFromDate = forms::DateOfQDate(dtFrom_->date());
      walk.SearchToDate = EndOfDay(forms::DateOfQDate(dtTo_->date()));
    } else if (optMonths_->isChecked()) {
      MonthsChanged();
    } else if (optDays_->isChecked()) {
      DaysChanged();
    }
  } else if (optBetween_->isChecked() || optMonths_->isChecked() || optDays_->isChecked()) {
    // Checking optFindMain_ fires its toggled signal, which runs this method again to set the
    // dates and the enabled states. That is why this branch returns at once.
    optFindMain_->setChecked(true);  // a sub-option picks the date criterion
    return;
  }
  // During a search the frames stay disabled. Stop and FindNow enable them again once the walk
  // returns.
  if (!searching_) EnableAllFrames(true);
}

// An empty box is read as "0". The walk's dates change only while the days option is active and
// PreviousDays gives a window; otherwise the previous dates remain. setText does not fire
// textEdited, so this never calls itself.
void frmFind::DaysChanged() {
  if (edDays_->text().isEmpty()) edDays_->setText(QStringLiteral("0"));
  if (!optDays_->isChecked() || !optFindMain_->isChecked()) return;
  if (auto w = PreviousDays(edDays_->text(), vbrt::Date())) {
    parts_.walk->SearchFromDate = w->from;
    parts_.walk->SearchToDate = w->to;
  }
}

void frmFind::MonthsChanged() {
  if (edMonths_->text().isEmpty()) edMonths_->setText(QStringLiteral("0"));
  if (!optMonths_->isChecked() || !optFindMain_->isChecked()) return;
  if (auto w = PreviousMonths(edMonths_->text(), vbrt::Date())) {
    parts_.walk->SearchFromDate = w->from;
    parts_.walk->SearchToDate = w->to;
  }
}

// Twips are converted to pixels and never drop below the layout's minimum height. Collapsed, the
// height is fixed so the user cannot resize it. Expanded, the fixed limits are lifted and the
// window is only resized.
void frmFind::SetHeightTwips(int twips) {
  const int h = std::max(twips / kTwipsPerPixel, minimumSizeHint().height());
  if (collapsed_) {
    setFixedHeight(h);
  } else {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width(), h);
  }
}

void frmFind::StartAnimation() { PlayAnimation(animation_, movie_, "findfile.avi"); }

void frmFind::StopAnimation() { app::catalog::StopAnimation(movie_); }

void frmFind::FindNow() {
  // SearchRunning covers walks started elsewhere, and searching_ covers this window's own.
  if (searching_ || SearchRunning()) return;
  WalkControl& walk = *parts_.walk;
  collapsed_ = false;
  results_->Clear();
  walk.FoundCount = 0;
  statusBar()->show();
  lstResult_->show();
  EnableAllFrames(false);
  // A window shorter than the expanded minimum grows to it. A taller one keeps its height, passed
  // through twips and back.
  if (height() < kExpandedMinHeightTwips / kTwipsPerPixel) SetHeightTwips(kExpandedMinHeightTwips);
  else SetHeightTwips(height() * kTwipsPerPixel);
  StartAnimation();
  statusBar()->showMessage(QStringLiteral("Searching for files..."));

  FindInputs inputs;
  inputs.name = lstName_->currentText();
  inputs.sizeText = edSize_->text();
  inputs.sizeMode = lstSize_->currentText();
  inputs.category = lstCategory_->currentText();
  inputs.noteText = edNote_->text();
  // "ALL" becomes an empty start, which searches every disk.
  const QString start = cmbPath_->currentText() == u"ALL" ? QString() : cmbPath_->currentText();
  searching_ = true;
  {
    // While the walk runs, only the Stop button and the menu bar stay live. The callback asks the
    // walk to stop and marks the window to close after it.
    WalkGuard guard({btnStop_, menuBar()}, [this] {
      parts_.walk->StopRequested = true;
      closeAfterSearch_ = true;
    });
    // Blocks until the walk returns, feeding resultTarget_ as hits arrive.
    RunFileSearch(parts_.compCtl, *resultTarget_, &inputs, QString(), start, walk);
    searching_ = false;
  }
  btnPrint_->setEnabled(true);
  // Stop re-enables the frames and stops the animation now that searching_ is false. StopRequested
  // is then cleared so the next search does not end at once.
  Stop();
  walk.StopRequested = false;
  statusBar()->showMessage(QString::number(walk.FoundCount) + QStringLiteral(" File(s) found."));
  walk.FoundCount = 0;

  // AddToHistory edits a copy of the box's items. The box is rebuilt only when the copy changed,
  // and the typed text is put back afterwards because clear empties it.
  const QString name = lstName_->currentText();
  QStringList history;
  for (int i = 0; i < lstName_->count(); ++i) history.append(lstName_->itemText(i));
  const QStringList before = history;
  AddToHistory(history, name);
  if (history != before) {
    lstName_->clear();
    lstName_->addItems(history);
    lstName_->setCurrentText(name);
  }
}

void frmFind::Stop() {
  // During a search this only sets the request. The walk ends at its next check, and FindNow
  // finishes the rest.
  parts_.walk->StopRequested = true;
  collapsed_ = false;
  if (!searching_) EnableAllFrames(true);
  StopAnimation();
}

// Ignored during a search. Otherwise it restores the collapsed, empty window that the constructor
// leaves.
void frmFind::NewSearch() {
  if (searching_) return;
  optAll_->setChecked(true);
  OnDateOption();
  btnPrint_->setEnabled(false);
  collapsed_ = true;
  statusBar()->hide();
  StopAnimation();
  EnableAllFrames(true);
  lstName_->setCurrentText(QString());
  results_->Clear();
  lstResult_->hide();
  SetHeightTwips(kCollapsedHeightTwips);
}

QList<ResultRow> frmFind::Rows() const { return results_->Rows().Rows(); }

void frmFind::SortColumn(int column) {
  // Columns run from 1 to kResultColumns, and sorting waits while a search is running. Click
  // returns 1 for descending, shown as a down arrow, and the previous column's arrow is cleared.
  if (column < 1 || column > kResultColumns || searching_) return;
  const int order = sorting_.Click(column);
  QStyle* style = QApplication::style();
  results_->SetHeaderIcon(column - 1, style->standardIcon(order == 1 ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
  if (sorting_.Previous() >= 1) results_->SetHeaderIcon(sorting_.Previous() - 1, QIcon());
  results_->SortBy(column - 1, order == 1);
}

// The path is built from the row's location and name columns. plainOpen is false only for rows
// whose icon code is 7.
void frmFind::OpenHit(int row) {
  if (searching_ || row < 0 || row >= results_->Shown()) return;
  const FoundRows& rows = results_->Rows();
  if (parts_.openCatalogedFile)
    parts_.openCatalogedFile(CatalogPathOfHit(rows.Text(row, kColLocation), rows.Text(row, kColName)),
                             rows.Icon(row) != 7);
}

void frmFind::PrintPreview() {
  if (searching_) return;
  if (results_->Shown() == 0) {
    forms::MsgBox(QStringLiteral("No data available to print!"), forms::vbCritical, QStringLiteral("ERROR!"));
    return;
  }
  // The report table is written before the preview is shown. Any exception shows an error box and
  // skips the preview.
  DescribeSearchReport(*parts_.print);
  try {
    WriteSearchReportTable(*parts_.print, Rows(), [this](const QString& text) { statusBar()->showMessage(text); });
  } catch (...) {
    forms::MsgBox(ErrorMessage(DescribeError(std::current_exception())), forms::vbCritical, QStringLiteral("ERROR!"));
    return;
  }
  ShowPrintPreview();
}

void frmFind::SaveResults() {
  if (searching_) return;
  forms::CommonDialog dialog;
  dialog.InitDir = QString::fromStdString(platform::ProgramFolder().string());
  dialog.Filter = QStringLiteral("Text Files (*.TXT)|*.TXT");
  dialog.FileName = QString::fromLatin1(kSearchResultsFile);
  dialog.DefaultExt = QStringLiteral("TXT");
  dialog.Flags |= forms::cdlOFNOverwritePrompt;
  // With CancelError set, cancelling throws vbrt::RuntimeError, and the catch below treats that as
  // cancelled.
  dialog.CancelError = true;
  dialog.Owner = this;
  try {
    dialog.ShowSave();
  } catch (const vbrt::RuntimeError&) {
    return;  // cancelled: nothing written, nothing opened
  }
  if (dialog.FileName.isEmpty()) return;
  // A nonzero result is an error number, shown with its description. The file is handed to the
  // desktop only when saving succeeded.
  if (const int number = SaveResultsFile(std::filesystem::path(dialog.FileName.toStdString()), Rows())) {
    forms::MsgBox(ErrorMessage({number, QString::fromStdU16String(vbrt::ErrorDescription(number))}),
                  forms::vbCritical, QStringLiteral("ERROR!"));
    return;
  }
  OpenWithDesktop(this, dialog.FileName);
}

void frmFind::closeEvent(QCloseEvent* event) {
  if (searching_) {
    // The walk still runs under this window: stop it and close once it has returned.
    parts_.walk->StopRequested = true;
    closeAfterSearch_ = true;
    event->ignore();
    return;
  }
  // These steps run once: lower the open-dialog count, clear the walk's date range and store the
  // name history in the settings.
  if (!unloaded_) {
    unloaded_ = true;
    --parts_.shell->OpenDialogCount;
    parts_.walk->SearchFromDate = 0;
    parts_.walk->SearchToDate = 0;
    QStringList history;
    for (int i = 0; i < lstName_->count(); ++i) history.append(lstName_->itemText(i));
    StoreHistory(history, parts_.settings->SearchHistory);
  }
  event->accept();
}

}  // namespace app::catalog
