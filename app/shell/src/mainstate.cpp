// The main window's enable rules, status texts and right-click plans.
#include "mainstate.h"

#include "global.h"
#include "iteminfovariant.h"
#include "vbrt.h"

namespace app {

// Pure helpers that turn settings and browser item info into main-window state. They decide which
// add, update and print entries are enabled, build the status-bar texts for a tree node, and
// choose which popup menu a right-click shows and which of its entries are visible. They read
// Settings and the item-info QVariant through shared accessors and change neither, and frmMain
// applies their results to actions and panels. No drive counts as assigned when drive codes 0
// through 5 all have empty letters.
bool NoDriveAssignedIn(const Settings& settings) {
  for (int code = 0; code <= 5; ++code) {
    if (!settings.DriveLetter(code).isEmpty()) return false;
  }
  return true;
}

QString CatalogNameText(const QString& lastCatalogPath) {
  // An empty path gives -1, the no-catalog mark. Otherwise the text after the last separator of
  // either kind is returned, so C:\Cats\home.cat gives home.cat; a path with no separator gives a
  // cut of -1 and is returned whole.
  if (lastCatalogPath.isEmpty()) return QStringLiteral("-1");
  // Catalog paths carry the platform's "/" between folders, or "\\" in the drive-letter form.
  const qsizetype cut = qMax(lastCatalogPath.lastIndexOf(u'\\'), lastCatalogPath.lastIndexOf(u'/'));
  return lastCatalogPath.mid(cut + 1);
}

DiskMenuEnables DiskMenuFor(const QString& typeText, const Settings& settings) {
  const SHORT code = GetDiskTypeCode(typeText, settings);
  const bool hasDrive = !settings.DriveLetter(code).isEmpty();
  DiskMenuEnables e;
  // A local disk or a network connection can never be added from the popup, and update stays on
  // for every type.
  e.add = hasDrive && code != kLocalDisk && code != kNetworkConnection;
  e.update = true;
  e.printLabel = hasDrive;
  return e;
}

QString SizeText(qlonglong bytes) {
  auto whole = [](qlonglong v, const char16_t* pattern) {
    return QString::fromStdU16String(vbrt::FormatWhole(v, pattern));
  };
  // Kilobytes use #,### and bytes use #,##0, so a zero byte count still shows as 0 in the
  // parentheses.
  return QStringLiteral("SIZE: ") + whole(RoundedKilobytes(bytes), u"#,###") + QStringLiteral("K (") +
         whole(bytes, u"#,##0") + QStringLiteral(" Bytes)");
}

TreeNodeStatus TreeNodeStatusOf(const QVariant& item) {
  TreeNodeStatus s;
  if (!IsItemInfo(item)) return s;
  // Item names use /, and the status bar shows them with \.
  const QString path = ItemInfoText(item, kInfoName).replace(u'/', u'\\');
  QString panel1 = QStringLiteral("ROOT:\\") + path;
  const double serial = ItemInfoNumber(item, kInfoSerial);
  // A name with no separator is a disk at the root, and only such a disk with a nonzero serial
  // gets its number shown.
  if (!path.isEmpty() && !path.contains(u'\\') && serial != 0) {
    s.selectedDiskNumber = std::nearbyint(serial);
    panel1 += QStringLiteral("   (#") + QString::fromStdU16String(vbrt::CStr(s.selectedDiskNumber)) + u')';
  }
  s.panel1 = panel1;
  const QString type = ItemInfoText(item, kInfoType);
  qlonglong size = ItemInfoBytes(item, kInfoSize);
  // For these three types, the size panel shows size minus free space.
  if (type == QLatin1String("Floppy Disk") || type == QLatin1String("Zip Disk") || type == QLatin1String("CD-RW Disk")) {
    size -= ItemInfoBytes(item, kInfoFreeSpace);
  }
  s.panel2 = path.isEmpty() ? QString() : SizeText(size);
  s.fileItemsEnabled = !path.isEmpty();
  return s;
}

RightClickPlan RightClickPlanFor(const QVariant& item, const QString& loginState) {
  RightClickPlan plan;
  if (!IsItemInfo(item)) return plan;
  const QString path = ItemInfoText(item, kInfoName);
  // A name containing / is a folder. A bare name is a disk, whose delete, folder-delete and rename
  // entries show only for MASTER_LOGIN. An empty name still gets the disk menu, with every entry
  // hidden.
  if (!path.isEmpty() && path.contains(u'/')) {
    plan.menu = PopupMenu::Folder;
  } else if (!path.isEmpty()) {
    plan.menu = PopupMenu::Disk;
    plan.diskType = ItemInfoText(item, kInfoType);
    const bool master = loginState == QLatin1String("MASTER_LOGIN");
    plan.deleteVisible = master;
    plan.folderDeleteVisible = master;
    plan.renameVisible = master;
    plan.propVisible = true;
    plan.printLabelVisible = true;
  } else {
    plan.menu = PopupMenu::Disk;
    plan.deleteVisible = false;
    plan.renameVisible = false;
    plan.propVisible = false;
    plan.printLabelVisible = false;
  }
  return plan;
}

QString InsertDiskQuestion(const QString& key) {
  // Picked by the key's ending, e.g. UPDFLP ends in neither CD nor ZIP and gets the floppy
  // question.
  if (key.endsWith(QLatin1String("CD"))) {
    return QStringLiteral("Please make sure that the CD is inserted into the CD-ROM drive and press OK.");
  }
  if (key.endsWith(QLatin1String("ZIP"))) {
    return QStringLiteral("Please make sure that the Zip Disk is inserted into the Zip drive and press OK.");
  }
  return QStringLiteral("Please insert a floppy disk into the A: drive and press OK.");
}

QString TemplateFolderOfEntry(const QString& key) {
  // Uses the same endings as InsertDiskQuestion, so the question and the template folder always
  // match.
  if (key.endsWith(QLatin1String("CD"))) return QStringLiteral("CD");
  if (key.endsWith(QLatin1String("ZIP"))) return QStringLiteral("Zip");
  return QStringLiteral("Floppy");
}

}  // namespace app
