// The warning after an add or an update that could not read some of the medium's folders.
#include "unreadfolders.h"

#include "forms.h"
#include "iteminfovariant.h"
#include "xcom/com.h"

namespace app::catalog {

// A count of zero or less gives an empty text. Count 1 picks the singular wording throughout, and
// the path follows a "\r", e.g. an update with 2 folders ends "The first is:\rD:\x".
QString UnreadFoldersText(ScanRun run, long count, const QString& firstPath) {
  if (count <= 0) return QString();
  const bool one = count == 1;
  const QString them = one ? QStringLiteral("it") : QStringLiteral("them");
  QString text =
      run == ScanRun::Add ? QStringLiteral("The disk was added, but ") : QStringLiteral("The disk was updated, but ");
  text += (one ? QStringLiteral("1 folder") : QString::number(count) + QStringLiteral(" folders")) +
          QStringLiteral(" could not be read (you may not be allowed to open ") + them + QStringLiteral("), so ");
  text += run == ScanRun::Add
              ? QStringLiteral("what ") + (one ? QStringLiteral("it holds") : QStringLiteral("they hold")) +
                    QStringLiteral(" is missing from your catalog.")
              : QStringLiteral("your catalog keeps what it held for ") + them + QStringLiteral(".");
  text += (one ? QStringLiteral(" It is:") : QStringLiteral(" The first is:")) + QChar(u'\r') + firstPath;
  return text;
}

// A null scanner, a failed query, a failed call or a count of zero or less each return unread as
// constructed, with no count or path filled in.
UnreadFolders AskUnreadFolders(IOFileGraber* scanner) {
  UnreadFolders unread;
  xcom::ComPtr<IOFileGraberReport> report;
  if (!scanner || FAILED(scanner->QueryInterface(IID_IOFileGraberReport, report.ReleaseAndGetAddressOfVoid())))
    return unread;
  LONG count = 0;
  xcom::Bstr first;
  // The first path is asked for only when the count is positive.
  if (FAILED(report->get_UnreadFolders(&count)) || count <= 0 ||
      FAILED(report->get_FirstUnreadFolder(first.ReleaseAndGetAddressOf())))
    return unread;
  unread.count = count;
  unread.first = FromBstr(first.Get());
  return unread;
}

// Shows the warning only for a positive count.
void TellUnreadFolders(const UnreadFolders& unread, ScanRun run) {
  if (unread.count <= 0) return;
  forms::MsgBox(UnreadFoldersText(run, unread.count, unread.first), forms::vbExclamation, QStringLiteral("WARNING!"));
}

}  // namespace app::catalog
