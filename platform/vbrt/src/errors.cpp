// The runtime's error numbers, their descriptions and the statuses that map onto them.

#include <cerrno>
#include <utility>

#include "decimal.h"
#include "unicode.h"
#include "vbrt.h"

namespace vbrt {

namespace {

// One row of the description table; ErrorDescription scans the rows in order and returns the first
// whose number matches, so a number listed twice would only ever show its first text.
struct ErrorText {
  int number;
  const char16_t* text;
};

// Descriptions as the runtime words them.
constexpr ErrorText kErrorTexts[] = {
    {ErrInvalidCall, u"Invalid procedure call or argument"},
    {ErrOverflow, u"Overflow"},
    {ErrOutOfMemory, u"Out of memory"},
    {ErrSubscriptOutOfRange, u"Subscript out of range"},
    {ErrTypeMismatch, u"Type mismatch"},
    {ErrFileNotFound, u"File not found"},
    {ErrFileAlreadyExists, u"File already exists"},
    {ErrDiskFull, u"Disk full"},
    {ErrDeviceUnavailable, u"Device unavailable"},
    {ErrPermissionDenied, u"Permission denied"},
    {ErrPathFileAccess, u"Path/File access error"},
    {ErrPathNotFound, u"Path not found"},
    {ErrControlArrayElement, u"Control array element doesn't exist"},
    {ErrObjectAlreadyLoaded, u"Object already loaded"},
    {ErrInvalidPropertyValue, u"Invalid property value"},
    {ErrInvalidPicture, u"Invalid picture"},
    {ErrPrinter, u"Printer error"},
    {ErrCantCreateObject, u"ActiveX component can't create object"},
    {ErrNoAutomation, u"Class does not support Automation or does not support expected interface"},
    {ErrClassNotFound, u"File name or class name not found during Automation operation"},
    {ErrMemberNotFound, u"Object doesn't support this property or method"},
    {ErrAutomation, u"Automation error"},
    {ErrCancelSelected, u"Cancel was selected."},
    {ErrElementNotFound, u"Element not found"},
    {ErrKeyNotUnique, u"Key is not unique in collection"},
};

// A failed status and the runtime error number it is reported under; ErrorNumberFromHResult needs
// an exact match, so a status that shares only its facility or its code with a row is not mapped.
struct StatusMapping {
  HRESULT status;
  int number;
};

// Failed statuses that the runtime reports under its own error numbers.
constexpr StatusMapping kStatusMappings[] = {
    {E_OUTOFMEMORY, ErrOutOfMemory},
    {STG_E_INSUFFICIENTMEMORY, ErrOutOfMemory},
    {E_INVALIDARG, ErrInvalidCall},
    {STG_E_INVALIDPARAMETER, ErrInvalidCall},
    {DISP_E_TYPEMISMATCH, ErrTypeMismatch},
    {DISP_E_OVERFLOW, ErrOverflow},
    {DISP_E_BADINDEX, ErrSubscriptOutOfRange},
    {DISP_E_MEMBERNOTFOUND, ErrMemberNotFound},
    {DISP_E_UNKNOWNNAME, ErrMemberNotFound},
    {E_NOINTERFACE, ErrNoAutomation},
    {REGDB_E_CLASSNOTREG, ErrCantCreateObject},
    {CLASS_E_CLASSNOTAVAILABLE, ErrCantCreateObject},
    {CO_E_CLASSSTRING, ErrCantCreateObject},
    {STG_E_FILENOTFOUND, ErrFileNotFound},
    {STG_E_PATHNOTFOUND, ErrPathNotFound},
    {STG_E_ACCESSDENIED, ErrPermissionDenied},
    {STG_E_FILEALREADYEXISTS, ErrFileAlreadyExists},
    {STG_E_MEDIUMFULL, ErrDiskFull},
};

// A kernel error number in the status family the disk scanner and the drives answer.
constexpr HRESULT Win32Status(std::uint32_t error) { return MAKE_HRESULT_FROM_U32(0x80070000u | error); }

// A status and the sentence StatusDescription adds after "Automation error"; several statuses may
// share one sentence, and only the first matching row is used.
struct StatusCause {
  HRESULT status;
  const char16_t* text;
};

// The cause of a failed status that the runtime reports as "Automation error": what the
// compound files, the catalog and the disk scanner answer for a file or a disk.
constexpr StatusCause kStatusCauses[] = {
    {E_ACCESSDENIED, u"Access to the file or folder is denied."},
    {STG_E_DISKISWRITEPROTECTED, u"The disk is write-protected."},
    {Win32Status(19), u"The disk is write-protected."},
    {Win32Status(112), u"There is not enough space on the disk."},
    {Win32Status(39), u"There is not enough space on the disk."},
    {STG_E_SHAREVIOLATION, u"The file is in use by another program."},
    {STG_E_LOCKVIOLATION, u"The file is in use by another program."},
    {Win32Status(32), u"The file is in use by another program."},
    {Win32Status(33), u"The file is in use by another program."},
    {Win32Status(2), u"The file cannot be found."},
    {Win32Status(3), u"The path cannot be found."},
    {STG_E_INVALIDNAME, u"The file name is not valid."},
    {Win32Status(123), u"The file name is not valid."},
    {Win32Status(267), u"The folder name is not valid."},
    {STG_E_INVALIDHEADER, u"The file is not a catalog file."},
    {STG_E_OLDFORMAT, u"The file is not a catalog file."},
    {STG_E_DOCFILECORRUPT, u"The catalog file is damaged."},
    {STG_E_DOCFILETOOLARGE, u"The catalog cannot hold that many long names in one folder."},
    {STG_E_UNFINISHEDCHANGE, u"The catalog holds an unfinished change of another user. It stays as it is until "
                             u"that user, or one who may read that change, opens it again."},
    {STG_E_READFAULT, u"A disk error occurred while reading."},
    {Win32Status(30), u"A disk error occurred while reading."},
    {STG_E_WRITEFAULT, u"A disk error occurred while writing."},
    {Win32Status(29), u"A disk error occurred while writing."},
    {Win32Status(21), u"The device is not ready."},
    {Win32Status(15), u"The drive cannot be found."},
    {STG_E_TOOMANYOPENFILES, u"Too many files are open."},
    {Win32Status(4), u"Too many files are open."},
};

// Statuses of the control facility carry a runtime error number in their low word.
constexpr std::uint32_t kControlFacilityMask = 0xFFFF0000u;
// The status's bits are masked to the high word and compared with this value; on a match the low
// word, 0 to 65535, becomes the error number, so 0x800A0035 gives 53.
constexpr std::uint32_t kControlFacility = 0x800A0000u;

}  // namespace

// The table is tried before the sign test, so every listed number keeps its own text. Any other
// number at or above zero gets the generic text.
std::u16string ErrorDescription(int number) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.number == number) return e.text;
  }
  // A number below zero is treated as a status that ErrorNumberFromHResult left unmapped, so it is
  // described by its cause.
  if (number < 0) return StatusDescription(number);
  return u"Application-defined or object-defined error";
}

