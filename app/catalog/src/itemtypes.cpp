// Type texts and codes of item kinds, tree keys and the shared value formats.
#include "itemtypes.h"

namespace app::catalog {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

}  // namespace

QString FormatText(const QString& text, const char16_t* pattern) { return Q(vbrt::Format(U(text), pattern)); }
QString FormatNumber(double value, const char16_t* pattern) { return Q(vbrt::Format(value, pattern)); }

// Matching is exact and case-sensitive, so "file" or "Folder" fall through to 0 like any unknown
// kind.
int ItemTypeCode(QStringView kind) {
  if (kind == u"FOLDER") return kCodeFolder;
  if (kind == u"FILE") return kCodeFile;
  if (kind == u"Floppy Disk") return 2;
  if (kind == u"Zip Disk") return 3;
  if (kind == u"CD-RW Disk") return 4;
  if (kind == u"Network Connection") return 1;
  return 0;  // "Local Disk" and the user media types
}

// Returns the display type text and writes code as "0" plus the digit, so value 3 gives "03"; this
// holds only for values 0 to 9. A file in folders-only mode returns empty and leaves code
// untouched. Callers pass an empty code and treat it still being empty as "skip this item".
QString GetItemTypeText(const QString& kind, QString& code, const QString& name, bool foldersOnly) {
  const int value = ItemTypeCode(kind);
  if (value == kCodeFile && foldersOnly) return QString();
  code = QStringLiteral("0") + QChar(u'0' + value);
  if (value == kCodeFolder) return QStringLiteral(" File Folder");
  if (value == kCodeFile) {
    // The extension is taken after the last dot: "a.tar.gz" gives "GZ File", and a name with no
    // dot gives " File".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral(" File");
    return name.mid(dot + 1).toUpper() + QStringLiteral(" File");
  }
  return QStringLiteral("  ") + kind;
}

QString MakeTreeKey(const QString& path) { return QStringLiteral("\\") + path; }

// With no backslash, lastIndexOf returns -1 and the whole path comes back.
QString NameOfPath(const QString& path) { return path.mid(path.lastIndexOf(u'\\') + 1); }

// Keeps the trailing backslash. A path with no backslash gives an empty string.
QString FolderOfPath(const QString& path) { return path.left(path.lastIndexOf(u'\\') + 1); }

QString FolderPartOfPath(const QString& path) {
  const qsizetype cut = path.lastIndexOf(u'\\');
  return cut < 0 ? QString() : path.left(cut);
}

// The first character is skipped, so a leading backslash does not count: "\A\B" and "A\B" both
// give 1.
int DepthOfPath(const QString& path) {
  if (path.isEmpty()) return 0;
  return static_cast<int>(QStringView(path).mid(1).count(u'\\'));
}

QString SerialColumnText(double serial) {
  // Zero and negative serials both read "(none)". Others are zero-padded to ten digits.
  if (serial <= 0) return QStringLiteral("(none)");
  return FormatNumber(serial, u"0000000000");
}

QString SerialFieldText(double serial) {
  // Only exactly 0 reads "(none)" here, unlike the column text. Other values are right-aligned in
  // an eleven-character field.
  if (serial == 0) return QStringLiteral("(none)");
  return FormatText(Q(vbrt::Str(serial)), u"@@@@@@@@@@@");
}

QString SizeText(LONGLONG sizeKB) {
  return FormatText(Q(vbrt::FormatWhole(sizeKB, u"#,##0")), u"@@@@@@@@@@@") + QStringLiteral("KB");
}

QString LocationFieldText(const QString& folderPart) {
  // Both an empty folder part and a lone backslash mean the root, so both show "ROOT:\".
  if (folderPart.isEmpty() || folderPart == u"\\") return QStringLiteral("ROOT:\\");
  if (folderPart.startsWith(u'\\')) return QStringLiteral("ROOT:") + folderPart;
  return QStringLiteral("ROOT:\\") + folderPart;
}

QString CatalogDateText(DATE date) { return FormatNumber(date, u"yyyy/mm/dd hh:mm AMPM"); }
QString ShortDateText(DATE date) { return FormatNumber(date, u"M/d/yy h:mm AMPM"); }
QString ShortDateText2(DATE date) { return FormatNumber(date, u"M/d/yy hh:mm AMPM"); }
QString TableDateText(DATE date) { return FormatNumber(date, u"M/d/yyyy h:mm AMPM"); }

QString CategoryNote(const QString& category, const QString& note) {
  // The category is left-aligned ("!") in an eleven-character field, then "| " separates it from
  // the note text.
  return FormatText(category, u"!@@@@@@@@@@") + QStringLiteral("| ") + note;
}

}  // namespace app::catalog
