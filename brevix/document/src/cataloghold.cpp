// The catalog document's hold of a catalog file for its host, across several steps.
#include "filehold.h"
#include "lockfile.h"
#include "ostorage_impl.h"
#include "unicode.h"

namespace brevix {

HRESULT OStorage::HoldFile(BSTR fileName) {
  if (!fileName) return STG_E_INVALIDPARAMETER;
  const std::u16string_view name = xcom::BstrView(fileName);
  if (name.empty()) return STG_E_INVALIDNAME;
  if (hold_) return STG_E_INUSE;
  // The name as the compound files open it, so that the hold is on the file they reach.
  return cfb::FileHold::Take(unicode::Utf16ToUtf8(name, unicode::Policy::kLossless), &hold_);
}

HRESULT OStorage::ReleaseFile() {
  hold_.reset();
  return S_OK;
}

HRESULT OStorage::StuckLockFile(BSTR fileName, BSTR* lockFile) {
  if (!lockFile) return E_POINTER;
  *lockFile = nullptr;
  if (!fileName) return STG_E_INVALIDPARAMETER;
  const std::string stuck =
      cfb::StuckLockFile(unicode::Utf16ToUtf8(xcom::BstrView(fileName), unicode::Policy::kLossless));
  const std::u16string text = unicode::Utf8ToUtf16(stuck, unicode::Policy::kLossless);
  *lockFile = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *lockFile ? S_OK : E_OUTOFMEMORY;
}

}  // namespace brevix