// The text starts from ErrorDescription(ErrAutomation). That call cannot loop back here because
// the number is positive and listed in the table. The break keeps the text to at most one cause
// line.
std::u16string StatusDescription(HRESULT hr) {
  std::u16string text = ErrorDescription(ErrAutomation);
  for (const StatusCause& c : kStatusCauses) {
    if (c.status == hr) {
      text += u"\r\n";
      text += c.text;
      break;
    }
  }
  return text;
}

// errno values in three groups, with everything else falling to 75. A missing file (ENOENT) is
// reported as 76 "Path not found", not 53. A directory opened for writing (EISDIR) is reported as
// 70.
int FileErrorNumber(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ErrPermissionDenied;
    case ENOENT:
    case ENOTDIR: return ErrPathNotFound;
    default: return ErrPathFileAccess;
  }
}

// The table is checked before the facility test, so a listed status never reaches the low-word
// rule. Example: STG_E_MEDIUMFULL gives 61 from the table.
int ErrorNumberFromHResult(HRESULT hr) {
  for (const StatusMapping& m : kStatusMappings) {
    if (m.status == hr) return m.number;
  }
  auto bits = static_cast<std::uint32_t>(hr);
  if ((bits & kControlFacilityMask) == kControlFacility) return static_cast<int>(bits & 0xFFFFu);
  // The unmapped status is returned as it is. A failed status is negative as an int and gets its
  // cause through ErrorDescription. A status that is not a failure comes back at or above zero and
  // would read as the generic "Application-defined or object-defined error".
  return hr;
}

// Delegates so that both constructors build the UTF-8 what() text the same way.
RuntimeError::RuntimeError(int number) : RuntimeError(number, ErrorDescription(number)) {}

// what_ is converted from description_, which already holds the moved text. This depends on
// description_ being declared before what_, because members initialise in declaration order.
RuntimeError::RuntimeError(int number, std::u16string description)
    : number_(number),
      description_(std::move(description)),
      what_(unicode::Utf16ToUtf8(description_, unicode::Policy::kStrict)) {}

// The number equals hr only when neither the table nor the facility rule mapped the status. A
// failed status then gets its cause line: STG_E_SHAREVIOLATION gives "Automation error", a line
// break and "The file is in use by another program.". Every other number takes its plain
// description.
RuntimeError RuntimeError::FromHResult(HRESULT hr) {
  int number = ErrorNumberFromHResult(hr);
  if (number == hr && FAILED(hr)) return RuntimeError(number, StatusDescription(hr));
  return RuntimeError(number);
}

}  // namespace vbrt
