// The named labels, media type pictures and drive list lookup of the cataloguing dialogs.
#include "dialogwidgets.h"

#include <QComboBox>
#include <QLabel>

#include <chrono>

#include "appstate.h"
#include "forms.h"
#include "mediapictures.h"
#include "offthread.h"
#include "volumes.h"

namespace app::catalog {

// The new label is parented to parent, which owns and deletes it. The object name is read as
// Latin-1, so callers pass plain ASCII names such as "Label3", and other code can find the widget
// by that name.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Each known code has its own picture. Any other code gets the user-media picture when it is at or
// above kFirstUserMediaType, and the local-disk picture otherwise.
QIcon MediaTypeIcon(SHORT code) {
  using surface::MediaPicture;
  switch (code) {
    case kLocalDisk: return surface::MediaIcon(MediaPicture::LocalDisk);
    case kNetworkConnection: return surface::MediaIcon(MediaPicture::NetworkDrive);
    case kFloppyDisk: return surface::MediaIcon(MediaPicture::Floppy);
    case kZipDisk: return surface::MediaIcon(MediaPicture::Zip);
    case kCdRwDisk: return surface::MediaIcon(MediaPicture::CD);
    default: return surface::MediaIcon(code >= kFirstUserMediaType ? MediaPicture::UserMedia : MediaPicture::LocalDisk);
  }
}

namespace {

// The most characters the location part of a drive's list text may have. ShortenInTheMiddle trims
// anything longer around its middle.
constexpr int kLongestLocation = 44;

// The last fallback for a drive's shown name, used when it has no name, label or network source.
// DRIVE_FIXED and any type not listed read "Local Disk".
QString KindOfDrive(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return QStringLiteral("Removable Disk");
    case DRIVE_CDROM: return QStringLiteral("CD Drive");
    case DRIVE_REMOTE: return QStringLiteral("Network Drive");
    case DRIVE_RAMDISK: return QStringLiteral("RAM Disk");
    default: return QStringLiteral("Local Disk");
  }
}

}  // namespace

// Text of at most max characters comes back unchanged, and so does any text when max is below 3.
// Otherwise one ellipsis replaces the middle. For max 44 and a 60-character path: tail = 43 / 2 =
// 21 and head = 44 - 1 - 21 = 22, giving 22 + 1 + 21 = 44 characters. The head takes the extra
// character when max is even.
QString ShortenInTheMiddle(const QString& text, int max) {
  if (text.size() <= max || max < 3) return text;
  const qsizetype tail = (max - 1) / 2;
  const qsizetype head = max - 1 - tail;
  return text.left(head) + QChar(u'\u2026') + text.right(tail);
}

// Builds three values for one drive. driveText is kept as the combo item's data and read back by
// DriveTextAt. picture is the item's icon. shown is the visible line.
DriveListEntry DriveListEntryOf(const volumes::DriveInfo& drive, const QString& label, DriveTextForm form) {
  DriveListEntry e;
  // The letter is lowercased and followed by a colon, so 'C' becomes "c:". DriveIndexIn later
  // matches drives by exactly these two characters.
  const QString letter = QString(QChar(drive.letter).toLower()) + u':';
  const QString source = QString::fromUtf8(drive.source.data(), static_cast<qsizetype>(drive.source.size()));
  e.driveText = letter;
  // Only fixed and network drives get a bracketed suffix. The label is preferred; a network drive
  // without one shows its source instead. Other drive types, or the plain form, keep just "c:".
  if (form == DriveTextForm::WithLabel && (drive.type == DRIVE_FIXED || drive.type == DRIVE_REMOTE)) {
    if (!label.isEmpty())
      e.driveText += QStringLiteral(" [") + label + u']';
    else if (drive.type == DRIVE_REMOTE && !source.isEmpty())
      e.driveText += QStringLiteral(" [") + source + u']';
  }
  // The shown name is chosen in order: the drive's own name, then its label, then a network
  // drive's source, then the generic kind.
  QString what = QString::fromStdString(drive.name);
  if (what.isEmpty()) what = label;
  if (what.isEmpty() && drive.type == DRIVE_REMOTE) what = source;
  if (what.isEmpty()) what = KindOfDrive(drive.type);
  // A ready drive shows its root. A drive that is not ready shows its source followed by ", not
  // ready". When the source is empty that is just ", not ready".
  const QString where = drive.ready ? QString::fromUtf8(drive.root.data(), static_cast<qsizetype>(drive.root.size()))
                                    : source + QStringLiteral(", not ready");
  using surface::MediaPicture;
  switch (drive.type) {
    case DRIVE_REMOTE: e.picture = surface::MediaIcon(MediaPicture::NetworkDrive); break;
    case DRIVE_CDROM: e.picture = surface::MediaIcon(MediaPicture::CD); break;
    case DRIVE_REMOVABLE:
      // Removable drives whose letter is at or before 'B' in character order get the floppy
      // picture. Every other removable drive gets the user-media picture.
      e.picture = surface::MediaIcon(drive.letter <= 'B' ? MediaPicture::Floppy : MediaPicture::UserMedia);
      break;
    default: e.picture = surface::MediaIcon(MediaPicture::LocalDisk);
  }
  // The line reads letter, two spaces, name, an em dash with two spaces on each side, then the
  // location shortened to kLongestLocation characters.
  e.shown =
      letter + QStringLiteral("  ") + what + QStringLiteral("  \u2014  ") + ShortenInTheMiddle(where, kLongestLocation);
  return e;
}

