// The add-disk dialog's widgets.
#include "frmadddisk.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QTextEdit>

#include "animation.h"
#include "appstate.h"
#include "dialogwidgets.h"
#include "forms.h"
#include "frmcategory.h"
#include "frmlogin.h"
#include "global.h"
#include "iteminfovariant.h"
#include "itemnames.h"
#include "programfolder.h"
#include "settings.h"
#include "volumes.h"
#include "walkguard.h"

namespace app::catalog {

// Widgets are built first. Then the flow is created, loaded and mirrored into the widgets, and
// only after that first Sync are the signals connected. The flow drives the dialog back through
// the AddDiskView interface this class implements.
frmAddDisk::frmAddDisk(CatalogDialogParts parts, QWidget* parent) : QDialog(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("frmAddDisk"));
  setWindowTitle(QStringLiteral("Add Disk"));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(NamedLabel("Label3", QStringLiteral("1.  Select the storage device"), this));
  auto* top = new QHBoxLayout;
  auto* driveBox = new QVBoxLayout;
  Drive1_ = new QComboBox(this);
  Drive1_->setObjectName(QStringLiteral("Drive1"));
  driveBox->addWidget(Drive1_);
  auto* lists = new QHBoxLayout;
  Dir1_ = new QListWidget(this);
  Dir1_->setObjectName(QStringLiteral("Dir1"));
  File1_ = new QListWidget(this);
  File1_->setObjectName(QStringLiteral("File1"));
  lists->addWidget(Dir1_);
  lists->addWidget(File1_);
  driveBox->addLayout(lists);
  top->addLayout(driveBox, 3);
  auto* frameMT = new QGroupBox(QStringLiteral("Media Type"), this);
  frameMT->setObjectName(QStringLiteral("frameMT"));
  auto* mt = new QGridLayout(frameMT);
  lstStandardType_ = new QComboBox(frameMT);
  lstStandardType_->setObjectName(QStringLiteral("lstStandardType"));
  btnOther_ = new QPushButton(QStringLiteral("Other..."), frameMT);
  btnOther_->setObjectName(QStringLiteral("btnOther"));
  Image1_ = new QLabel(frameMT);
  Image1_->setObjectName(QStringLiteral("Image1"));
  Image1_->setFixedSize(32, 32);
  lbSerial_ = new QLabel(frameMT);
  lbSerial_->setObjectName(QStringLiteral("lbSerial"));
  lbSerial_->setFrameShape(QFrame::StyledPanel);
  btnEditSer_ = new QPushButton(QStringLiteral("Edit"), frameMT);
  btnEditSer_->setObjectName(QStringLiteral("btnEditSer"));
  auto* label8 = NamedLabel("Label8", QStringLiteral("Serial Number:"), frameMT);
  mt->addWidget(Image1_, 0, 0);
  mt->addWidget(lstStandardType_, 0, 1);
  mt->addWidget(btnOther_, 0, 2);
  mt->addWidget(label8, 1, 0, 1, 1);
  mt->addWidget(lbSerial_, 1, 1);
  mt->addWidget(btnEditSer_, 1, 2);
  top->addWidget(frameMT, 2);
  outer->addLayout(top);

  auto* label4 = NamedLabel("Label4", QStringLiteral("2.  Specify the Disk Name, Category and Description"), this);
  outer->addWidget(label4);
  auto* form = new QFormLayout;
  dName_ = new QLineEdit(this);
  dName_->setObjectName(QStringLiteral("dName"));
  // dName_ cannot hold more than kMaxDiskNameLength characters. The textEdited handler filters
  // characters on top of that.
  dName_->setMaxLength(static_cast<int>(kMaxDiskNameLength));
  auto* label1 = NamedLabel("Label1", QStringLiteral("Disk Name:"), this);
  form->addRow(label1, dName_);
  auto* catRow = new QHBoxLayout;
  cmbCategory_ = new QComboBox(this);
  cmbCategory_->setObjectName(QStringLiteral("cmbCategory"));
  btnEditCat_ = new QPushButton(QStringLiteral("..."), this);
  btnEditCat_->setObjectName(QStringLiteral("btnEditCat"));
  chkRecursive_ = new QCheckBox(QStringLiteral("Set the same category for subitems"), this);
  chkRecursive_->setObjectName(QStringLiteral("chkRecursive"));
  catRow->addWidget(cmbCategory_, 1);
  catRow->addWidget(btnEditCat_);
  catRow->addWidget(chkRecursive_);
  auto* label2 = NamedLabel("Label2", QStringLiteral("Disk Category:"), this);
  form->addRow(label2, catRow);
  dDesc_ = new QTextEdit(this);
  dDesc_->setObjectName(QStringLiteral("dDesc"));
  dDesc_->setAcceptRichText(false);
  dDesc_->setFixedHeight(60);
  auto* label5 = NamedLabel("Label5", QStringLiteral("Disk Description:"), this);
  form->addRow(label5, dDesc_);
  outer->addLayout(form);

