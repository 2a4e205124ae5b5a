// Search results as the print preview's report table and as the saved results file.
#include "searchresults.h"

#include <cerrno>

#include "appstate.h"
#include "itemtypes.h"
#include "reporttable.h"
#include "safefile.h"
#include "texttable.h"

namespace app::catalog {

namespace {

QString Quoted(const QString& text) {
  QString s = text;
  s.replace(u'"', QStringLiteral("\"\""));
  return QStringLiteral("\"") + s + QStringLiteral("\"");
}

}  // namespace

QStringList SearchReportRow(const ResultRow& row) {
  const bool numeric = vbrt::IsNumeric(row.serial.toStdU16String());
  return {row.text.trimmed() + row.tag,
          numeric ? row.serial : QStringLiteral("0"),
          row.location,
          row.size.trimmed(),
          TableDateText(row.date),
          row.note};
}

void DescribeSearchReport(PrintJob& job) {
  job.ReportType = 1;
  job.LabelMedium = 0;
  job.ReportTitle = QStringLiteral("Search Results");
  job.ReportColumnCount = 6;
  job.PageColumnCount = 1;
  job.CellAlignFlags = 1;
  job.PrintHeader = true;
  job.PrintFooter = true;
  job.PrintOutlines = false;
  job.ReportFieldNames = {"NAME", "DISK_SERIAL_NUMBER", "LOCATION", "SIZE", "MODIFIED", "NOTE"};
  job.ReportColumnTitles = QStringList{"Name", "Serial #", "Location", "Size", "Modified", "Note"};
  job.ReportColumnWidths = {16, 9, 30, 8, 12, 25};
  job.ReportColumnFormats = {"IL@", "R@", "L@", "R@", "R@", "L@"};
}

void WriteSearchReportTable(PrintJob& job, const QList<ResultRow>& rows,
                            const std::function<void(const QString&)>& progress) {
  WriteReportTableHeader(job, QString::fromLatin1(kSearchHeader), QString::fromLatin1(kDataExportFile));
  if (job.ReportRecordset->RecordCount() != 0) return;
  for (const ResultRow& row : rows) {
    AppendReportRow(job, SearchReportRow(row));
    if (progress && row.tag < u"05") progress(QStringLiteral("Formating for print: ") + row.text.trimmed());
  }
}

std::string SavedResultsText(const QList<ResultRow>& rows) {
  QString text = QString::fromLatin1(kSearchHeader) + QStringLiteral("\r\n");
  for (const ResultRow& row : rows) {
    text += Quoted(row.text.trimmed()) + u',' + row.serial + u',' + Quoted(row.location) + u',' +
            Quoted(row.size.trimmed()) + u',' + ShortDateText2(row.date) + u',' + Quoted(row.note) +
            QStringLiteral("\r\n");
  }
  return text.toStdString();
}

int SaveResultsFile(const std::filesystem::path& file, const QList<ResultRow>& rows) {
  // Written beside the file and put in its place only when whole: a full disk or a file-size
  // limit half-way leaves the older file of that name as it was. Where its folder takes no new
  // file but the file may be written, the list is written into the file itself.
  switch (platform::ReplaceFileWhole(file, SavedResultsText(rows), platform::IfNoReplacement::WriteInPlace)) {
    case platform::ReplaceFailure::None: return 0;
    case platform::ReplaceFailure::NotWritable: return vbrt::ErrPermissionDenied;
    case platform::ReplaceFailure::NoRoom: return vbrt::ErrDiskFull;
    case platform::ReplaceFailure::Other: break;
  }
  return vbrt::FileErrorNumber(errno);
}

}  // namespace app::catalog