namespace {

// Waits for the media's answers: a moment on the window's thread (they mostly come at once),
// then on a worker while the window paints; the worker's wait ends within the limit whatever
// the media do.
std::vector<volumes::DriveAnswer> AnswersOf(volumes::DriveQuestions& questions) {
  if (!questions.Wait(std::chrono::milliseconds(50)))
    RunOffWindowThread([&questions] { questions.Wait(std::chrono::milliseconds(kDriveAnswerLimitMs)); });
  return questions.Answers();
}

}  // namespace

// Asks every drive at once, since the constructor is given only a time limit. It makes one entry
// per answer, in the order Answers() returns them.
QList<DriveListEntry> DriveListEntries(DriveTextForm form) {
  QList<DriveListEntry> entries;
  volumes::DriveQuestions questions{std::chrono::milliseconds(kDriveAnswerLimitMs)};
  for (const volumes::DriveAnswer& a : AnswersOf(questions))
    entries.append(DriveListEntryOf(a.drive, QString::fromUtf8(a.label), form));
  return entries;
}

// The letter is uppercased. The source is added in parentheses only when it is not empty, as in
// "Drive X: (source) does not answer." A carriage return separates that sentence from the advice.
QString DriveDoesNotAnswerText(char letter, const QString& source) {
  QString drive = QString(QChar(letter).toUpper()) + u':';
  if (!source.isEmpty()) drive += QStringLiteral(" (") + source + u')';
  return QStringLiteral("Drive ") + drive +
         QStringLiteral(
             " does not answer.\rNothing is read from it until it answers again: check the drive or "
             "its network connection and try again.");
}

// Returns true without asking anything when the path does not start with a letter and a colon.
// This covers empty paths, UNC paths and non-ASCII first characters. Otherwise only that one drive
// is asked. The first answer that did not come in shows the warning and makes the result false.
bool DriveAnswersOrSaysSo(const QString& drivePath) {
  // Limiting the first character to 0x7F keeps the cast to char below from losing the letter.
  if (drivePath.size() < 2 || drivePath[1] != u':' || drivePath[0].unicode() > 0x7F) return true;
  volumes::DriveQuestions questions{static_cast<char>(drivePath[0].unicode()),
                                    std::chrono::milliseconds(kDriveAnswerLimitMs)};
  for (const volumes::DriveAnswer& a : AnswersOf(questions)) {
    if (a.answered) continue;
    forms::MsgBox(DriveDoesNotAnswerText(a.drive.letter, QString::fromStdString(a.drive.source)), forms::vbExclamation,
                  QStringLiteral("WARNING!"));
    return false;
  }
  return true;
}

// The list is cleared and refilled in entry order, with each entry's driveText as the item data.
// Index -1 leaves no drive chosen until the caller picks one.
void FillDriveList(QComboBox& drives, const QList<DriveListEntry>& entries) {
  drives.clear();
  for (const DriveListEntry& e : entries) drives.addItem(e.picture, e.shown, e.driveText);
  drives.setCurrentIndex(-1);
}

// Prefers the driveText stored as item data and falls back to the visible text. For an index
// outside the list, itemData is invalid and itemText is empty.
QString DriveTextAt(const QComboBox& drives, int index) {
  const QVariant data = drives.itemData(index);
  return data.isValid() ? data.toString() : drives.itemText(index);
}

// Compares only the first two characters of each visible text, so "c:" finds "c:  Data  —  C:\".
// The comparison is case-sensitive, and the last matching item wins. An empty drive gives -1.
int DriveIndexIn(const QComboBox& drives, const QString& drive) {
  int index = -1;
  if (drive.isEmpty()) return index;
  for (int i = 0; i < drives.count(); ++i)
    if (drives.itemText(i).left(2) == drive.left(2)) index = i;
  return index;
}

}  // namespace app::catalog
