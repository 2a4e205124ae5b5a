// The forms services: the scripted implementation a widget test drives, the process-wide
// current instance, and the Qt implementation answered from the event loop.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "forms.h"
#include "qtforms.h"
#include "scriptedforms.h"
#include "vbrt.h"
#include "windowplacement.h"

using namespace forms;

namespace {

// A window whose buttons ask what the program's windows ask.
class AskingWindow : public QWidget {
 public:
  // Builds two buttons whose click handlers call the forms services directly, so a test can drive
  // them with mouse clicks and read the outcome from the public fields below.
  AskingWindow() {
    setObjectName(QStringLiteral("frmAsking"));
    auto* layout = new QVBoxLayout(this);
    ask = new QPushButton(QStringLiteral("Ask"), this);
    save = new QPushButton(QStringLiteral("Save"), this);
    layout->addWidget(ask);
    layout->addWidget(save);
    // Asks twice in one click, a message box and then an input box, so a script must answer both
    // in that order before the handler returns.
    connect(ask, &QPushButton::clicked, this, [this] {
      answer = MsgBox(QStringLiteral("The disk you are trying to add already exists in your library. Would you like to "
                                     "update it now?"),
                      vbYesNo + vbQuestion);
      name = InputBox(QStringLiteral("Media type:"), QStringLiteral("Add Removable Media Type"), QStringLiteral("Zip"));
    });
    // Cancelling the save surfaces as a vbrt::RuntimeError, which is caught here so that its
    // number lands in `error` and `saved` stays empty.
    connect(save, &QPushButton::clicked, this, [this] {
      CommonDialog dlg;
      dlg.DialogTitle = QStringLiteral("Save Custom Template");
      dlg.FileName = QStringLiteral("*.DKT");
      dlg.DefaultExt = QStringLiteral("DKT");
      dlg.Flags = 32774;
      try {
        dlg.ShowSave();
        saved = dlg.FileName;
      } catch (const vbrt::RuntimeError& e) {
        error = e.number();
      }
    });
  }
  QPushButton* ask;
  QPushButton* save;
  // Zero until a click runs the ask handler; afterwards it holds the button code MsgBox returned.
  int answer = 0;
  QString name;
  QString saved;
  // Stays zero unless ShowSave throws, in which case it holds the error number.
  int error = 0;
};

// Presses a button of the application's modal dialog once the event loop runs it.
void AnswerModalLater(std::function<void(QWidget*)> act) {
  // A zero-delay timer fires only once the modal's own event loop is running. If no modal is up
  // yet, it tries once more after 10 ms, and on that retry `act` gets whatever is active, which
  // may be nullptr.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      QTimer::singleShot(10, [act] { act(QApplication::activeModalWidget()); });
      return;
    }
    act(modal);
  });
}

// The printer dialog as the preview's Print primes it for a five-page document on the PDF
// printer: the range is chosen, from and to the current page.
PrinterDialogRequest PagedPrint(WORD currentPage) {
  // The preview asks for a page range from `currentPage` to `currentPage`. For example,
  // PagedPrint(3) asks for pages 3 to 3 out of 1 to 5.
  PrinterDialogRequest r;
  r.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION | PD_PAGENUMS;
  r.FromPage = currentPage;
  r.ToPage = currentPage;
  r.MinPage = 1;
  r.MaxPage = 5;
  r.DeviceName = QStringLiteral("PDF");
  return r;
}

QAbstractButton* ButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  // Returns nullptr when the widget is not a QMessageBox or has no such button.
  auto* mb = qobject_cast<QMessageBox*>(box);
  return mb ? mb->button(which) : nullptr;
}

}  // namespace

// Each slot installs an implementation with ScopedForms for its own scope, so the process-wide
// current instance returns to the Qt one between slots.
class FormsTest : public QObject {
  Q_OBJECT

 private:
  // Every failure the scripted implementation reports during one test function, in the order they
  // happened; init empties it.
  std::vector<QString> failures;
  // The handler appends instead of failing the test, so a test can count failures and check that a
  // call still returned.
  ScriptedForms::FailureHandler Record() {
    return [this](const QString& m) { failures.push_back(m); };
  }

 private slots:
  void init() { failures.clear(); }

