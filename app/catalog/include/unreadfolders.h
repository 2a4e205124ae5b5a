// The folders of a medium that an add or an update could not read, as the user is told of them.
#pragma once

#include <QString>

#include "iofilegraber.h"

namespace app::catalog {

enum class ScanRun { Add, Update };

// The warning for `count` folders that could not be read, the first of them at `firstPath`;
// "" when there are none.
QString UnreadFoldersText(ScanRun run, long count, const QString& firstPath);

// What the scanner's last add or update could not read (nothing when it cannot tell).
struct UnreadFolders {
  long count = 0;
  QString first;  // the drive path of the first of them
};
UnreadFolders AskUnreadFolders(IOFileGraber* scanner);

// Says once, in a warning, that folders could not be read; nothing when there are none.
void TellUnreadFolders(const UnreadFolders& unread, ScanRun run);

}  // namespace app::catalog
