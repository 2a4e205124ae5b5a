// The page setup dialog's general page and life cycle: box checks and their messages, the
// commit and re-format of OK, Cancel, orientation, the tabs by report type and the dialog
// count.
#include "test_support.h"

#include "vbrt.h"

// Registered at namespace scope, so it runs before any test of this binary and gives the tests a
// QApplication; the pointer is kept only so that the call is made.
[[maybe_unused]] auto* const environment = testing_qt::AddQtEnvironment<QApplication>("printsetup_tests");

namespace printsetup_testing {
namespace {

using printsetup::Box;

// A box that is left with text that is no number, or an offset out of range, shows a critical
// message titled "ERROR!", keeps the typed text, takes the focus back and commits nothing. For
// example, "10.5" in the Y offset box and "-10.01" in the bottom margin box both get the offset
// message.
TEST_F(PageSetupTest, BoxesRefuseTextThatIsNoNumberOrOutOfRange) {
  struct Case {
    Box box;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {printsetup::kXoff, "abc", "Please Enter a numeric value."},
      {printsetup::kYoff, "10.5", "The specified offset is invalid."},
      {printsetup::kLeftMarg, "abc", "Please Enter a numeric value."},
      // 12 is refused as an offset, before any band check.
      {printsetup::kRightMarg, "12", "The specified offset is invalid."},
      {printsetup::kBottMarg, "-10.01", "The specified offset is invalid."},
  };
  // Loaded once: every case runs on the same open dialog, so each refused box must leave the state
  // as the one before found it.
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Taken before each case to show that a refused box leaves the committed margin untouched.
    const double before = page_.LeftMargin;
    // The answer is queued before the call that shows the message; Done then checks that it was
    // used.
    script_.ExpectMessage(forms::vbOK, c.message);
    state_.SetBoxText(c.box, c.text);
    EXPECT_FALSE(state_.BoxLostFocus(c.box));
    ASSERT_TRUE(script_.Done());
    const forms::ShownModal& shown = script_.Shown().back();
    EXPECT_EQ(shown.text, c.message);
    EXPECT_EQ(shown.title, "ERROR!");
    EXPECT_EQ(shown.buttons, forms::vbOKOnly | forms::vbCritical);
    EXPECT_EQ(C().boxes[c.box], c.text);  // kept for the user to correct
    EXPECT_EQ(C().focusBox, c.box);
    EXPECT_EQ(page_.LeftMargin, before);
  }
  // Exactly one message per case: leaving a box never shows a second one.
  EXPECT_EQ(script_.Shown().size(), std::size(cases));
}

// With offsets of 0.25 and printable width 8.0, the right band is 8.5 - 8.25 = 0.25. The bottom
// band is 11 - (0.25 + 10.5 - 1e-12), which is 0.25 plus a trace. A refused "0" must still end as
// "0.25", so rounding the band up drops that trace.
TEST_F(PageSetupTest, AMarginInsideTheUnprintableBandBecomesTheBandRoundedUp) {
  // Right band 8.5 - (8.0 + 0.25) = 0.25; the bottom band carries the arithmetic's noise.
  app_.print.PrintableHeight = 10.5 - 1e-12;
  Open();
  struct Case {
    Box box;
    const char* typed;
    const char* message;  // nullptr: accepted
    const char* after;
    double setting;
  };
  const Case cases[] = {
      {printsetup::kLeftMarg, "0.25", nullptr, "0.25", 0.25},
      {printsetup::kLeftMarg, "0.24", "Left margin is set outside of the printable area of the page.", "0.25", 0.25},
      {printsetup::kTopMarg, "0.1", "Top margin is set outside of the printable area of the page.", "0.25", 0.25},
      {printsetup::kRightMarg, "0.24", "Right margin is set outside of the printable area of the page.", "0.25", 0.25},
      {printsetup::kRightMarg, "1.5", nullptr, "1.5", 1.5},
      {printsetup::kBottMarg, "0.25", nullptr, "0.25", 0.25},
      {printsetup::kBottMarg, "0", "Bottom margin is set outside of the printable area of the page.", "0.25", 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in box " + std::to_string(c.box));
    // A message is expected only for the refused cases; an accepted margin shows nothing.
    if (c.message) script_.ExpectMessage(forms::vbOK, c.message);
    state_.SetBoxText(c.box, c.typed);
    // BoxLostFocus returns true exactly when the box was accepted.
    EXPECT_EQ(state_.BoxLostFocus(c.box), c.message == nullptr);
    ASSERT_TRUE(script_.Done());
    if (c.message) {
      // Band messages carry the program's title and a plain OK button, unlike the critical
      // "ERROR!" messages of the number checks.
      EXPECT_EQ(script_.Shown().back().title, forms::AppTitle());
      EXPECT_EQ(script_.Shown().back().buttons, forms::vbOKOnly);
    }
    // A margin inside the band is replaced by the band itself, so "0.24" becomes "0.25". Leaving a
    // box also writes the margin into the page settings without OK, as the "1.5" case shows.
    EXPECT_EQ(C().boxes[c.box], c.after);
    // Picks the page setting that belongs to the case's box.
    EXPECT_DOUBLE_EQ(c.box == printsetup::kLeftMarg    ? page_.LeftMargin
                     : c.box == printsetup::kTopMarg   ? page_.TopMargin
                     : c.box == printsetup::kRightMarg ? page_.RightMargin
                                                       : page_.BottomMargin,
                     c.setting);
  }
}

// One refused box stops all of OK. The X offset typed beside it is not committed, and there is no
// re-format or zoom. Once the box is corrected, OK commits both boxes and re-formats once.
TEST_F(PageSetupTest, OkChecksEveryBoxAndARefusedBoxKeepsTheDialogOpen) {
  Open();
  state_.SetBoxText(printsetup::kXoff, "0.3");
  state_.SetBoxText(printsetup::kTopMarg, "abc");
  script_.ExpectMessage(forms::vbOK, "Please Enter a numeric value.");
  state_.Ok();
  EXPECT_TRUE(script_.Done());
  EXPECT_TRUE(state_.Shown());
  EXPECT_EQ(app_.print.LabelOffsetX, 0.0);
  EXPECT_EQ(reformats_, 0);
  EXPECT_TRUE(zooms_.isEmpty());

  state_.SetBoxText(printsetup::kTopMarg, "0.75");
  state_.Ok();
  EXPECT_FALSE(state_.Shown());
  EXPECT_EQ(app_.print.LabelOffsetX, 0.3);
  EXPECT_EQ(page_.TopMargin, 0.75);
  EXPECT_EQ(reformats_, 1);  // a margin changed
  EXPECT_FALSE(app_.print.PageSetupChanged);
}

// Worked numbers: upright, 5 + 5.9 = 10.9 < 11 and 4 + 4.4 = 8.4 < 8.5 fit. 5.5 + 5.5 = 11 leaves
// no height, so the bottom box is blamed. 6 + 4 = 10 > 8.5 blames the right box. Turned, the
// height is 8.5, so 4.5 + 4.5 = 9 fails, while 4 + 4 = 8 and 5 + 5.5 = 10.5 < 11 fit.
TEST_F(PageSetupTest, OkRefusesMarginsThatLeaveNoRoomOnThePaper) {
  // Letter paper: 8.5 in wide and 11 in high upright, the other way round in landscape.
  struct Case {
    const char* name;
    SHORT orientation;  // 1 portrait, 2 landscape
    const char* top;
    const char* bottom;
    const char* left;
    const char* right;
    const char* message;  // nullptr: accepted
    Box focus;
  };
  const Case cases[] = {
      {"room left upright", 1, "5", "5.9", "4", "4.4", nullptr, printsetup::kTopMarg},
      {"top and bottom meet", 1, "5.5", "5.5", "0.5", "0.5",
       "Bottom margin is set outside of the printable area of the page.", printsetup::kBottMarg},
      {"left and right cross", 1, "0.5", "0.5", "6", "4",
       "Right margin is set outside of the printable area of the page.", printsetup::kRightMarg},
      {"fits upright, not turned", 2, "4.5", "4.5", "0.5", "0.5",
       "Bottom margin is set outside of the printable area of the page.", printsetup::kBottMarg},
      {"room left turned", 2, "4", "4", "5", "5.5", nullptr, printsetup::kTopMarg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads afresh and unloads at its end, so orientation and boxes do not carry over
    // from the case before.
    Open();
    state_.OrientationClick(c.orientation);
    state_.SetBoxText(printsetup::kTopMarg, c.top);
    state_.SetBoxText(printsetup::kBottMarg, c.bottom);
    state_.SetBoxText(printsetup::kLeftMarg, c.left);
    state_.SetBoxText(printsetup::kRightMarg, c.right);
    if (c.message) script_.ExpectMessage(forms::vbOK, c.message);
    state_.Ok();
    ASSERT_TRUE(script_.Done());
    if (c.message) {
      // The dialog stays open with the boxes as typed, and nothing reaches the preview.
      EXPECT_TRUE(state_.Shown());
      EXPECT_EQ(C().focusBox, c.focus);
      EXPECT_EQ(C().boxes[printsetup::kTopMarg], c.top);
      EXPECT_EQ(C().boxes[printsetup::kRightMarg], c.right);
      EXPECT_EQ(reformats_, 0);
      // Cancel closes the dialog left open by the refusal before it is unloaded.
      state_.Cancel();
    } else {
      EXPECT_FALSE(state_.Shown());
      // Compared through CDbl, the same conversion the boxes use, so the typed text and the
      // setting agree exactly.
      EXPECT_EQ(page_.BottomMargin, vbrt::CDbl(QString::fromLatin1(c.bottom).toStdU16String()));
    }
    reformats_ = 0;
    state_.Unload();
  }
}

// A margin the label job set inside the band, here 0, passes OK untouched because the user did not
// change it. Once 0.1 is typed, the band check runs, replaces it with 0.25 and keeps the dialog
// open.
TEST_F(PageSetupTest, OkLeavesAMarginTheLabelJobSetButChecksOneTheUserChanged) {
  page_.RightMargin = 0;  // a ZipSlip sheet, inside the printer's band of 0.25
  Open();
  state_.Ok();
  EXPECT_FALSE(state_.Shown());
  EXPECT_EQ(page_.RightMargin, 0);

  state_.Activate();
  state_.SetBoxText(printsetup::kRightMarg, "0.1");
  script_.ExpectMessage(forms::vbOK, "Right margin is set outside of the printable area of the page.");
  state_.Ok();
  EXPECT_TRUE(script_.Done());
  EXPECT_TRUE(state_.Shown());
  EXPECT_EQ(C().boxes[printsetup::kRightMarg], "0.25");
}

// The question comes only from 51 pages on. No leaves the dialog open with the boxes as typed.
// Neither the unticked Single nor the margin is stored: ForceSingleLabel keeps the value of the
// first OK, and there is no new re-format.
TEST_F(PageSetupTest, ReformatAsksFromFiftyOnePagesAndNoStoresNothing) {
  Open();
  // 50 pages re-format without a question.
  pages_ = 50;
  state_.SingleClick(true);
  state_.Ok();
  EXPECT_EQ(reformats_, 1);
  EXPECT_TRUE(app_.print.ForceSingleLabel);

  pages_ = 51;
  state_.Activate();
  state_.SingleClick(false);
  state_.SetBoxText(printsetup::kLeftMarg, "1");
  const char* question =
      "Your change requires a re-format of the 51 pages in your report.  This process could take some time to "
      "complete.  Do you wish to continue?";
  script_.ExpectMessage(forms::vbNo, question);
  state_.Ok();
  ASSERT_TRUE(script_.Done());
  // The re-format question has its own title and Yes/No buttons, unlike the box messages.
  EXPECT_EQ(script_.Shown().back().title, "Xendora");
  EXPECT_EQ(script_.Shown().back().buttons, forms::vbYesNo);
  // Open, the boxes as typed, nothing stored.
  EXPECT_TRUE(state_.Shown());
  EXPECT_EQ(C().boxes[printsetup::kLeftMarg], "1");
  EXPECT_TRUE(app_.print.ForceSingleLabel);
  EXPECT_FALSE(app_.print.PageSetupChanged);
  EXPECT_EQ(reformats_, 1);

  // OK asks again; Yes stores and re-formats.
  script_.ExpectMessage(forms::vbYes, question);
  state_.Ok();
  EXPECT_TRUE(script_.Done());
  EXPECT_FALSE(state_.Shown());
  EXPECT_FALSE(app_.print.ForceSingleLabel);
  EXPECT_EQ(reformats_, 2);
}

// Changing only the face commits it but needs no re-format, and so no question even at 200 pages.
// The zoom saved at 0.85 is put back as "85PC" and shown.
TEST_F(PageSetupTest, AFontNameOnlyChangeMarksNothingAndTheSavedZoomComesBack) {
  app_.print.FontTable[5].FontName = "Arial";
  app_.print.FontTable[5].FontSize = 8;
  app_.designer.ZoomFactor = 0.85;
  pages_ = 200;
  Open();
  EXPECT_EQ(C().fontName, "Arial");
  EXPECT_EQ(C().fontSize, "8pt");
  state_.FontNameChosen("Times New Roman");
  state_.Ok();
  EXPECT_EQ(app_.print.FontTable[5].FontName, "Times New Roman");
  EXPECT_EQ(reformats_, 0);
  EXPECT_EQ(zooms_, QStringList{"85PC show"});

  // A size change does mark the setup.
  state_.Activate();
  state_.FontSizeChosen("6pt");
  // The expectation gives only part of the question; the size "6pt" is stored as 6.
  script_.ExpectMessage(forms::vbYes, "re-format of the 200 pages");
  state_.Ok();
  EXPECT_EQ(app_.print.FontTable[5].FontSize, 6);
  EXPECT_EQ(reformats_, 1);
}

// The first OK commits start cell 4. The second session picks cell 9 and types a margin, then
// cancels. Cancel restores the boxes, the start cell, the margins and the grid colours: red only
// at the committed cell.
TEST_F(PageSetupTest, CancelRestoresTheBoxesAndTheStartPosition) {
  app_.print.LabelMedium = 1;
  Open();
  state_.CellClick(printsetup::kFloppyGrid, 4);
  state_.Ok();
  ASSERT_EQ(page_.StartPosition, 4);
  const auto boxes = C().boxes;
  const reports::PageSettings committed = page_;

  state_.Activate();
  state_.CellClick(printsetup::kFloppyGrid, 9);
  state_.SetBoxText(printsetup::kTopMarg, "3.3");
  state_.Cancel();
  EXPECT_FALSE(state_.Shown());
  EXPECT_EQ(C().boxes, boxes);
  EXPECT_EQ(page_.StartPosition, 4);
  EXPECT_EQ(page_.TopMargin, committed.TopMargin);
  EXPECT_EQ(page_.BottomMargin, committed.BottomMargin);
  EXPECT_EQ(C().cellColors[printsetup::kFloppyGrid][4], printsetup::kCellRed);
  EXPECT_EQ(C().cellColors[printsetup::kFloppyGrid][9], printsetup::kCellWhite);
}

// Report types 7, 8, 9, 11 and 12 lose the custom tab; type 10 with Zip medium, 1 and 6 keep it.
// Without the tab, both orientations are disabled and the margins box reads "Print outlines".
TEST_F(PageSetupTest, ReportTypesOfLabelBatchesAndUserLabelsLoseTheCustomTab) {
  struct Case {
    SHORT reportType;
    SHORT labelMedium;
    bool customTab;
  };
  const Case cases[] = {{10, 2, true}, {1, 0, true},  {6, 0, true},   {7, 0, false},
                        {8, 0, false}, {9, 0, false}, {11, 0, false}, {12, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportType);
    app_.print.ReportType = c.reportType;
    app_.print.LabelMedium = c.labelMedium;
    Open();
    const auto& tabs = C().tabs;
    const bool hasCustom =
        std::any_of(tabs.begin(), tabs.end(), [](const printsetup::Tab& t) { return t.key == "CUST"; });
    EXPECT_EQ(hasCustom, c.customTab);
    if (c.reportType == 10) {
      EXPECT_TRUE(C().landscapeEnabled || C().portraitEnabled);
      EXPECT_EQ(C().marginsCaption, reports::kPreviewMarginsCaption);
    }
    if (!c.customTab) {
      EXPECT_FALSE(C().portraitEnabled);
      EXPECT_FALSE(C().landscapeEnabled);
      EXPECT_EQ(C().marginsCaption, reports::kPrintOutlinesCaption);
      EXPECT_TRUE(page_.OutlinesCaption);
    }
    // Paper reports caption the custom tab "Font" only where it is present.
    if (c.labelMedium == 0 && c.customTab) EXPECT_EQ(tabs.back().caption, "Font");
    state_.Unload();
  }
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
}

// A floppy label's page is 2.9 by 2.4 whatever the printer reports. On paper, landscape swaps
// Letter to 11 by 8.5, turns the printer, stores orientation 2 and re-formats once.
TEST_F(PageSetupTest, OrientationSetsThePrinterAndThePage) {
  // Portrait for a floppy label gives the label's page, whatever the printer has.
  app_.print.LabelMedium = 1;
  Open();
  EXPECT_EQ(app_.print.PageWidth, 2.9);
  EXPECT_EQ(app_.print.PageHeight, 2.4);
  EXPECT_FALSE(app_.print.PageSetupChanged);  // the printer's own orientation marks nothing
  state_.Unload();

  app_.print.LabelMedium = 0;
  Open();
  EXPECT_EQ(app_.print.PageWidth, 8.5);
  state_.OrientationClick(2);
  state_.Ok();
  EXPECT_EQ(printer_->Orientation(), surface::vbPRORLandscape);
  EXPECT_EQ(app_.print.PageWidth, 11);
  EXPECT_EQ(app_.print.PageHeight, 8.5);
  EXPECT_EQ(page_.Orientation, 2);
  EXPECT_EQ(reformats_, 1);
}

// A printer that refuses every orientation.
class RefusingPrinter : public surface::RecordingSurface {
 public:
  using RecordingSurface::RecordingSurface;
  // Throws run-time error 482 on every call, so the orientation step of OK always fails.
  void SetOrientation(SHORT) override { throw vbrt::RuntimeError(482); }
};

// A failing step during OK is shown as "ERROR:" with its code and a description, and the steps
// after it still run. 14 is the length of "ERROR:    482\n" alone, so a longer text proves a
// description follows.
TEST_F(PageSetupTest, AnErrorDuringOkIsShownAndOkGoesOn) {
  surface::RecordingOptions options;
  options.printer = true;
  printer_ = std::make_unique<RefusingPrinter>(options);
  Open();
  state_.OrientationClick(2);
  state_.SingleClick(true);
  script_.ExpectMessage(forms::vbOK, "ERROR:    482\n");
  state_.Ok();
  ASSERT_TRUE(script_.Done());
  const QString text = script_.Shown().back().text;
  EXPECT_TRUE(text.startsWith("ERROR:    482\n")) << text.toStdString();
  EXPECT_GT(text.size(), 14);                // the description follows
  EXPECT_TRUE(app_.print.ForceSingleLabel);  // the steps after it ran
  EXPECT_FALSE(state_.Shown());
}

// A second Load does not count again, and a second Unload does nothing. Unloading also clears
// batch print mode.
TEST_F(PageSetupTest, TheDialogCountGoesUpAndDownOncePerLoadAndUnload) {
  state_.Unload();  // not loaded: nothing
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
  state_.Load();
  state_.Load();
  EXPECT_EQ(app_.shell.OpenDialogCount, 1);
  app_.print.BatchPrintMode = true;
  state_.Unload();
  state_.Unload();
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
  EXPECT_FALSE(app_.print.BatchPrintMode);
}

// Unloading restores the designed margins, offsets and start cell and sets FreshDialog. Each later
// job takes fresh offsets, which clears FreshDialog: 0.4 from the default, except a floppy label
// (medium 1), which shows 0.0 with its offset boxes and default box disabled though still ticked.
// Unticking the default and pressing OK makes later Zip jobs start from 0.0.
TEST_F(PageSetupTest, DefaultOffsetsReachTheLaterJobsButNeverAFloppyLabel) {
  // A Zip label job: X offset 0.4 typed, "Set as default" ticked, OK.
  app_.print.LabelMedium = 2;
  Open();
  EXPECT_TRUE(C().offsetsEnabled);
  state_.SetBoxText(printsetup::kXoff, "0.4");
  state_.SetBoxText(printsetup::kLeftMarg, "1.25");
  state_.DefaultClick(true);
  state_.CellClick(printsetup::kFloppyGrid, 3);
  state_.Ok();
  EXPECT_EQ(app_.print.LabelOffsetX, 0.4);
  EXPECT_EQ(page_.OffsetX, 0.4) << "the job itself prints with it";
  // The preview closes and unloads the dialog: the next job starts from the designed values.
  state_.Unload();
  EXPECT_EQ(page_.LeftMargin, 0.5);
  EXPECT_EQ(page_.TopMargin, 0.5);
  EXPECT_EQ(page_.OffsetX, 0.0);
  EXPECT_EQ(page_.StartPosition, 0);
  EXPECT_TRUE(page_.FreshDialog);

  // Each later job: its preview starts (the dialog not loaded), then its page setup is opened
  // and OK pressed. Only the floppy label keeps to its own place.
  const struct {
    SHORT medium;
    const char* box;
    double offset;
  } jobs[] = {{1, "0.0", 0.0}, {2, "0.4", 0.4}, {0, "0.4", 0.4}, {1, "0.0", 0.0}, {3, "0.4", 0.4}};
  for (const auto& j : jobs) {
    SCOPED_TRACE(j.medium);
    app_.print.LabelMedium = j.medium;
    reports::TakeFreshOffsets(page_, app_.print);
    EXPECT_EQ(page_.OffsetX, j.offset);
    EXPECT_FALSE(page_.FreshDialog);
    Open();
    EXPECT_EQ(C().boxes[printsetup::kXoff], j.box);
    EXPECT_EQ(C().offsetsEnabled, j.medium != 1);
    EXPECT_EQ(C().chkDefault.enabled, j.medium != 1);
    EXPECT_TRUE(C().chkDefault.checked);
    state_.Ok();
    EXPECT_EQ(page_.OffsetX, j.offset);
    EXPECT_EQ(app_.print.LabelOffsetX, 0.4) << "the default stays";
    state_.Unload();
  }

  // Without the default every job starts from 0.0.
  Open();
  state_.DefaultClick(false);
  state_.Ok();
  state_.Unload();
  app_.print.LabelMedium = 2;
  reports::TakeFreshOffsets(page_, app_.print);
  EXPECT_EQ(page_.OffsetX, 0.0);
  Open();
  EXPECT_EQ(C().boxes[printsetup::kXoff], "0.0");
}

// The boxes show the values the label launchers wrote. 5/12 is compared through CStr, the same
// conversion the boxes use; the untouched right margin shows "0.5", and an offset shows "0.0".
TEST_F(PageSetupTest, TheBoxesShowWhatTheLabelLaunchersWrote) {
  page_.LeftMargin = 0.25;
  page_.TopMargin = 5.0 / 12;
  Open();
  EXPECT_EQ(C().boxes[printsetup::kLeftMarg], "0.25");
  EXPECT_EQ(C().boxes[printsetup::kTopMarg], QString::fromStdU16String(vbrt::CStr(5.0 / 12)));
  EXPECT_EQ(C().boxes[printsetup::kRightMarg], "0.5");
  EXPECT_EQ(C().boxes[printsetup::kXoff], "0.0");
}

}  // namespace
}  // namespace printsetup_testing
