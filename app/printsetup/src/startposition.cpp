// The start position on a label sheet: the four pictures' cells, their highlight, the margins
// a chosen cell gives, and the preparation for the chosen Zip stock.
#include "pagesetupstate.h"

#include "pagesettings.h"
#include "reports.h"

namespace printsetup {

namespace {

// The stock each picture shows.
reports::LabelStock StockOf(Grid grid) {
  // Any grid not named in the first three cases, kZipLabelGrid included, gets the stock of the
  // default case.
  switch (grid) {
    case kFloppyGrid: return reports::GetLabelStockOffsets(6, 0);
    case kZipSlipGrid: return reports::GetLabelStockOffsets(8, 0);
    case kZipCaseGrid: return reports::GetLabelStockOffsets(0, 1);
    default: return reports::GetLabelStockOffsets(0, 2);
  }
}

// The number of cells in a picture is the stock's columns times its rows.
int CountOf(Grid grid) {
  const reports::LabelStock g = StockOf(grid);
  return g.columns * g.rows;
}

}  // namespace

// Cells are pushed row by row and left to right, so cell index = row * columns + column. Each cell
// starts at the stock's left and top offsets plus its column and row times the pitches. With 3
// columns, index 4 is column 1 of row 1.
std::vector<GridCell> PageSetupState::Cells(Grid grid) const {
  const reports::LabelStock g = StockOf(grid);
  std::vector<GridCell> cells;
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.columns; ++c)
      cells.push_back({g.left + c * g.colPitch, g.top + r * g.rowPitch, g.cellWidth, g.cellHeight});
  return cells;
}

// Any LabelMedium other than 2 shows the floppy picture. With medium 2, PrintToIndex 1 gives the
// case grid, 2 the label grid, and any other value the slip grid.
Grid PageSetupState::GridInUse() const {
  const app::PrintJob& job = app_.print;
  if (job.LabelMedium != 2) return kFloppyGrid;
  if (job.PrintToIndex == 1) return kZipCaseGrid;
  if (job.PrintToIndex == 2) return kZipLabelGrid;
  return kZipSlipGrid;
}

int PageSetupState::CellCount() const { return CountOf(GridInUse()); }

// Every cell is painted white and at most one red. The grid in use takes its red cell from the
// page's StartPosition, and any other grid from its own remembered selection. A value outside
// 0..count-1 leaves the whole grid white.
void PageSetupState::RefreshCells(Grid grid) {
  std::vector<LONG>& colors = c_.cellColors[grid];
  colors.assign(CountOf(grid), kCellWhite);
  const int chosen = grid == GridInUse() ? page_.StartPosition : c_.cellSelected[grid];
  if (chosen >= 0 && chosen < static_cast<int>(colors.size())) colors[chosen] = kCellRed;
}

// The value is clamped to a cell of the grid in use. Before the state is loaded only the page
// value changes; once loaded, that grid's remembered cell and its colours follow too.
void PageSetupState::SetStartPosition(SHORT value) {
  const int count = CellCount();
  page_.StartPosition = static_cast<SHORT>(std::clamp<int>(value, 0, count - 1));
  if (!loaded_) return;
  c_.cellSelected[GridInUse()] = page_.StartPosition;
  RefreshCells(GridInUse());
}

