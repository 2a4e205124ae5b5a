// The print half's widgets: label pages and the directory report page over PrintHalf.
#include "printhalfpage.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

#include "appstate.h"
#include "dialogwidgets.h"
#include "forms.h"
#include "walkguard.h"
#include "windowlinks.h"

namespace app::catalog {

namespace {
// Hourglass while a listing runs.
struct Busy {
  // The hourglass is restored when the scope ends, even if the listing throws.
  Busy() { forms::SetScreenMousePointer(forms::vbHourglass); }
  ~Busy() { forms::SetScreenMousePointer(forms::vbDefault); }
};
}  // namespace

// The stacked widget holds the label pages at index 0 and the directory report at index 1; the
// visible buttons follow the current page.
PrintHalfPage::PrintHalfPage(AppState& state, ICompCtl* compCtl, ProgressTarget* progress, QWidget* parent)
    : QWidget(parent), state_(state), half_(state, compCtl, progress) {
  auto* outer = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  // The label pages (picPage2).
  auto* labels = new QWidget(pages_);
  labels->setObjectName(QStringLiteral("picPage2"));
  auto* lbox = new QVBoxLayout(labels);
  ctlTab_ = new QTabWidget(labels);
  ctlTab_->setObjectName(QStringLiteral("ctlTab"));
  auto* rpts = new QWidget(ctlTab_);
  rpts->setObjectName(QStringLiteral("picRpts"));
  auto* rbox = new QVBoxLayout(rpts);
  const QStringList titles = ReportTypeTitles();
  // Mouse tracking delivers MouseMove events without a button held, and the event filter uses them
  // for hover and double-click on the four type buttons.
  for (int i = 0; i < 4; ++i) {
    auto* type = types_[i] = new QRadioButton(titles[i], rpts);
    // Each button is named lbRptType0 to lbRptType3; ShowFor looks up lbRptType1 by this name.
    type->setObjectName(QStringLiteral("lbRptType%1").arg(i));
    type->setChecked(i == 0);
    type->setMouseTracking(true);
    type->installEventFilter(this);
    connect(type, &QRadioButton::clicked, this, [this, i] { ChooseType(i); });
    rbox->addWidget(type);
  }
  lbSelected_ = NamedLabel("lbSelected", titles[0].toUpper(), rpts);
  lbExpl_ = NamedLabel("lbExpl", ReportDescriptions()[0], rpts);
  lbExpl_->setWordWrap(true);
  lbSummary_ = NamedLabel("lbSummary", QString(), rpts);
  // Plain text makes file names that contain markup display literally.
  lbSummary_->setTextFormat(Qt::PlainText);
  rbox->addWidget(lbSelected_);
  rbox->addWidget(lbExpl_);
  rbox->addWidget(lbSummary_);
  auto* printTo = new QHBoxLayout;
  lblPrintTo_ = NamedLabel("lblPrintTo", QStringLiteral("Print To:"), rpts);
  lstPrintTo_ = new QComboBox(rpts);
  lstPrintTo_->setObjectName(QStringLiteral("lstPrintTo"));
  lstPrintTo_->addItems({QStringLiteral("ZipSlip"), QStringLiteral("Zip Case Insert Replacement"),
                         QStringLiteral("Zip Disk Labels (Avery 8925, 5925)")});
  printTo->addWidget(lblPrintTo_);
  printTo->addWidget(lstPrintTo_, 1);
  rbox->addLayout(printTo);
  rbox->addStretch(1);
  // Picking the index that is already stored does nothing; any other choice resets the stock
  // choice before the new index is stored.
  connect(lstPrintTo_, &QComboBox::activated, this, [this](int k) {
    if (k == state_.print.PrintToIndex) return;
    SetStockChoiceState(0);
    state_.print.PrintToIndex = static_cast<SHORT>(k);
  });
  ctlTab_->addTab(rpts, QStringLiteral("Report Type"));

  lstResult_ = new QTreeWidget(ctlTab_);
  lstResult_->setObjectName(QStringLiteral("lstResult"));
  lstResult_->setRootIsDecorated(false);
  lstResult_->setColumnCount(kListColumnCount);
  lstResult_->setHeaderLabels(ListColumnTitles());
  // Columns from kListFilledColumns onward are hidden.
  for (int c = kListFilledColumns; c < kListColumnCount; ++c) lstResult_->setColumnHidden(c, true);
  lstResult_->header()->setSectionsClickable(true);
  // ToggleColumnSort flips the column's stored order (1 means descending) and returns -1 for a
  // column out of range. Only the widget rows are reordered; the model's item order is left as it
  // is.
  connect(lstResult_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    const int order = half_.List().ToggleColumnSort(c);
    if (order < 0) return;
    const Qt::SortOrder qtOrder = order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    lstResult_->header()->setSortIndicatorShown(true);
    lstResult_->header()->setSortIndicator(c, qtOrder);
    lstResult_->sortItems(c, qtOrder);
  });
  // ShowList sets check states with filling_ set, so those changes are ignored here. Each row's
  // user data holds its index in Items(), which still points to the right item after the widget is
  // sorted.
  connect(lstResult_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (filling_) return;
    const int row = item->data(0, Qt::UserRole).toInt();
    half_.List().Items()[row].checked = item->checkState(0) == Qt::Checked;
  });
  ctlTab_->addTab(lstResult_, QStringLiteral("Sort Files"));

  auto* treePage = new QWidget(ctlTab_);
  auto* tbox = new QVBoxLayout(treePage);
  ctlTree_ = new QTreeWidget(treePage);
  ctlTree_->setObjectName(QStringLiteral("ctlTree"));
  ctlTree_->setHeaderHidden(true);
  // SetChecked passes the check down to every descendant, so every widget item is then redrawn
  // from the model. filling_ stops those redraws from re-entering this handler.
  connect(ctlTree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (filling_) return;
    const int node = item->data(0, Qt::UserRole).toInt();
    half_.Tree().SetChecked(node, item->checkState(0) == Qt::Checked);
    filling_ = true;
    for (size_t n = 0; n < treeItems_.size(); ++n)
      treeItems_[n]->setCheckState(0, half_.Tree().At(static_cast<int>(n)).checked ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  });
  tbox->addWidget(ctlTree_);
  auto* chkFolders = new QCheckBox(QStringLiteral("Folders only"), treePage);
  chkFolders->setObjectName(QStringLiteral("chkFolders"));
  // Changing "Folders only" clears both views and refills them under the new walk flag; a click
  // that leaves the state unchanged is ignored.
  connect(chkFolders, &QCheckBox::clicked, this, [this](bool on) {
    if (on == state_.walk.FoldersOnly) return;
    state_.walk.FoldersOnly = on;
    half_.List().Clear();
    half_.Tree().Clear();
    Busy busy;
    Caption(QStringLiteral("Preparing File View . . ."));
    half_.FillList();
    half_.FillTree();
    ShowList();
    ShowTree();
  });
  tbox->addWidget(chkFolders);
  ctlTab_->addTab(treePage, QStringLiteral("Tree View"));
  connect(ctlTab_, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
  lbox->addWidget(ctlTab_);
  pages_->addWidget(labels);

  // The directory report page (picPrintHDPage).
  auto* reports = new QWidget(pages_);
  reports->setObjectName(QStringLiteral("picPrintHDPage"));
  auto* dbox = new QVBoxLayout(reports);
  auto* layoutBox = new QGroupBox(QStringLiteral("Report Layout"), reports);
  auto* lay = new QVBoxLayout(layoutBox);
  optPrnListView_ = new QRadioButton(QStringLiteral("List (with location)"), layoutBox);
  optPrnListView_->setObjectName(QStringLiteral("optPrnListView"));
  optPrnListView_->setChecked(true);
  auto* optPrnTreeView = new QRadioButton(QStringLiteral("Tree"), layoutBox);
  optPrnTreeView->setObjectName(QStringLiteral("optPrnTreeView"));
  lay->addWidget(optPrnListView_);
  lay->addWidget(optPrnTreeView);
  dbox->addWidget(layoutBox);
  auto* framSortBy = new QGroupBox(QStringLiteral("Sort By"), reports);
  framSortBy->setObjectName(QStringLiteral("framSortBy"));
  auto* sort = new QHBoxLayout(framSortBy);
  lstSortBy_ = new QComboBox(framSortBy);
  lstSortBy_->setObjectName(QStringLiteral("lstSortBy"));
  lstSortBy_->addItems({QStringLiteral("Name"), QStringLiteral("Serial #"), QStringLiteral("Location"),
                        QStringLiteral("Type"), QStringLiteral("Date Modified"), QStringLiteral("Note")});
  optSortAscending_ = new QRadioButton(QStringLiteral("Ascending"), framSortBy);
  optSortAscending_->setObjectName(QStringLiteral("optSortOrder0"));
  optSortAscending_->setChecked(true);
  auto* descending = new QRadioButton(QStringLiteral("Descending"), framSortBy);
  descending->setObjectName(QStringLiteral("optSortOrder1"));
  sort->addWidget(lstSortBy_, 1);
  sort->addWidget(optSortAscending_);
  sort->addWidget(descending);
  dbox->addWidget(framSortBy);
  // Sort By is enabled only while the list layout is checked, matching Preview, which sorts only
  // that layout.
  connect(optPrnListView_, &QRadioButton::toggled, framSortBy, &QWidget::setEnabled);
  optCurDir_ = new QCheckBox(QStringLiteral("This folder only"), reports);
  optCurDir_->setObjectName(QStringLiteral("optCurDir"));
  chkShowFolders1_ = new QCheckBox(QStringLiteral("Folders only"), reports);
  chkShowFolders1_->setObjectName(QStringLiteral("chkShowFolders1"));
  dbox->addWidget(optCurDir_);
  dbox->addWidget(chkShowFolders1_);
  dbox->addStretch(1);
  pages_->addWidget(reports);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // The label page's Print and the report page's Preview buttons carry the same caption; only one
  // of them is visible at a time.
  auto* btnPrint = btnPrint_ = new QPushButton(QStringLiteral("&Print Preview"), this);
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  auto* btnPreview = btnPreview_ = new QPushButton(QStringLiteral("&Print Preview"), this);
  btnPreview->setObjectName(QStringLiteral("btnPreview"));
  btnExit_ = new QPushButton(QStringLiteral("&Exit"), this);
  btnExit_->setObjectName(QStringLiteral("btnExit"));
  buttons->addWidget(btnPrint);
  buttons->addWidget(btnPreview);
  buttons->addWidget(btnExit_);
  outer->addLayout(buttons);
  // Filling here, when the type needs the list, lets the caption appear before the work starts;
  // Print would otherwise fill the list itself.
  connect(btnPrint, &QPushButton::clicked, this, [this] {
    Busy busy;
    if (state_.print.ReportType != 4 && half_.List().Empty()) {
      Caption(QStringLiteral("Processing Files . . ."));
      half_.FillList();
    }
    half_.Print();
  });
  connect(btnPreview, &QPushButton::clicked, this, [this] {
    Busy busy;
    half_.Preview(Options());
  });
  connect(pages_, &QStackedWidget::currentChanged, this, [this, btnPrint, btnPreview](int page) {
    btnPrint->setVisible(page == 0);
    btnPreview->setVisible(page == 1);
  });
  // The stack opens on page 0, so the report page's button starts hidden.
  btnPreview->hide();
}