  void scriptedWindowAnswersWithoutBlocking() {
    // Expectations are queued in the order the window will raise its modals: the message, then the
    // input, then the save dialog.
    ScriptedForms script(Record());
    ScopedForms use(script);
    script.ExpectMessage(vbYes, QStringLiteral("already exists"))
        .ExpectInput(QStringLiteral("Zip 250"), QStringLiteral("Media type"))
        .ExpectSave(std::nullopt, QStringLiteral("Custom Template"));

    AskingWindow w;
    w.show();
    QTest::mouseClick(w.ask, Qt::LeftButton);
    QCOMPARE(w.answer, vbYes);
    QCOMPARE(w.name, QStringLiteral("Zip 250"));
    QTest::mouseClick(w.save, Qt::LeftButton);
    // The scripted cancel of the save dialog reaches the window as this error number through its
    // catch block.
    QCOMPARE(w.error, 32755);
    QVERIFY(w.saved.isEmpty());
    QVERIFY(script.Done());

    // Shown() records each modal in the order it was raised, including the parameters the caller
    // passed.
    const auto& shown = script.Shown();
    QCOMPARE(shown.size(), size_t(3));
    // MsgBox was given no title, so this is the default title the implementation filled in.
    QCOMPARE(shown[0].title, QStringLiteral("Xendora"));
    QCOMPARE(shown[0].buttons, vbYesNo + vbQuestion);
    QCOMPARE(shown[1].title, QStringLiteral("Add Removable Media Type"));
    // For the input box the record keeps the default text, "Zip", in its fileName field.
    QCOMPARE(shown[1].fileName, QStringLiteral("Zip"));
    QCOMPARE(shown[2].fileName, QStringLiteral("*.DKT"));
    QCOMPARE(shown[2].flags, LONG(32774));
  }

