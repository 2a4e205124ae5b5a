// The page settings of a print job that the page setup dialog edits and the drawing, the
// preview and printing read: margins, printer offsets, the orientation choice, the outline
// check box, the start position on a label sheet and the chosen page columns.
//
// The values the dialog commits into the job itself live in app::PrintJob, once: the stock
// (PrintToIndex, TemplateKind, LabelMedium), the committed columns (PageColumnCount,
// LabelColumnCount), the start cell (ZipStartColumn, ZipStartRow), ForceSingleLabel,
// CellTextFlags, PrintOutlines, the committed offsets (LabelOffsetX/Y, PageSetupIsDefault) and
// the file-name font (FontTable slot 5). None of the page settings is kept in "ctgr.ini": a
// new run starts from the designed values below.
#pragma once

#include <utility>

#include "appstate.h"
#include "wintypes.h"

namespace reports {

struct PageSettings {
  // Margins from the paper's edges, inches (edLeftMarg, edTopMarg, edRightMarg, edBottMarg).
  double LeftMargin = 0.5;
  double TopMargin = 0.5;
  double RightMargin = 0.5;
  double BottomMargin = 0.5;
  // The printer offsets typed by the user, inches (edXoff, edYoff), as stored: never
  // rewritten for a printer; SurfaceOffset gives the offset that applies on a surface.
  double OffsetX = 0.0;
  double OffsetY = 0.0;
  SHORT Orientation = 1;        // optPortr 1, optLands 2
  bool MarginsChecked = false;  // chkMargins ticked: outlines black instead of light grey
  bool OutlinesCaption = false; // chkMargins reads "Print outlines" (label stock), not
                                // "Preview Page Margins"
  SHORT StartPosition = 0;      // the chosen start cell of a label sheet
  SHORT ChosenColumns = 1;      // optCol: 1 to 3 page columns
  // Set when the page setup dialog is unloaded: the next print job starts from the offsets
  // a freshly loaded dialog shows for it (TakeFreshOffsets).
  bool FreshDialog = false;
};

// The page settings of the run: the ones the page setup dialog edits and the label launchers
// of the main window write before the preview opens.
PageSettings& CurrentPageSettings();

// The caption chkMargins has for label stock, and for paper reports.
inline constexpr char kPrintOutlinesCaption[] = "Print outlines";
inline constexpr char kPreviewMarginsCaption[] = "Preview Page Margins";

struct PageOffset {
  double x = 0.0;
  double y = 0.0;
};

// The one rule for the offset that applies on a surface: the stored offsets, less the
// printer's physical offset of its printable area on the printer (whose origin is that
// area's corner).
PageOffset SurfaceOffset(const PageSettings& page, const app::PrintJob& job, bool onPrinter);

// The offsets a freshly loaded page setup dialog shows for a job: the committed offsets when
// "Set as default" is ticked and the job is not a floppy label, else the designed 0.0.
PageOffset DefaultOffsets(const app::PrintJob& job);
// A job starting after the dialog was unloaded takes the offsets a fresh dialog shows for it;
// otherwise the offsets stay as the loaded dialog holds them.
void TakeFreshOffsets(PageSettings& page, const app::PrintJob& job);

// The page a job is laid out on, inches across and down: label stock (Zip label sheets, CD case
// inserts, the label batches and the user-defined labels) is a letter-sized sheet of 8.5 by
// 11 in on any paper, so that its labels, frames, rows and printable box keep their places on
// A4 as on Letter; every other page (the reports) is the printer's paper.
std::pair<double, double> LayoutPage(const app::PrintJob& job, double paperWidth, double paperHeight);

// The printable box (PrintLeft, PrintTop, PrintRight, PrintBottom) of a surface at a zoom:
// a floppy label on the canvas is the fixed box 0.2, 0.2, 2.7, 2.2, and on the printer a box
// of the same size whose corner the left and top margins and the offsets place on the sheet,
// so that the label prints as the preview shows it; otherwise the margins and the surface's
// offsets give it on the page of PageWidth x PageHeight.
void SetPrintableBox(app::PrintJob& job, const PageSettings& page, bool onPrinter, double zoom);

}  // namespace reports