void PrintHalfPage::ShowFor(SHORT labelMedium, bool zipStock) {
  // Medium 0, the directory report, gets the report page; every label medium gets the label pages.
  pages_->setCurrentIndex(labelMedium == 0 ? 1 : 0);
  lstPrintTo_->setVisible(zipStock);
  lblPrintTo_->setVisible(zipStock);
  if (zipStock) lstPrintTo_->setCurrentIndex(state_.print.PrintToIndex);
  chkShowFolders1_->setChecked(state_.walk.FoldersOnly);
  // The sort entries depend on whether a directory is being printed, so the list is rebuilt on
  // each call and starts at Name.
  lstSortBy_->clear();
  lstSortBy_->addItems(half_.SortFieldTitles());
  lstSortBy_->setCurrentIndex(0);
  // The second report type needs the floppy or Zip label's room.
  if (auto* second = findChild<QRadioButton*>(QStringLiteral("lbRptType1")))
    second->setEnabled(labelMedium == 1 || labelMedium == 2);
}

PrintHalfPage::~PrintHalfPage() = default;

void PrintHalfPage::SetProgressPopup(ProgressTarget* progress, std::function<void(bool)> show, QWidget* stop,
                                     std::function<void()> stopRequest) {
  progress_ = progress;
  half_.SetProgress(progress);
  // Turning on shows the panel and then creates a WalkGuard over the stop widget; turning off
  // destroys the guard before hiding the panel.
  half_.SetProgressPopup([this, show = std::move(show), stop, stopRequest = std::move(stopRequest)](bool on) {
    if (on) {
      if (show) show(true);
      guard_ = std::make_unique<WalkGuard>(QList<QObject*>{stop}, stopRequest);
    } else {
      guard_.reset();
      if (show) show(false);
    }
  });
}

