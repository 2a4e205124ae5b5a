// The report the printing benchmarks page through: a document header report over a report
// table of long, varied, non-ASCII names, wrapped cells and notes; as a flat list, or as a tree
// (folders and their files, each name with its item's picture, as the catalog's reports print).
#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "appstate.h"
#include "texttable.h"

namespace bench {

inline std::shared_ptr<texttable::Recordset> WriteReportTable(const QTemporaryDir& dir, int rows, bool tree) {
  static const char* const stems[] = {
      "Ärger über die Überlänge des Ordners", "photos_2019_Βαλκάνια_summer",
      "日本語のファイル名とその説明",         "readme",
      "Résumé final (copy 2).docx",           "Symphonie Nr. 9 – 4. Satz (Live in Wien, 1986).flac"};
  const std::filesystem::path file =
      dir.filePath(QStringLiteral("DATAEXP%1%2.TXT").arg(rows).arg(tree ? "T" : "")).toStdString();
  texttable::RewriteTable(file, "NAME,SIZE,MODIFIED,NOTE");
  auto rs = std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
  for (int i = 0; i < rows; ++i) {
    const bool folder = i % 8 == 0;  // in a tree: a folder, then its files one level down
    std::string name =
        std::string(tree && !folder ? "     " : "") + stems[i % 6] + " " + std::to_string(100000 + i * 7919 % 90000);
    if (i % 5 == 0) name += " - a name long enough to wrap over two lines of its cell";
    if (tree) name += folder ? "05" : "06";  // the item's picture: a folder or a file
    rs->AddNew();
    rs->SetField(0, name);
    rs->SetField(1, std::to_string(static_cast<long long>(i) * 3371 % 987654321));
    rs->SetField(2, "12/" + std::to_string(1 + i % 28) + "/2025 10:" + std::to_string(10 + i % 50) + ":00 AM");
    rs->SetField(3, i % 3 == 0 ? "Backup|kept on the shelf in the second drawer" : "");
    rs->Update();
  }
  rs->Close();
  return std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
}

inline void DescribeReport(app::PrintJob& job, bool tree) {
  job.ReportType = 1;
  job.LabelMedium = 0;
  job.PrintHeader = job.PrintFooter = true;
  job.ReportTitle = QStringLiteral("Directory of D:\\Music");
  job.ReportFieldNames = {QStringLiteral("NAME"), QStringLiteral("SIZE"), QStringLiteral("MODIFIED"),
                          QStringLiteral("NOTE")};
  job.ReportColumnTitles =
      QStringList{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified"), QStringLiteral("Note")};
  job.ReportColumnWidths = {40, 12, 23, 25};
  job.ReportColumnFormats = {tree ? QStringLiteral("IL@") : QStringLiteral("L"), QStringLiteral("R#,##0"),
                             QStringLiteral("L"), QStringLiteral("L")};
  job.ReportColumnCount = 4;
  job.CellTextFlags = 16;
  job.PageColumnCount = 1;
  job.IndentWidth = 5;
}

}  // namespace bench