  void cancelLeavesTheDialogAsItWas() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    // Two cancelled opens let one dialog be tried with CancelError off and then on; the cancelled
    // input box returns an empty string.
    script.ExpectOpen(std::nullopt).ExpectOpen(std::nullopt).ExpectInput(std::nullopt);
    CommonDialog dlg;
    dlg.FileName = QStringLiteral("*.DKC");
    dlg.CancelError = false;
    dlg.ShowOpen();
    // With CancelError false the cancel returns quietly and FileName keeps the pattern it held
    // before.
    QCOMPARE(dlg.FileName, QStringLiteral("*.DKC"));
    dlg.CancelError = true;
    bool raised = false;
    try {
      dlg.ShowOpen();
    } catch (const vbrt::RuntimeError& e) {
      raised = e.number() == vbrt::ErrCancelSelected;
    }
    QVERIFY(raised);
    QCOMPARE(InputBox(QStringLiteral("Zoom:")), QString());
    QVERIFY(script.Done());
  }

  void saveAddsTheDefaultExtension() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    // The first answer has no extension, so DefaultExt is appended as given: "/tmp/labels" becomes
    // "/tmp/labels.DKT". The second already ends in ".dkt", so it is kept exactly, in lower case.
    script.ExpectSave(QStringLiteral("/tmp/labels")).ExpectSave(QStringLiteral("/tmp/labels.dkt"));
    CommonDialog dlg;
    dlg.DefaultExt = QStringLiteral("DKT");
    dlg.ShowSave();
    QCOMPARE(dlg.FileName, QStringLiteral("/tmp/labels.DKT"));
    // FileTitle is the name part of FileName, without the directory.
    QCOMPARE(dlg.FileTitle, QStringLiteral("labels.DKT"));
    dlg.ShowSave();
    QCOMPARE(dlg.FileName, QStringLiteral("/tmp/labels.dkt"));
  }

  // Each row pairs a button set with the answer returned when nothing was scripted: vbOK for OK
  // only, vbCancel where Cancel is offered, and vbNo for Yes/No.
  void unexpectedModalsFailInsteadOfBlocking_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("OK only") << vbOKOnly << vbOK;
    QTest::newRow("OK/Cancel") << vbOKCancel + vbExclamation << vbCancel;
    QTest::newRow("Yes/No") << vbYesNo + vbQuestion << vbNo;
    QTest::newRow("Yes/No/Cancel") << vbYesNoCancel << vbCancel;
  }
  void unexpectedModalsFailInsteadOfBlocking() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    ScriptedForms script(Record());
    ScopedForms use(script);
    // With no expectation queued, MsgBox does not block; it reports one failure naming the prompt
    // and returns the fallback answer.
    QCOMPARE(MsgBox(QStringLiteral("Compression proccess is completed successfully."), buttons), answer);
    QCOMPARE(failures.size(), size_t(1));
    QVERIFY(failures[0].contains(QStringLiteral("Compression")));
    // Done() is false after a failure, even though no expectations were ever queued.
    QVERIFY(!script.Done());
  }

  void mismatchedAnswersAreReported() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    // The queued answer belongs to an input box; what follows checks that a message box neither
    // consumes it nor blocks.
    script.ExpectInput(QStringLiteral("x"));
    QCOMPARE(MsgBox(QStringLiteral("Invalid Password, try again!"), vbOKOnly, QStringLiteral("Login")), vbOK);
    QCOMPARE(failures.size(), size_t(1));  // a message box where an input box was expected
    QCOMPARE(script.Pending(), size_t(1));  // the answer waits for its own modal
    QCOMPARE(InputBox(QStringLiteral("Name")), QStringLiteral("x"));

    script.ExpectMessage(vbYes, QStringLiteral("overwrite"));
    // "Delete it?" lacks the text "overwrite", so this is a failure and the Yes/No fallback vbNo
    // is returned. The expectation stays queued.
    QCOMPARE(MsgBox(QStringLiteral("Delete it?"), vbYesNo), vbNo);
    QCOMPARE(failures.size(), size_t(2));  // a prompt without the expected text
    // The queue now holds the waiting "overwrite" Yes and a bare Yes. The next prompt contains
    // "overwrite" and takes the first; the OK-only box cannot answer Yes, so it fails and returns
    // vbOK.
    script.ExpectMessage(vbYes);  // the waiting one, and one that offers no Yes button
    QCOMPARE(MsgBox(QStringLiteral("Would you like to overwrite files?"), vbYesNo), vbYes);
    QCOMPARE(MsgBox(QStringLiteral("Done."), vbOKOnly), vbOK);
    QCOMPARE(failures.size(), size_t(3));
  }

  void answersLeftOverAreReported() {
    {
      ScriptedForms script(Record());
      script.ExpectMessage(vbOK, QStringLiteral("never shown"));
    }
    QCOMPARE(failures.size(), size_t(1));
    QVERIFY(failures[0].contains(QStringLiteral("never shown")));
  }

  void modalWindowsRunTheirScript() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    // A plain QDialog named like a program form; ExpectWindow matches the modal by objectName.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmLogin"));
    auto* entry = new QLineEdit(&dialog);
    entry->setObjectName(QStringLiteral("txtPassword"));
    QString typed;
    QObject::connect(&dialog, &QDialog::accepted, [&] { typed = entry->text(); });

    // The script runs while the window is modal: it types into the named child and accepts, and
    // ShowModal then returns the dialog's result.
    script.ExpectWindow(QStringLiteral("frmLogin"), [](QWidget* form) {
      form->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("secret"));
      qobject_cast<QDialog*>(form)->accept();
    });
    QCOMPARE(ShowModal(&dialog), int(QDialog::Accepted));
    QCOMPARE(typed, QStringLiteral("secret"));
    QVERIFY(!dialog.isVisible());

    // A script that leaves the window open is a failure; the window is closed.
    script.ExpectWindow(QStringLiteral("frmLogin"), [](QWidget*) {});
    // A script that neither accepts nor closes the window produces one failure; ShowModal closes
    // the window and returns Rejected.
    QCOMPARE(ShowModal(&dialog), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(failures.size(), size_t(1));

    // A window nobody expected is closed untouched.
    QWidget other;
    other.setObjectName(QStringLiteral("frmPrint"));
    // A plain QWidget with no queued expectation is closed without being touched, returns 0, and
    // adds the second failure.
    QCOMPARE(ShowModal(&other), 0);
    QCOMPARE(failures.size(), size_t(2));
    // Both expectations were consumed above, so this false comes from the failures recorded, not
    // from leftover answers.
    QVERIFY(script.Done() == false);
  }

  void printerDialogChoices() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    PrinterDialogRequest r = PagedPrint(3);

    // A cancelled choice returns false and leaves the request's flags as asserted next.
    script.ExpectPrinter(std::nullopt);
    QVERIFY(!ShowPrinterDialog(r));
    QCOMPARE(r.Flags, DWORD(0x40006));

    PrinterChoice range;
    // A chosen range sets PD_PAGENUMS together with FromPage, ToPage and Copies in the request:
    // pages 3 to 4, two copies.
    range.pages = std::make_pair(WORD(3), WORD(4));
    range.copies = 2;
    script.ExpectPrinter(range);
    QVERIFY(ShowPrinterDialog(r));
    QVERIFY(r.Flags & PD_PAGENUMS);
    QCOMPARE(r.FromPage, WORD(3));
    QCOMPARE(r.ToPage, WORD(4));
    QCOMPARE(r.Copies, SHORT(2));

    // A default PrinterChoice has no pages, which means all pages, so PD_PAGENUMS is cleared.
    PrinterChoice all;
    script.ExpectPrinter(all);
    QVERIFY(ShowPrinterDialog(r));
    QVERIFY(!(r.Flags & PD_PAGENUMS));

    // A single-page print offers no range: a script choosing one is told so.
    PrinterDialogRequest single;
    single.Flags = 0x40004;
    script.ExpectPrinter(range);
    QVERIFY(!ShowPrinterDialog(single));
    QCOMPARE(failures.size(), size_t(1));
  }

  void folderBrowserCancelKeepsThePath() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    // A cancel followed by a chosen folder shows that the path argument is written only when a
    // folder is chosen.
    script.ExpectFolder(std::nullopt).ExpectFolder(QStringLiteral("/media/zip"));
    QString path = QStringLiteral("/home/user");
    QVERIFY(!BrowseForFolder(path, QStringLiteral("Select a Directory")));
    QCOMPARE(path, QStringLiteral("/home/user"));
    QVERIFY(BrowseForFolder(path, QStringLiteral("Select a Directory")));
    QCOMPARE(path, QStringLiteral("/media/zip"));
  }

  void fontAndColourDialogs() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    FontChoice f;
    f.name = QStringLiteral("Arial");
    f.size = 10.5;
    f.bold = true;
    // FontChoice carries the colour too; ShowFont copies it into dlg.Color together with the name,
    // size and bold.
    f.color = 0x0000FF;
    script.ExpectFont(f).ExpectFont(std::nullopt).ExpectColor(LONG(0x00FF00));
    CommonDialog dlg;
    dlg.Flags = 259;
    dlg.ShowFont();
    QCOMPARE(dlg.FontName, QStringLiteral("Arial"));
    QCOMPARE(dlg.FontSize, 10.5);
    QVERIFY(dlg.FontBold);
    QCOMPARE(dlg.Color, LONG(0x0000FF));
    bool cancelled = false;
    try {
      // The second ShowFont is scripted as a cancel, which raises here, and the font fields keep
      // their earlier values.
      dlg.ShowFont();
    } catch (const vbrt::RuntimeError& e) {
      cancelled = e.number() == 32755;
    }
    QVERIFY(cancelled);
    QCOMPARE(dlg.FontName, QStringLiteral("Arial"));
    dlg.ShowColor();
    QCOMPARE(dlg.Color, LONG(0x00FF00));
  }

  void doEventsAndPointer() {
    ScriptedForms script(Record());
    ScopedForms use(script);
    bool stop = false;
    // DoEvents runs the script's callback, which lets a test reach a loop that polls for a stop
    // flag between steps.
    script.OnDoEvents([&] { stop = true; });
    SetScreenMousePointer(vbHourglass);
    DoEvents();
    QVERIFY(stop);
    QCOMPARE(script.DoEventsCount(), 1);
    // The scripted implementation records the screen pointer so that it can be read back without a
    // real cursor.
    QCOMPARE(ScreenMousePointer(), vbHourglass);
    SetScreenMousePointer(vbDefault);
    QCOMPARE(ScreenMousePointer(), vbDefault);
  }

  void currentInstanceIsSharedAndRestored() {
    Forms& before = Current();
    // Before any scope installs another implementation, Current() is the Qt one.
    QVERIFY(dynamic_cast<QtForms*>(&before) != nullptr);
    {
      ScriptedForms script(Record());
      ScopedForms use(script);
      // ScopedForms installs the given instance for its lifetime, and leaving the scope restores
      // the previous one.
      QCOMPARE(&Current(), static_cast<Forms*>(&script));
      // Kept on the application object, where another module's copy of this library reads it.
      QCOMPARE(qApp->property("xendora.forms.current").value<void*>(), static_cast<void*>(&script));
    }
    QCOMPARE(&Current(), &before);
  }

  void badButtonsAreAnInvalidCall() {
    bool raised = false;
    try {
      // Button sets that the implementation does not offer raise error 5 instead of showing a box.
      MsgBox(QStringLiteral("x"), 2);  // Abort/Retry/Ignore is not offered
    } catch (const vbrt::RuntimeError& e) {
      raised = e.number() == 5;
    }
    QVERIFY(raised);
  }

  void nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // A "description|patterns" pair becomes "description (patterns)". Semicolons become spaces,
    // and a parenthesised list already in the description is replaced, not added twice.
    QTest::newRow("patterns shown in the text") << QStringLiteral("Pictures (*.bmp;*.jpg;*.gif;*.ico)|*.bmp;*.jpg;*.gif;*.ico")
                                                << QStringList{QStringLiteral("Pictures (*.bmp *.jpg *.gif *.ico)")};
    // Pairs are read two fields at a time, and the pattern "*.*" becomes "*".
    QTest::newRow("two filters") << QStringLiteral("Text|*.TXT|All Files|*.*")
                                 << QStringList{QStringLiteral("Text (*.TXT)"), QStringLiteral("All Files (*)")};
    QTest::newRow("empty") << QString() << QStringList{};
    // A lone description with no pattern after it produces no filter at all.
    QTest::newRow("text without a pattern") << QStringLiteral("Catalogs") << QStringList{};
  }
  void nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(QtNameFilters(filter), expected);
  }

  // A box raised with no owner of its own belongs to the window it opens above: the active
  // window, else the modal window on top, else the main window; also while another program's
  // window is active (no window of the program active).
  void modalsBelongToTheRaisingWindow() {
    QMainWindow main;
    main.setObjectName(QStringLiteral("main"));
    SetMainWindow(&main);
    QWidget other;
    other.setObjectName(QStringLiteral("other"));
    QDialog modal(&main);
    modal.setObjectName(QStringLiteral("modal"));
    QSplashScreen splash;
    // Each case sets which windows are visible and which is active, then checks the owner recorded
    // for both a MsgBox and an InputBox.
    struct Case {
      const char* what;
      bool mainShown, otherShown, modalShown, splashShown;
      QWidget* active;  // nullptr: another program's window is active
      QWidget* owner;
    } const cases[] = {
        {"nothing of the program active", true, true, false, false, nullptr, &main},
        {"the active window", true, true, false, false, &other, &other},
        {"a modal window open", true, true, true, false, nullptr, &modal},
        {"a modal window active", true, false, true, false, &modal, &modal},
        {"a splash screen active", true, false, false, true, &splash, &main},
        {"the main window in the tray", false, false, false, false, nullptr, nullptr},
    };
    // Every pass installs a fresh ScriptedForms so that Shown() holds just that case's two modals.
    for (const Case& c : cases) {
      main.setVisible(c.mainShown);
      other.setVisible(c.otherShown);
      if (c.modalShown) {
        // Only a shown application-modal dialog counts as the modal window on top; hiding it
        // removes it from the search.
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
      } else {
        modal.hide();
      }
      splash.setVisible(c.splashShown);
      // A null active window stands for another program's window being active.
      QApplication::setActiveWindow(c.active);
      ScriptedForms script(Record());
      ScopedForms use(script);
      script.ExpectMessage(vbOK, QStringLiteral("Please select the disk")).ExpectInput(QStringLiteral("x"));
      // Neither call names an owner, so the owner recorded in Shown() comes only from the window
      // search.
      MsgBox(QStringLiteral("Please select the disk"), vbOKOnly + vbExclamation, QStringLiteral("WARNING!"));
      InputBox(QStringLiteral("Name:"));
      QVERIFY2(script.Done(), c.what);
      QVERIFY2(script.Shown()[0].owner == c.owner, c.what);
      QVERIFY2(script.Shown()[1].owner == c.owner, c.what);
    }
    modal.hide();
    // The main window is cleared so that later tests do not fall back to a widget that no longer
    // exists.
    SetMainWindow(nullptr);
  }

  // The real box is a child of its owner, which keeps it above that window.
  void qtMessageBoxOpensOverItsOwner() {
    QMainWindow main;
    SetMainWindow(&main);
    main.show();
    // With no active window, the Qt implementation must fall back to the main window as the
    // parent.
    QApplication::setActiveWindow(nullptr);
    QtForms qt;
    ScopedForms use(qt);
    QWidget* parent = nullptr;
    // The callback records the real box's parent before pressing OK, because MsgBox has not
    // returned yet at that point.
    AnswerModalLater([&](QWidget* box) {
      parent = box->parentWidget();
      ButtonOf(box, QMessageBox::Ok)->click();
    });
    MsgBox(QStringLiteral("Please select the disk"), vbOKOnly + vbExclamation, QStringLiteral("WARNING!"));
    QCOMPARE(parent, &main);
    SetMainWindow(nullptr);
  }

  void placementRule_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("owner");  // empty: none
    QTest::addColumn<bool>("positioned");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("placed");
    // One screen of 1280x994: "bottom below the screen" ends at 700+430=1130, so it moves up to
    // 994-430=564, and its x is kept because 800+460=1260 fits.
    const QList<QRect> one{QRect(0, 0, 1280, 994)};  // 1280x1024 less a 30 pixel panel
    const QList<QRect> two{QRect(0, 0, 1280, 994), QRect(1280, 0, 1920, 1050)};
    const QRect none;
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << none << true << one << QRect(100, 100, 400, 300);
    QTest::newRow("bottom below the screen")
        << QRect(800, 700, 460, 430) << none << true << one << QRect(800, 564, 460, 430);
    QTest::newRow("right and bottom off")
        << QRect(1100, 900, 400, 300) << none << true << one << QRect(880, 694, 400, 300);
    QTest::newRow("left and top off") << QRect(-50, -20, 400, 300) << none << true << one << QRect(0, 0, 400, 300);
    // A frame taller than the screen is shrunk to the screen's 994 and placed at its top.
    QTest::newRow("taller than the screen")
        << QRect(100, 50, 900, 1100) << none << true << one << QRect(100, 0, 900, 994);
    // Owner centre (500,400) minus half of 400x300 gives (300,250). Positioned is false, so the
    // frame's own x and y are ignored.
    QTest::newRow("centred over its owner")
        << QRect(0, 0, 400, 300) << QRect(100, 100, 800, 600) << false << one << QRect(300, 250, 400, 300);
    QTest::newRow("a position of its own kept")
        << QRect(10, 20, 400, 300) << QRect(100, 100, 800, 600) << true << one << QRect(10, 20, 400, 300);
    // Owner centre (990,797) gives (540,447) for 900x700. That runs past 1280 and 994, so it is
    // moved back to (380,294).
    QTest::newRow("centred then moved inside")
        << QRect(0, 0, 900, 700) << QRect(700, 600, 580, 394) << false << one << QRect(380, 294, 900, 700);
    // Owner centre (2400,825) on the second screen gives (2100,625), which fits inside 1280..3200
    // by 0..1050.
    QTest::newRow("owner on the second screen")
        << QRect(0, 0, 600, 400) << QRect(2000, 600, 800, 450) << false << two << QRect(2100, 625, 600, 400);
    // The saved place is kept but moved onto the owner's screen: x rises to 1280, and the bottom
    // 1200 exceeds 1050, so y=650.
    QTest::newRow("saved on the first, owner on the second")
        << QRect(1000, 800, 600, 400) << QRect(2000, 100, 800, 450) << true << two << QRect(1280, 650, 600, 400);
    // An owner outside every screen is ignored; the frame is clamped to x=1280 and keeps y=100.
    QTest::newRow("owner off every screen: the window's own")
        << QRect(1200, 100, 300, 200) << QRect(5000, 5000, 10, 10) << true << two << QRect(1280, 100, 300, 200);
  }
  void placementRule() {
    QFETCH(QRect, frame);
    QFETCH(QRect, owner);
    QFETCH(bool, positioned);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, placed);
    // A default-built QRect is null, so the rows' `none` reaches PlaceWindow as no owner.
    const std::optional<QRect> ownerFrame = owner.isNull() ? std::nullopt : std::optional<QRect>(owner);
    QCOMPARE(PlaceWindow(frame, ownerFrame, positioned, screens), placed);
  }

  // The Qt implementation, answered by pressing the modal's buttons from the event loop.
  void qtMessageBoxAnswers() {
    QtForms qt;
    ScopedForms use(qt);
    AnswerModalLater([](QWidget* box) {
      auto* mb = qobject_cast<QMessageBox*>(box);
      QVERIFY(mb);
      // The caller's CRLF comes out as a single newline, and plain text keeps "<two>" and "&" as
      // typed.
      QCOMPARE(mb->text(), QStringLiteral("Line one\nLine <two> & more"));
      QCOMPARE(mb->textFormat(), Qt::PlainText);
      QCOMPARE(mb->windowTitle(), QStringLiteral("WARNING!"));
      ButtonOf(box, QMessageBox::No)->click();
    });
    QCOMPARE(MsgBox(QStringLiteral("Line one\r\nLine <two> & more"), vbYesNo + vbExclamation, QStringLiteral("WARNING!")),
             vbNo);

    // Escape on an OK/Cancel box answers Cancel.
    AnswerModalLater([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(MsgBox(QStringLiteral("Print?"), vbOKCancel), vbCancel);

    AnswerModalLater([](QWidget* box) { ButtonOf(box, QMessageBox::Yes)->click(); });
    QCOMPARE(MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel), vbYes);
  }

  void qtInputAndFileDialogs() {
    QtForms qt;
    ScopedForms use(qt);
    AnswerModalLater([](QWidget* w) {
      auto* dlg = qobject_cast<QInputDialog*>(w);
      QVERIFY(dlg);
      // The default text passed to InputBox is in the box when it opens, and what is typed
      // replaces it in the return value.
      QCOMPARE(dlg->textValue(), QStringLiteral("85"));
      dlg->setTextValue(QStringLiteral("120"));
      dlg->accept();
    });
    QCOMPARE(InputBox(QStringLiteral("Zoom:"), QString(), QStringLiteral("85")), QStringLiteral("120"));

    AnswerModalLater([](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      QVERIFY(dlg);
      QCOMPARE(dlg->windowTitle(), QStringLiteral("Backup Disk Catalog"));
      // Rejecting the real save dialog raises with this number, and FileName keeps the name it
      // held before.
      dlg->reject();
    });
    CommonDialog dlg;
    dlg.DialogTitle = QStringLiteral("Backup Disk Catalog");
    dlg.FileName = QStringLiteral("BACKUP120926.DKC");
    int number = 0;
    try {
      dlg.ShowSave();
    } catch (const vbrt::RuntimeError& e) {
      number = e.number();
    }
    QCOMPARE(number, 32755);
    QCOMPARE(dlg.FileName, QStringLiteral("BACKUP120926.DKC"));

    // A folder that is not there: the nearest one above it, and nothing typed in the name box.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Templates")));
    const QString templates = dir.filePath(QStringLiteral("Templates"));
    AnswerModalLater([templates](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      QVERIFY(dlg);
      // InitDir names a folder below Templates that is not there, so the dialog opens in Templates
      // itself.
      QCOMPARE(dlg->directory().absolutePath(), templates);
      auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      // A wildcard FileName acts as a pattern only, so the name box starts empty.
      QCOMPARE(name->text(), QString());
      dlg->reject();
    });
    CommonDialog open;
    open.DialogTitle = QStringLiteral("Load Custom Template");
    open.InitDir = templates + QStringLiteral("/Floppy");
    open.FileName = QStringLiteral("*.DKT");
    open.Filter = QStringLiteral("Custom Templates (*.DKT)|*.DKT");
    QVERIFY_THROWS_EXCEPTION(vbrt::RuntimeError, open.ShowOpen());
  }

  void qtFontDialogOffersTheColours() {
    QtForms qt;
    ScopedForms use(qt);
    AnswerModalLater([](QWidget* w) {
      // The real font dialog carries a named colour combo; it opens on the name for the starting
      // Color, 0x800000, which is Navy.
      auto* colours = w->findChild<QComboBox*>(QStringLiteral("cmbColor"));
      QVERIFY(colours);
      QCOMPARE(colours->currentText(), QStringLiteral("Navy"));
      colours->setCurrentIndex(colours->findText(QStringLiteral("Red")));
      qobject_cast<QDialog*>(w)->accept();
    });
    CommonDialog dlg;
    dlg.Flags = 259;
    dlg.FontName = QStringLiteral("Arial");
    dlg.FontSize = 12;
    dlg.FontBold = true;
    dlg.Color = 0x800000;
    dlg.ShowFont();
    // Picking Red in the combo comes back in Color as the value the test compares.
    QCOMPARE(dlg.Color, LONG(0x0000FF));
    QCOMPARE(dlg.FontName, QStringLiteral("Arial"));  // the family kept, under the program's name
    QCOMPARE(dlg.FontSize, 12.0);
    QVERIFY(dlg.FontBold);
    QVERIFY(!dlg.FontItalic);
  }

  void qtPrinterDialogReturnsTheRange() {
    QtForms qt;
    ScopedForms use(qt);
    QTemporaryDir dir;
    // The pages that will print are in sight as the dialog opens, not folded away: the range
    // chosen, its first page, and the choice of all pages.
    QStringList inSight;
    AnswerModalLater([&inSight](QWidget* w) {
      auto* dlg = qobject_cast<QPrintDialog*>(w);
      QVERIFY(dlg);
      // The dialog opens on the request's page range, from 2 to 3.
      QCOMPARE(dlg->printRange(), QAbstractPrintDialog::PageRange);
      QCOMPARE(dlg->fromPage(), 2);
      QCOMPARE(dlg->toPage(), 3);
      // Collects the names of the visible, checked choices, the visible all-pages choice and the
      // visible from box, so the asserts below can tell that none of them is folded away.
      for (auto* choice : dlg->findChildren<QRadioButton*>())
        if (choice->isVisible() && choice->isChecked()) inSight << choice->objectName();
      for (auto* choice : dlg->findChildren<QRadioButton*>(QStringLiteral("printAll")))
        if (choice->isVisible()) inSight << choice->objectName();
      for (auto* box : dlg->findChildren<QSpinBox*>(QStringLiteral("from")))
        if (box->isVisible()) inSight << QStringLiteral("from %1").arg(box->value());
      dlg->accept();
    });
    PrinterDialogRequest r = PagedPrint(2);
    r.ToPage = 3;
    // Port points the PDF printer at a file in a temporary folder, and the accepted dialog hands
    // the same path back.
    r.Port = dir.filePath(QStringLiteral("labels.pdf"));
    QVERIFY(ShowPrinterDialog(r));
    QVERIFY2(inSight.contains(QStringLiteral("printRange")), qPrintable(inSight.join(u',')));
    QVERIFY2(inSight.contains(QStringLiteral("printAll")), qPrintable(inSight.join(u',')));
    QVERIFY2(inSight.contains(QStringLiteral("from 2")), qPrintable(inSight.join(u',')));
    QVERIFY(r.Flags & PD_PAGENUMS);
    QCOMPARE(r.FromPage, WORD(2));
    QCOMPARE(r.ToPage, WORD(3));
    QCOMPARE(r.DeviceName, QStringLiteral("PDF"));
    QCOMPARE(r.Port, dir.filePath(QStringLiteral("labels.pdf")));

    AnswerModalLater([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // The copy lets the rejection be shown to leave Flags untouched.
    PrinterDialogRequest before = r;
    QVERIFY(!ShowPrinterDialog(r));
    QCOMPARE(r.Flags, before.Flags);
  }

  void qtModalWindowReturnsWhenClosed() {
    QtForms qt;
    ScopedForms use(qt);
    QWidget form;
    // The timer runs inside ShowModal's loop, checks the widget is shown application-modal, and
    // closes it to end the call.
    QTimer::singleShot(0, [&] {
      QVERIFY(form.isVisible());
      QCOMPARE(form.windowModality(), Qt::ApplicationModal);
      form.close();
    });
    QCOMPARE(ShowModal(&form), 0);
    QVERIFY(!form.isVisible());
    // ShowModal puts back the modality the widget had before.
    QCOMPARE(form.windowModality(), Qt::NonModal);

    SetScreenMousePointer(vbHourglass);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Setting the hourglass a second time does not stack a second override cursor.
    SetScreenMousePointer(vbHourglass);
    SetScreenMousePointer(vbDefault);
    QVERIFY(!QApplication::overrideCursor());  // one restore undoes the hourglass, however often it was set
  }

  // Last: from here on the program's windows are placed as they are shown and as they grow.
  void windowsOpenOverTheirOwnerAndStayOnTheScreen() {
    // This installs placement for every window shown from now on, which is why this test comes
    // last.
    KeepWindowsOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(screen.x() + 100, screen.y() + 100, 400, 300);
    owner.show();
    QApplication::setActiveWindow(nullptr);

    // A window of its own (Find): centred over its owner, kept on the screen as it grows.
    QWidget find(&owner, Qt::Window);
    find.resize(200, 100);
    find.show();
    // A new window with an owner opens with its frame centred on the owner's frame.
    QCOMPARE(find.frameGeometry().center(), owner.frameGeometry().center());
    find.resize(200, screen.height() - 50);
    QVERIFY(screen.contains(find.frameGeometry()));
    // Growing past the screen's height makes the window fit, not hang off the bottom.
    find.resize(200, screen.height() + 200);  // taller than the screen: made to fit
    QVERIFY(screen.contains(find.frameGeometry()));
    find.hide();

    // A window shown at a saved place below the screen's bottom edge is moved up into it.
    QWidget saved(nullptr, Qt::Window);
    // The window starts 20 pixels above the bottom edge; showing it moves it up and leaves its x
    // where it was.
    saved.setGeometry(screen.x() + 50, screen.bottom() - 20, 300, 200);
    saved.show();
    QVERIFY(screen.contains(saved.frameGeometry()));
    QCOMPARE(saved.geometry().x(), screen.x() + 50);

    // A message box that takes its size as it is shown stands centred over the main window.
    SetMainWindow(&owner);
    QtForms qt;
    ScopedForms use(qt);
    QRect box;
    AnswerModalLater([&](QWidget* w) {
      // The frame is read while the box is up, after it has taken its size on showing.
      box = w->frameGeometry();
      ButtonOf(w, QMessageBox::Ok)->click();
    });
    MsgBox(QStringLiteral("Please select the disk you would like to print the label for."), vbOKOnly + vbExclamation,
           QStringLiteral("WARNING!"));
    // Centring halves whole pixel sizes, so a difference of one pixel is allowed.
    QVERIFY(std::abs(box.center().x() - owner.frameGeometry().center().x()) <= 1);
    QVERIFY(std::abs(box.center().y() - owner.frameGeometry().center().y()) <= 1);
    SetMainWindow(nullptr);
  }
};

QTEST_MAIN(FormsTest)
#include "forms_test.moc"