// Buttons that are still null are skipped.
void PrintHalfPage::EnableCommands(bool enabled) {
  for (QPushButton* b : {btnPrint_, btnPreview_, btnExit_})
    if (b) b->setEnabled(enabled);
}

void PrintHalfPage::Caption(const QString& text) {
  if (progress_) progress_->SetProcessMessage(text);
}

void PrintHalfPage::SetSummary(const QString& text) {
  QString shown = text;
  // Summary text marks line breaks with \r, as the report titles do, and the label needs \n.
  lbSummary_->setText(shown.replace(u'\r', u'\n'));
}

void PrintHalfPage::ShowTypeTexts(int index) {
  lbSelected_->setText(ReportTypeTitles()[index].toUpper());
  lbExpl_->setText(ReportDescriptions()[index]);
}

// The model is updated first. The radio button is then checked, which matters when the type was
// chosen by double-click, and both views are redrawn because check-box visibility depends on the
// type.
void PrintHalfPage::ChooseType(int index) {
  half_.ChooseReportType(index);
  types_[index]->setChecked(true);
  ShowTypeTexts(index);
  ShowList();
  ShowTree();
}

// Texts and underlines are redrawn only when the hover lands on a different type.
void PrintHalfPage::HoverType(int index) {
  if (!half_.HoverReportType(index)) return;
  ShowTypeTexts(index);
  // The hover mark: the title under the pointer is underlined.
  for (int i = 0; i < static_cast<int>(types_.size()); ++i) {
    QFont font = types_[i]->font();
    font.setUnderline(i == index);
    types_[i]->setFont(font);
  }
}

