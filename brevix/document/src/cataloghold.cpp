// The catalog document's hold of a catalog file for its host, across several steps.
#include "filehold.h"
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

}  // namespace brevix
