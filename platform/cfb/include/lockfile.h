// The lock file beside a compound file, as a user who cannot get past it is told of it.
#pragma once

#include <string>

namespace cfb {

// The path of the lock file of the compound file at `path` ("<file>-lock") when that lock is
// stale but this user can neither remove nor rewrite it (another account's, in a folder with
// the sticky bit, or a folder at its name): no writer of this account gets in until its owner
// or an administrator removes it, while opens that only read are let in. "" otherwise.
std::string StuckLockFile(const std::string& path);

}  // namespace cfb
