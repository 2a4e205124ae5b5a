// The structured-storage calls the catalog document makes, over byte buffers.
#include "stgio.h"

#include <cstdlib>

#include "namedcalls.h"

namespace brevix {
namespace {

// Holds the STATSTG that a Stat call fills and frees its name with std::free when the holder goes
// out of scope, after success or failure alike: st_ starts zeroed, and std::free does nothing with
// a null pointer.
class StatName {
 public:
  ~StatName() { std::free(st_.pwcsName); }
  STATSTG* get() { return &st_; }
  // An element whose Stat left no name gives an empty string.
  std::u16string name() const { return st_.pwcsName ? std::u16string(st_.pwcsName) : std::u16string(); }

 private:
  STATSTG st_{};
};

}  // namespace

// Each wrapper passes ReleaseAndGetAddressOf, so an interface that out already held is released
// first and out holds only what this call opens or creates.
HRESULT OpenStreamIn(IStorage* parent, const std::u16string& name, DWORD mode, ComPtr<IStream>& out) {
  return cfb::OpenStreamNamed(parent, name, mode, out.ReleaseAndGetAddressOf());
}

HRESULT OpenStorageIn(IStorage* parent, const std::u16string& name, DWORD mode, ComPtr<IStorage>& out) {
  return cfb::OpenStorageNamed(parent, name, mode, out.ReleaseAndGetAddressOf());
}

HRESULT CreateStreamIn(IStorage* parent, const std::u16string& name, DWORD mode, ComPtr<IStream>& out) {
  return cfb::CreateStreamNamed(parent, name, mode, out.ReleaseAndGetAddressOf());
}

HRESULT CreateStorageIn(IStorage* parent, const std::u16string& name, DWORD mode, ComPtr<IStorage>& out) {
  return cfb::CreateStorageNamed(parent, name, mode, out.ReleaseAndGetAddressOf());
}

// The name is set only when Stat succeeds; on failure the caller's string is left as it was.
HRESULT StoredName(IStream* s, std::u16string& name) {
  StatName st;
  HRESULT hr = s->Stat(st.get(), STATFLAG_DEFAULT);
  if (SUCCEEDED(hr)) name = st.name();
  return hr;
}

HRESULT StoredName(IStorage* s, std::u16string& name) {
  StatName st;
  HRESULT hr = s->Stat(st.get(), STATFLAG_DEFAULT);
  if (SUCCEEDED(hr)) name = st.name();
  return hr;
}

// The element is opened as a stream first, and as a storage only when that open answers
// STG_E_FILENOTFOUND; any other failure is returned without the second try. The ComPtr closes the
// element again on return.
HRESULT ProbeElement(IStorage* parent, const std::u16string& name, std::u16string* storedName, DWORD* type) {
  ComPtr<IStream> stream;
  HRESULT hr = OpenStreamIn(parent, name, kModeRead, stream);
  if (SUCCEEDED(hr)) {
    if (type) *type = STGTY_STREAM;
    return storedName ? StoredName(stream.Get(), *storedName) : S_OK;
  }
  if (hr != STG_E_FILENOTFOUND) return hr;
  ComPtr<IStorage> storage;
  hr = OpenStorageIn(parent, name, kModeRead, storage);
  if (SUCCEEDED(hr)) {
    if (type) *type = STGTY_STORAGE;
    return storedName ? StoredName(storage.Get(), *storedName) : S_OK;
  }
  return hr;
}

namespace {
// Chunks start at 512 bytes and double after every full read until they reach 1 MiB, then stay
// there.
constexpr ULONG kFirstChunk = 512;
constexpr ULONG kLargestChunk = 1u << 20;
}  // namespace

// Follows the same chunk sizes as ReadWholeStream and returns the first running total at or above
// the limit. For a limit of 2000 the totals are 512, 1536 and 3584, and 3584 is returned.
std::uint64_t WholeStreamRefusedFrom(size_t limit) {
  std::uint64_t total = 0;
  for (ULONG chunk = kFirstChunk;; chunk = chunk < kLargestChunk ? chunk * 2 : chunk) {
    total += chunk;
    if (total >= limit) return total;
  }
}

// A short read ends the stream; the limit is checked only after a full read. A 600-byte stream
// reads 512, then 88 of 1024, and gives 600 bytes; a 512-byte stream with a limit of 512 fills the
// first chunk and is refused.
HRESULT ReadWholeStream(IStream* s, std::vector<BYTE>& out, size_t limit) {
  out.clear();
  ULONG chunk = kFirstChunk;
  for (;;) {
    size_t at = out.size();
    // The vector grows before the read so the bytes land in it directly; it is then cut back to
    // what arrived.
    out.resize(at + chunk);
    ULONG got = 0;
    HRESULT hr = s->Read(out.data() + at, chunk, &got);
    if (FAILED(hr)) {
      // Emptied so that a caller never sees part of a stream.
      out.clear();
      return hr;
    }
    out.resize(at + got);
    if (got < chunk) return S_OK;
    if (out.size() >= limit) {
      out.clear();
      return E_FAIL;
    }
    if (chunk < kLargestChunk) chunk *= 2;
  }
}

// A write that takes fewer bytes than given is answered STG_E_WRITEFAULT. With truncate, SetSize
// sets the stream's length to bytes.size(), dropping older bytes past it.
HRESULT WriteWholeStream(IStream* s, const std::vector<BYTE>& bytes, bool truncate) {
  ULONG written = 0;
  HRESULT hr = s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  if (written != bytes.size()) return STG_E_WRITEFAULT;
  if (truncate) {
    ULARGE_INTEGER size;
    size.QuadPart = bytes.size();
    hr = s->SetSize(size);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WriteNewStream(IStorage* parent, const std::u16string& name, const std::vector<BYTE>& bytes) {
  ComPtr<IStream> s;
  // kModeCreateStream holds STGM_CREATE, so a stream of that name is replaced and starts empty,
  // and no truncation is needed.
  HRESULT hr = CreateStreamIn(parent, name, kModeCreateStream, s);
  return SUCCEEDED(hr) ? WriteWholeStream(s.Get(), bytes, false) : hr;
}

// Elements come in batches of 64; each name is copied, then freed with std::free, and a null name
// becomes empty. The loop ends on a result other than S_OK or a batch that is not full. A failing
// Next returns its error with out holding what was gathered so far.
HRESULT ListChildren(IStorage* stg, std::vector<ChildElement>& out) {
  out.clear();
  ComPtr<IEnumSTATSTG> en;
  HRESULT hr = stg->EnumElements(0, nullptr, 0, en.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  constexpr ULONG kBatch = 64;
  STATSTG batch[kBatch];
  for (;;) {
    ULONG got = 0;
    hr = en->Next(kBatch, batch, &got);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < got; ++i) {
      out.push_back(ChildElement{batch[i].pwcsName ? std::u16string(batch[i].pwcsName) : std::u16string(),
                                 batch[i].type});
      std::free(batch[i].pwcsName);
    }
    if (hr != S_OK || got < kBatch) return S_OK;
  }
}

}  // namespace brevix