// Objects other than the type buttons pass straight through to the base filter.
bool PrintHalfPage::eventFilter(QObject* watched, QEvent* event) {
  const auto at = std::find(types_.begin(), types_.end(), watched);
  if (at == types_.end()) return QWidget::eventFilter(watched, event);
  const int index = static_cast<int>(at - types_.begin());
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
      // A disabled type, such as lbRptType1 for some media, shows no hover.
      if (types_[index]->isEnabled()) HoverType(index);
      break;
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      // The first click chose the type; the second prints it, as Print does.
      ChooseType(index);
      btnPrint_->click();
      // Returning true consumes the double-click, so the button does not handle it as well.
      return true;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void PrintHalfPage::TabChanged(int index) {
  // Only the first tab offers Exit; the other tabs offer a way back.
  btnExit_->setText(index == 0 ? QStringLiteral("&Exit") : QStringLiteral("<< &Back"));
  // The tab that is opened decides whether Print takes its selection from the list (tab 1) or the
  // tree (tab 2); each view is filled the first time it is opened.
  if (index == 1) {
    half_.SetFromTree(false);
    if (half_.List().Empty()) {
      Busy busy;
      Caption(QStringLiteral("Sorting Files . . ."));
      half_.FillList();
    }
    ShowList();
  } else if (index == 2) {
    half_.SetFromTree(true);
    if (half_.Tree().Empty()) {
      Busy busy;
      Caption(QStringLiteral("Preparing Tree View . . ."));
      half_.FillTree();
    }
    ShowTree();
  }
}

void PrintHalfPage::ShowList() {
  // filling_ keeps the check states set below from being written back by the itemChanged handler.
  filling_ = true;
  lstResult_->clear();
  const auto& items = half_.List().Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const ListingItem& it = items[i].item;
    auto* row = new QTreeWidgetItem(lstResult_, ListColumnTexts(it));
    row->setData(0, Qt::UserRole, static_cast<int>(i));
    // Check boxes are shown only while CheckBoxes() is on; other rows have no check state.
    if (half_.CheckBoxes()) row->setCheckState(0, items[i].checked ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

void PrintHalfPage::ShowTree() {
  filling_ = true;
  ctlTree_->clear();
  treeItems_.clear();
  const auto& nodes = half_.Tree().Nodes();
  treeItems_.resize(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    QTreeWidgetItem* item =
        nodes[n].parent < 0 ? new QTreeWidgetItem(ctlTree_) : new QTreeWidgetItem(treeItems_[nodes[n].parent]);
    item->setText(0, nodes[n].text);
    item->setData(0, Qt::UserRole, static_cast<int>(n));
    if (half_.CheckBoxes()) item->setCheckState(0, nodes[n].checked ? Qt::Checked : Qt::Unchecked);
    treeItems_[n] = item;
  }
  // Only the root is expanded at first.
  if (!treeItems_.empty()) treeItems_[0]->setExpanded(true);
  filling_ = false;
}

DirectoryReportOptions PrintHalfPage::Options() const {
  DirectoryReportOptions o;
  o.listLayout = optPrnListView_->isChecked();
  o.foldersOnly = chkShowFolders1_->isChecked();
  o.currentLevel = optCurDir_->isChecked();
  o.ascending = optSortAscending_->isChecked();
  // The combo index lines up with SortFieldTitles, and so with the sort fields that Preview
  // chooses from.
  o.sortField = lstSortBy_->currentIndex();
  return o;
}

}  // namespace app::catalog