  picUpdate_ = new QFrame(this);
  picUpdate_->setObjectName(QStringLiteral("picUpdate"));
  picUpdate_->setFrameShape(QFrame::StyledPanel);
  auto* progress = new QHBoxLayout(picUpdate_);
  Animation1_ = NamedLabel("Animation1", QString(), picUpdate_);
  Animation1_->setFixedSize(64, 40);
  progress->addWidget(Animation1_);
  progress->addWidget(NamedLabel("Label7", QStringLiteral("Adding files process in progress ..."), picUpdate_), 1);
  // The progress panel stays hidden until the flow calls ShowProgress(true).
  picUpdate_->hide();
  outer->addWidget(picUpdate_);

  auto* buttons = new QHBoxLayout;
  auto* btnOptions = new QPushButton(QStringLiteral("&Options"), this);
  btnOptions->setObjectName(QStringLiteral("btnOptions"));
  btnOK_ = new QPushButton(QStringLiteral("&Add Disk"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setDefault(true);
  btnExit_ = new QPushButton(QStringLiteral("&Cancel"), this);
  btnExit_->setObjectName(QStringLiteral("btnExit"));
  buttons->addWidget(btnOptions);
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnExit_);
  outer->addLayout(buttons);
  // partTwo_ holds the widgets that Sync enables or disables together from partTwoEnabled. Some of
  // them are narrowed again afterwards by their own flags.
  partTwo_ = {Dir1_, File1_, label1, label2, label4, label5, label8, btnEditSer_, dName_, cmbCategory_, btnEditCat_,
              dDesc_, lbSerial_, frameMT, lstStandardType_};

  // Load.
  // A scanner the library could not make is reported where the dialog needs it (error 429).
  xcom::ComPtr<IOFileGraber> scanner;
  if (FAILED(CreateFileGraber(&scanner))) scanner.Reset();
  // The flow gets the scanner even when it is empty. CatalogFileOf takes parts_.compCtl as given.
  flow_ = std::make_unique<AddDiskFlow>(*parts_.state, static_cast<AddDiskView&>(*this), std::move(scanner), CatalogFileOf(parts_.compCtl));
  // Load must run before Sync, because Sync reads every widget's contents from the flow's inputs.
  flow_->Load();
  FillDrives();
  Sync();

  // Each handler below follows the same pattern: Read copies typed text into the flow's inputs,
  // the flow acts, and Sync writes its state back. The drive handler skips Read and stores the
  // chosen index for showEvent to reuse.
  connect(Drive1_, &QComboBox::activated, this, [this](int index) {
    parts_.state->shell.LastDriveIndex = static_cast<SHORT>(index);
    flow_->DriveChanged(DriveTextAt(*Drive1_, index));
    Sync();
  });
  connect(lstStandardType_, &QComboBox::activated, this, [this](int index) {
    Read();
    flow_->MediaTypeChosen(index);
    Sync();
  });
  connect(cmbCategory_, &QComboBox::activated, this, [this](int index) {
    Read();
    flow_->CategoryChosen(index);
    Sync();
  });
  connect(dName_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // When FilterName removes characters, the box beeps, takes the filtered text and puts the
    // cursor at its end. Unchanged text is left alone, so the cursor does not move.
    const QString filtered = AddDiskFlow::FilterName(text);
    if (filtered != text) {
      QApplication::beep();
      dName_->setText(filtered);
      dName_->setCursorPosition(static_cast<int>(filtered.size()));
    }
  });
  connect(dDesc_, &QTextEdit::textChanged, this, [this] {
    const QString t = dDesc_->toPlainText();
    // Descriptions are cut to 256 characters. setPlainText fires textChanged again, but the second
    // time the text is already short enough, so the handler stops.
    if (t.size() > 256) dDesc_->setPlainText(t.left(256));
  });
  connect(btnOther_, &QPushButton::clicked, this, [this] {
    Read();
    flow_->NewMediaType();
    Sync();
  });
  connect(btnEditSer_, &QPushButton::clicked, this, [this] {
    Read();
    flow_->EditSerial();
    Sync();
  });
  connect(btnOptions, &QPushButton::clicked, this, [this] {
    Read();
    flow_->Options();
    Sync();
  });
  connect(btnEditCat_, &QPushButton::clicked, this, [this] {
    Read();
    flow_->EditCategory();
    Sync();
  });
  // OK goes through AddDisk, which Reads and Syncs around the flow's Add. Cancel goes through
  // Unload.
  connect(btnOK_, &QPushButton::clicked, this, [this] { AddDisk(); });
  connect(btnExit_, &QPushButton::clicked, this, [this] { Unload(); });
}

