// The open catalog's file as the commands that use it find it: still there, gone away (the
// file removed, or its medium unplugged or unmounted), or not writable. A catalog that has gone
// away is said so once, by name, and the main window is left with no catalog until the user
// opens one; nothing makes an empty catalog in its place.
#pragma once

#include <QString>
#include <functional>

#include "wintypes.h"

class QWidget;

namespace app {

// Whether the catalog file `catalog` has gone away: its name leads to no file any more. A name
// that is there but cannot be read is not gone (its open says why); an empty name is not gone.
bool CatalogFileGone(const QString& catalog);

// Whether `catalog` is the program folder's own default catalog, "Xendora.DKC" in the program
// folder: the one catalog a start may create, on the first start of a program folder.
bool IsDefaultCatalog(const QString& catalog);

// The one message for a catalog that has gone away; it names the catalog.
QString CatalogGoneText(const QString& catalog);

// Tells the user once that the catalog has gone away, and leaves the main window with no
// catalog ("-1" in its status bar) until File|Open/New Catalog opens one.
void ReportCatalogGone(const QString& catalog);

// True when the catalog has gone away, the user then told as ReportCatalogGone says.
bool ReportIfCatalogGone(const QString& catalog);

// The main window's part of ReportCatalogGone: it shows no catalog from then on. Set by the
// main window while it lives; without one only the message is shown.
std::function<void()>& DropCatalogHook();

// The one message for a catalog whose lock file was left by a program that stopped and cannot
// be taken over from this account; it names the lock file and says who can remove it.
QString StuckLockText(const QString& catalog, const QString& lockFile);

// True when the catalog's lock file is stale but this account can neither remove nor rewrite
// it, the user then told so by StuckLockText.
bool ReportIfLockStuck(const QString& catalog);

// Before a command that writes into the catalog (adding or updating a disk): true when the file
// is there and may be written. Otherwise the user has been told, once, and the command is to
// open nothing: a catalog gone away as ReportCatalogGone says; a read-only one (its file, its
// folder, where every change makes its journal, or the file system holding them, read-only)
// with the error its open would give, "Permission denied"; one whose lock file no writer of
// this account can get past as ReportIfLockStuck says. An empty name passes: the commands
// say themselves that no catalog is open.
bool CatalogReadyForWriting(const QString& catalog);

// Why opening `catalog` failed with hr, for the user: a catalog that may not be written (hr
// says access denied or write-protected) is named, with the cause (its file read-only, its
// folder closed to the journal every change makes there, or its medium read-only), since a
// catalog is opened only where it can be written; any other failure as its status says.
void ShowCatalogOpenError(const QString& catalog, HRESULT hr);

// The part of ShowCatalogOpenError's message that names the catalog and the cause; empty when
// hr is not a refusal to write.
QString CatalogNotWritableText(const QString& catalog, HRESULT hr);

}  // namespace app