// An out-of-range index changes nothing. Otherwise the click sets the page start, the grid's
// remembered cell and its colours. It also sets margins for the floppy, case and label grids, but
// not for the slip grid.
void PageSetupState::CellClick(Grid grid, int index) {
  if (index < 0 || index >= CountOf(grid)) return;
  page_.StartPosition = static_cast<SHORT>(index);
  c_.cellSelected[grid] = index;
  std::vector<LONG>& colors = c_.cellColors[grid];
  colors.assign(CountOf(grid), kCellWhite);
  colors[index] = kCellRed;
  const app::PrintJob& job = app_.print;
  if (grid == kFloppyGrid) {
    // The floppy sheet has 3 columns and rows 2 inches apart from 0.5. For index 4: c = 1, r = 1,
    // so top = 2.5 and bottom = 11 - (2.5 + 2 - 1/16) = 6.5625.
    const int c = index % 3, r = (index - c) / 3;
    const double top = 2.0 * r + 0.5;
    const double bottom = 11 - (2.0 * r + 0.5 + 2 - 1.0 / 16);
    if (c == 0) {
      SetMarginBoxes(top, bottom, job.PrinterOffsetX, 5.75);
    } else if (c == 1) {
      SetMarginBoxes(top, bottom, job.PrinterOffsetX + 2 + 13.0 / 16, 3);
    } else {
      // The last column keeps whatever right margin the right box already holds.
      SetMarginBoxes(top, bottom, 5.75, Band(kRightMarg));
    }
  } else if (grid == kZipCaseGrid || grid == kZipLabelGrid) {
    ZipCellMargins(grid, index);
  }
}

void PageSetupState::ZipCellMargins(Grid grid, int index) {
  const app::PrintJob& job = app_.print;
  const reports::LabelStock g = StockOf(grid);
  // For example, index 5 with 3 columns gives c = 2 and r = 1. The cell's top-left is taken from
  // the stock's offsets and pitches, as in Cells.
  const int c = index % g.columns, r = (index - c) / g.columns;
  const double cellLeft = c * g.colPitch + g.left;
  const double cellTop = r * g.rowPitch + g.top;
  if (grid == kZipCaseGrid) {
    // On the sheet the insert is laid out on, turned as the paper is, whatever the paper.
    const auto [sheetWidth, sheetHeight] = reports::LayoutPage(job, job.PageWidth, job.PageHeight);
    // Each margin is the space between the cell and the sheet edge plus 1/8 inch. The left margin
    // adds a further 0.6875.
    SetMarginBoxes(cellTop + 0.125, sheetHeight - (cellTop + g.cellHeight) + 0.125, cellLeft + 0.6875 + 0.125,
                   sheetWidth - (cellLeft + g.cellWidth) + 0.125);
  } else {
    // The Zip label sheet is laid out on the letter page.
    SetMarginBoxes(cellTop, 11 - (cellTop + g.cellHeight) + 1.0 / 16, cellLeft, 8.5 - (cellLeft + g.cellWidth));
  }
}

// Only medium 2 is handled. The start position is first re-clamped against the grid now in use, so
// the CellClick calls below get a valid index. Exactly one Zip picture is made visible.
void PageSetupState::SetupForZipLabel() {
  const app::PrintJob& job = app_.print;
  if (job.LabelMedium != 2) return;
  SetStartPosition(page_.StartPosition);
  const int start = page_.StartPosition;
  if (job.PrintToIndex == 1) {
    c_.gridVisible = {false, false, true, false};
    CellClick(kZipCaseGrid, start);
  } else if (job.PrintToIndex == 2) {
    c_.gridVisible = {false, false, false, true};
    // The label choice also stores the start on the slip grid and repaints it, before clicking the
    // label grid.
    c_.cellSelected[kZipSlipGrid] = start;
    RefreshCells(kZipSlipGrid);
    CellClick(kZipLabelGrid, start);
  } else {
    c_.gridVisible = {false, true, false, false};
    c_.cellSelected[kZipSlipGrid] = start;
    RefreshCells(kZipSlipGrid);
  }
  c_.gridVisible[kFloppyGrid] = false;
  c_.marginsCaption = QString::fromLatin1(reports::kPrintOutlinesCaption);
  page_.OutlinesCaption = true;
  c_.chkMargins.checked = false;
  page_.MarginsChecked = false;
  // The single-label box is hidden only when printing to index 2.
  c_.chkSingle.visible = job.PrintToIndex != 2;
}

}  // namespace printsetup