// The destructor, Unload, done and closeEvent share unloaded_. Whichever runs first tells the
// flow, so Unloaded is called at most once.
frmAddDisk::~frmAddDisk() {
  if (!unloaded_) {
    unloaded_ = true;
    flow_->Unloaded();
  }
}

// WithLabel gives each item data such as "c: [label]". Sync and the drive handler pass that text
// on to the flow.
void frmAddDisk::FillDrives() { FillDriveList(*Drive1_, DriveListEntries(DriveTextForm::WithLabel)); }

void frmAddDisk::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The bounds check guards against an index stored from an earlier, longer drive list.
  const SHORT last = parts_.state->shell.LastDriveIndex;
  // The last drive used only where nothing was preselected: a preselected drive that did not
  // answer has been deselected, and stays so.
  if (flow_->Activate() && last >= 0 && last < Drive1_->count()) flow_->DriveChanged(DriveTextAt(*Drive1_, last));
  Sync();
}

// Only the name, the description and the recursive box are typed into widgets. Every other input
// is set by the flow itself from the choices handed to it.
void frmAddDisk::Read() {
  AddDiskFlow::Inputs& in = flow_->inputs();
  in.name = dName_->text();
  in.description = dDesc_->toPlainText();
  in.recursive = chkRecursive_->isChecked();
}

// Rebuilds every list and every enabled state from the flow's inputs alone. syncing_ is true only
// while the widgets are being written.
void frmAddDisk::Sync() {
  syncing_ = true;
  const AddDiskFlow::Inputs& in = flow_->inputs();
  // The drive is matched by its first two characters. No match gives -1, which clears the
  // selection.
  Drive1_->setCurrentIndex(DriveIndexIn(*Drive1_, in.drive));
  Dir1_->clear();
  Dir1_->addItems(in.rootFolders);
  File1_->clear();
  File1_->addItems(in.rootFiles);
  lstStandardType_->clear();
  lstStandardType_->addItems(in.mediaTypes);
  lstStandardType_->setCurrentIndex(in.mediaTypeIndex);
  Image1_->setPixmap(MediaTypeIcon(flow_->MediaTypeCode()).pixmap(32, 32));
  lbSerial_->setText(in.serial);
  // The name and description are written only when they differ, so a field the user is typing in
  // keeps its cursor and undo history.
  if (dName_->text() != in.name) dName_->setText(in.name);
  if (dDesc_->toPlainText() != in.description) dDesc_->setPlainText(in.description);
  cmbCategory_->clear();
  cmbCategory_->addItems(in.categories);
  cmbCategory_->setCurrentIndex(in.categoryIndex);
  // Everything is enabled first and then narrowed. This also undoes ShowProgress's disabling of
  // the buttons and the drive box, so the order of these lines matters.
  Drive1_->setEnabled(true);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setEnabled(true);
  for (QWidget* w : partTwo_) w->setEnabled(in.partTwoEnabled);
  Dir1_->setEnabled(in.dirEnabled);
  File1_->setEnabled(in.dirEnabled);
  btnOK_->setEnabled(in.okEnabled);
  // The name box, the serial edit button and the recursive box each need part two enabled as well
  // as their own flag.
  dName_->setEnabled(in.partTwoEnabled && in.nameEnabled);
  btnEditSer_->setEnabled(in.partTwoEnabled && in.serialEditEnabled);
  btnOther_->setEnabled(in.otherEnabled);
  chkRecursive_->setEnabled(in.partTwoEnabled && in.recursiveEnabled);
  chkRecursive_->setChecked(in.recursive);
  syncing_ = false;
}

