// Making files and their names durable: the syncs the compound files take for their own
// releases, for callers that move whole files around (a catalog replaced by its compacted copy).
#pragma once

#include <string>

namespace cfb {

// Makes the entries of the folder holding path durable (a name linked, renamed or created
// there); false when the folder could not be synced, with errno saying why.
bool SyncFolderOf(const std::string& path);

// Makes the bytes of the file at path durable; false when they could not be, with errno saying
// why.
bool SyncFile(const std::string& path);

}  // namespace cfb