// unloaded_ is checked after Add because Add can lead to the dialog unloading. Sync then stays
// away from a dialog that is closing.
void frmAddDisk::AddDisk() {
  Read();
  flow_->Add();
  if (!unloaded_) Sync();
}

// Called by the flow around the scan. Showing the panel disables every button and the drive box;
// hiding it leaves them disabled until the next Sync.
void frmAddDisk::ShowProgress(bool show) {
  picUpdate_->setVisible(show);
  // While the scanner runs nothing of the dialog can be used; Sync enables it again.
  for (QWidget* w : findChildren<QPushButton*>()) w->setEnabled(!show);
  Drive1_->setEnabled(!show);
  if (show) {
    PlayAnimation(Animation1_, movie_, "filecopy.avi");
    repaint();
    // Paint the panel once before the scan; nothing else runs meanwhile.
    WalkGuard guard({});
    forms::DoEvents();
  } else {
    StopAnimation(movie_);
  }
}

// QDialog::done is called directly, past this class's done, since the flow has already been told.
void frmAddDisk::Unload() {
  if (!unloaded_) {
    unloaded_ = true;
    flow_->Unloaded();
  }
  hide();
  QDialog::done(QDialog::Rejected);
}

// Same single notification as Unload, for dialog results set by any other path.
void frmAddDisk::done(int r) {
  if (!unloaded_) {
    unloaded_ = true;
    flow_->Unloaded();
  }
  QDialog::done(r);
}

// Closing from the title bar notifies the flow the same single time.
void frmAddDisk::closeEvent(QCloseEvent* event) {
  if (!unloaded_) {
    unloaded_ = true;
    flow_->Unloaded();
  }
  QDialog::closeEvent(event);
}

// Without a compCtl there is no browser, so nothing is refreshed.
void frmAddDisk::RefreshBrowser() {
  if (parts_.compCtl) parts_.compCtl->Refresh();
}

void frmAddDisk::SelectInBrowser(const QString& name) { app::catalog::SelectInBrowser(parts_, name); }

void frmAddDisk::ShowUpdateDialog() { app::catalog::ShowUpdateDialog(parts_, parentWidget()); }

// The options callback receives the media type name here. ShowOptions passes an empty string for
// the general options instead.
void frmAddDisk::ShowSerialOptions(const QString& mediaTypeName) {
  if (parts_.showOptions) parts_.showOptions(mediaTypeName);
}

void frmAddDisk::ShowOptions() {
  if (parts_.showOptions) parts_.showOptions(QString());
}

// Opens the category editor modally, passing SaveSettings as its save callback. Returns whatever
// ChosenCategory holds once the editor closes.
QString frmAddDisk::EditCategories() {
  frmCategory editor(parts_.state->settings, [this] { SaveSettings(); }, this);
  forms::ShowModal(&editor, this);
  return editor.ChosenCategory;
}

// The answer is read from the shared prompt state after the modal prompt closes. The 20-character
// limit matches the description text shown to the user.
QString frmAddDisk::AskMediaTypeName() {
  frmLogin prompt(this, parts_.compCtl, parts_.state->login, parts_.state->prompt);
  prompt.SetFormType(kTextForm);
  prompt.SetDescription(QStringLiteral("Please enter the Media Type below (maximum 20-characters)."));
  prompt.SetCaption(QStringLiteral("Media Type:"));
  prompt.SetMaxLen(20);
  forms::ShowModal(&prompt, this);
  return parts_.state->prompt.PromptValue;
}

void frmAddDisk::FocusName() { dName_->setFocus(); }

// Failures to save are reported through SaveSettingsReportingFailure rather than returned.
void frmAddDisk::SaveSettings() { SaveSettingsReportingFailure(parts_.state->settings); }

}  // namespace app::catalog
