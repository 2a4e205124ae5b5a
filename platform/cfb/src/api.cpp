// The structured-storage interfaces over the engine: root, storage, stream and enumerator
// objects, and the three entry points.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cfb.h"
#include "docfile.h"
#include "guard.h"
#include "refcounted.h"
#include "unicode.h"

namespace cfb {
namespace {

// Thrown by Copier when a target element it must replace is reported open by OpenWithin; CopyTo
// answers it by destroying the top-level elements the copy added, and does not mark the target
// broken.
struct Refused {  // a copy stopped before it changed anything of the element at hand
  HRESULT hr;
};
// A failure met while reading the source file, wrapped by Copier::Source. It is also thrown for a
// child met twice in the walk and for a stream read that returns nothing. CopyTo undoes its
// additions on it instead of treating the target as damaged.
struct SourceFailure {
  HRESULT hr;
};

// Data1 comes from bytes 0–3, Data2 from 4–5 and Data3 from 6–7 through Get32/Get16; the last
// eight bytes are copied as they stand into Data4.
CLSID ClsidFromBytes(const std::uint8_t* b) {
  CLSID c;
  c.Data1 = Get32(b);
  c.Data2 = Get16(b + 4);
  c.Data3 = Get16(b + 6);
  std::memcpy(c.Data4, b + 8, 8);
  return c;
}

// Returns a malloc'd copy with a terminating zero, which the receiver frees with free; nullptr
// when allocation fails. An empty view gives a one-element buffer holding only the terminator.
LPOLESTR DupName(std::u16string_view s) {
  auto* p = static_cast<OLECHAR*>(std::malloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
  p[s.size()] = 0;
  return p;
}

// The whole STATSTG is zeroed first, so pwcsName stays null without a name and streams keep zero
// times, class and state bits. The only failure is the name copy, and the rest is then left
// unfilled. Any type other than a stream (the root included) is reported as a storage.
HRESULT FillStat(STATSTG* st, const ElementMeta& info, const std::u16string* name, DWORD mode) {
  *st = STATSTG{};
  if (name) {
    st->pwcsName = DupName(*name);
    if (!st->pwcsName) return E_OUTOFMEMORY;
  }
  st->type = info.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
  st->cbSize.QuadPart = info.size;
  if (info.type != kTypeStream) {
    st->ctime = U64ToFileTime(info.ctime);
    st->mtime = U64ToFileTime(info.mtime);
    st->clsid = ClsidFromBytes(info.clsid);
    st->grfStateBits = info.stateBits;
  }
  st->grfMode = mode;
  return S_OK;
}

using wintypes::AnswerQuery;
using wintypes::RefCounted;

// A new object with its first reference, for the caller to hand out.
template <class T>
T* Referenced(T* object) {
  object->AddRef();
  return object;
}

class StorageImpl;

// What the storage and stream objects share: their file, their directory entry, their mode.
struct ElementState : OpenElement {
  std::shared_ptr<Docfile> doc;
  EntryId id = kNoEntry;
  DWORD mode = 0;
  bool reverted = false;

  // Called by Docfile::Close for every registered element; from then on Live reports
  // STG_E_REVERTED.
  void Invalidate() override { reverted = true; }
  HRESULT Live() const { return (reverted || doc->Closed()) ? STG_E_REVERTED : S_OK; }
  // The low two bits are the access mode: STGM_READWRITE passes both CanWrite and CanRead,
  // STGM_READ only CanRead, STGM_WRITE only CanWrite.
  bool CanWrite() const { return (mode & 0x3u) != STGM_READ; }
  bool CanRead() const { return (mode & 0x3u) != STGM_WRITE; }
  // Unregisters only while the file is open and this element was not invalidated, since Close has
  // already cleared every registration then.
  void Leave() {
    if (!reverted && !doc->Closed()) doc->Unregister(id);
  }
};

// Serves a listing shared and fixed at EnumElements, so later changes to the storage do not show.
// Next hands out copied names; NextLent points pwcsName into the listing's own names instead of
// copying them.
class EnumImpl final : public wintypes::SnapshotEnumerator<EnumImpl, IEnumSTATSTG>, public IEnumSTATSTGLent {
 public:
  explicit EnumImpl(std::shared_ptr<const Listing> items) : items_(std::move(items)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    void* found = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumSTATSTG) {
      found = static_cast<IEnumSTATSTG*>(this);
    } else if (riid == IID_IEnumSTATSTGLent) {
      found = static_cast<IEnumSTATSTGLent*>(this);
    }
    return AnswerQuery(found, static_cast<IEnumSTATSTG*>(this), ppv);
  }
  ULONG AddRef() override { return SnapshotEnumerator::AddRef(); }
  ULONG Release() override { return SnapshotEnumerator::Release(); }

  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
    return Give(celt, rgelt, nullptr, fetched, false);
  }
  HRESULT NextLent(ULONG celt, STATSTG* rgelt, ULONG* lengths, ULONG* fetched) override {
    return Give(celt, rgelt, lengths, fetched, true);
  }
  std::size_t ItemCount() const { return items_->items.size(); }

 private:
  // Fills up to celt entries from pos_ onward. Example: celt 5 with 3 items left fills 3, sets
  // *fetched to 3 and returns S_FALSE. A null rgelt is accepted only when celt is zero.
  HRESULT Give(ULONG celt, STATSTG* rgelt, ULONG* lengths, ULONG* fetched, bool lend) {
    if (fetched) *fetched = 0;
    if (!rgelt && celt) return E_POINTER;
    ULONG n = 0;
    while (n < celt && pos_ < items_->items.size()) {
      // FillStat gets no name here, so it cannot fail; the name is set just below by lending or
      // copying.
      FillStat(&rgelt[n], items_->items[pos_].meta, nullptr, 0);
      if (lengths) lengths[n] = items_->items[pos_].nameLen;
      if (lend) {
        rgelt[n].pwcsName = const_cast<OLECHAR*>(items_->Name(pos_));
      } else {
        rgelt[n].pwcsName = DupName(items_->NameView(pos_));
        // On a failed copy, the names already given in this call are freed and *fetched stays
        // zero, though pos_ has moved past them.
        if (!rgelt[n].pwcsName) {
          for (ULONG k = 0; k < n; ++k) std::free(rgelt[k].pwcsName);
          return E_OUTOFMEMORY;
        }
      }
      ++n;
      ++pos_;
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  std::shared_ptr<const Listing> items_;
};

// Registers itself under its entry id on construction, so that Close can invalidate it and
// OpenChild's IsOpen check refuses a second object for the same stream. cursor_ carries the
// stream's id into the engine's reads, writes and resizes. pos_ is this object's own seek pointer.
class StreamImpl final : public IStream, private RefCounted<StreamImpl>, public ElementState {
 public:
  StreamImpl(std::shared_ptr<Docfile> d, EntryId sid, DWORD m, std::vector<EntryId> p) {
    doc = std::move(d);
    id = sid;
    mode = m;
    path = std::move(p);
    cursor_.id = sid;
    doc->Register(id, this);
  }

  ~StreamImpl() { Leave(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    const bool known = riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream;
    return AnswerQuery(known ? static_cast<IStream*>(this) : nullptr, this, ppv);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return E_POINTER;
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (!CanRead()) return STG_E_ACCESSDENIED;
    // S_FALSE when the stream ends first: asking 100 bytes at position 950 of a 1000-byte stream
    // reads 50, moves pos_ to 1000 and returns S_FALSE.
    return Guard(*doc, [&] {
      std::size_t n = doc->Read(cursor_, pos_, pv, cb);
      pos_ += n;
      if (pcbRead) *pcbRead = static_cast<ULONG>(n);
      return n < cb ? S_FALSE : S_OK;
    });
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return E_POINTER;
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      doc->Write(cursor_, pos_, pv, cb);
      // The full cb is reported and the pointer moves by it once doc->Write returns.
      pos_ += cb;
      if (pcbWritten) *pcbWritten = cb;
      return S_OK;
    });
  }
  // Needs no access right. Positions past the end are accepted; only a result below zero or beyond
  // INT64_MAX is refused.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    return Guard(*doc, [&] {
      std::int64_t base;
      switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(pos_); break;
        case STREAM_SEEK_END: base = static_cast<std::int64_t>(doc->SizeOf(id)); break;
        default: return STG_E_INVALIDFUNCTION;
      }
      // Example: pos_ 10 with STREAM_SEEK_CUR and move -20 gives base 10 < 20, so
      // STG_E_INVALIDFUNCTION is returned and pos_ stays 10.
      if (move.QuadPart < 0 ? base < -move.QuadPart : move.QuadPart > INT64_MAX - base)
        return STG_E_INVALIDFUNCTION;
      pos_ = static_cast<std::uint64_t>(base + move.QuadPart);
      if (newPos) newPos->QuadPart = pos_;
      return S_OK;
    });
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      // The seek pointer is left where it is, even past the new end.
      doc->Resize(cursor_, size.QuadPart);
      return S_OK;
    });
  }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }
  // Stream data goes straight into the file's engine, so Commit and Revert only report whether the
  // object is still live; the root's Commit writes it out.
  HRESULT Commit(DWORD) override { return Live(); }
  HRESULT Revert() override { return Live(); }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT Stat(STATSTG* st, DWORD flag) override {
    if (!st) return E_POINTER;
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (flag & ~(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    return Guard(*doc, [&] {
      ElementInfo info = doc->Info(id, true);
      // The reported mode is the one this object was opened with.
      return FillStat(st, info, (flag & STATFLAG_NONAME) ? nullptr : &info.name, mode);
    });
  }
  HRESULT Clone(IStream**) override { return STG_E_UNIMPLEMENTEDFUNCTION; }

 private:
  friend class RefCounted<StreamImpl>;
  StreamCursor cursor_;
  std::uint64_t pos_ = 0;
};

// Like streams, registers under its entry id. rootName_ is only set for the root, and Stat reports
// it in place of the root entry's own name.
class StorageImpl final : public IStorage, private RefCounted<StorageImpl>, public ElementState {
 public:
  StorageImpl(std::shared_ptr<Docfile> d, EntryId sid, DWORD m, std::vector<EntryId> p, std::u16string rootName = {})
      : rootName_(std::move(rootName)) {
    doc = std::move(d);
    id = sid;
    mode = m;
    path = std::move(p);
    doc->Register(id, this);
  }

  // The root's last reference closes the file; any other element leaves its file.
  ~StorageImpl() {
    // A reverted root skips Close: Close already ran, since it invalidates every registered
    // element, the root included.
    if (id == Docfile::kRootId && !reverted) {
      doc->Close();
    } else {
      Leave();
    }
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    const bool known = riid == IID_IUnknown || riid == IID_IStorage;
    return AnswerQuery(known ? static_cast<IStorage*>(this) : nullptr, this, ppv);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT CreateStream(const OLECHAR* name, DWORD grfMode, DWORD r1, DWORD r2, IStream** pp) override {
    // Any nonzero reserved argument gives STG_E_INVALIDPARAMETER, but only after the name and mode
    // have passed Prepare.
    return CreateChild<StreamImpl>(name, grfMode, r1 || r2, kTypeStream, pp);
  }
  HRESULT OpenStream(const OLECHAR* name, void* r1, DWORD grfMode, DWORD r2, IStream** pp) override {
    return OpenChild<StreamImpl>(name, grfMode, r1 || r2, kTypeStream, pp);
  }
  HRESULT CreateStorage(const OLECHAR* name, DWORD grfMode, DWORD r1, DWORD r2, IStorage** pp) override {
    return CreateChild<StorageImpl>(name, grfMode, r1 || r2, kTypeStorage, pp);
  }
  HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD grfMode, SNB exclude, DWORD reserved,
                      IStorage** pp) override {
    return OpenChild<StorageImpl>(name, grfMode, priority || exclude || reserved, kTypeStorage, pp);
  }
  HRESULT CopyTo(DWORD ciidExclude, const IID*, SNB snbExclude, IStorage* dest) override;
  HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }
  HRESULT Commit(DWORD) override {
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    // Only the root writes the file out; a child's Commit only checks that it is live.
    if (id != Docfile::kRootId) return S_OK;
    return Guard(*doc, [&] {
      doc->Flush();
      return S_OK;
    });
  }
  HRESULT Revert() override {
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (id != Docfile::kRootId) return S_OK;
    // A session marked broken is not written at the close, and what it spilled early is
    // taken back out of the file.
    doc->MarkBroken(STG_E_REVERTED);
    // Close invalidates every element opened from this file, this root included, so each later
    // call on them returns STG_E_REVERTED.
    doc->Close();
    return S_OK;
  }
  HRESULT EnumElements(DWORD r1, void* r2, DWORD r3, IEnumSTATSTG** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (r1 || r2 || r3) return STG_E_INVALIDPARAMETER;
    return Guard(*doc, [&] {
      auto items = std::make_shared<const Listing>(doc->List(id));
      *pp = Referenced(new EnumImpl(std::move(items)));
      return S_OK;
    });
  }
  HRESULT DestroyElement(const OLECHAR* name) override {
    std::u16string n;
    // STGM_SHARE_EXCLUSIVE is passed only so that the mode check succeeds; only the name is really
    // checked here.
    if (HRESULT hr = Prepare(name, &n, STGM_SHARE_EXCLUSIVE, false); FAILED(hr)) return hr;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      EntryId found = doc->Find(id, NameKey::From(n.data(), n.size()));
      if (found == kNoEntry) return STG_E_FILENOTFOUND;
      // An element that OpenWithin reports as open is neither destroyed nor changed.
      if (doc->OpenWithin(found)) return STG_E_ACCESSDENIED;
      doc->Destroy(id, found, path);
      return S_OK;
    });
  }
  HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override {
    std::u16string from, to;
    if (HRESULT hr = Prepare(oldName, &from, STGM_SHARE_EXCLUSIVE, false); FAILED(hr)) return hr;
    if (HRESULT hr = CheckName(newName, &to); FAILED(hr)) return hr;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      EntryId found = doc->Find(id, NameKey::From(from.data(), from.size()));
      if (found == kNoEntry) return STG_E_FILENOTFOUND;
      EntryId clash = doc->Find(id, NameKey::From(to.data(), to.size()));
      // A clash with the element itself is no conflict, so renaming to a name that finds the same
      // entry goes ahead.
      if (clash != kNoEntry && clash != found) return STG_E_FILEALREADYEXISTS;
      // An element open right now cannot be renamed.
      if (doc->IsOpen(found)) return STG_E_ACCESSDENIED;
      doc->Rename(id, found, to);
      return S_OK;
    });
  }
  HRESULT SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }
  HRESULT SetClass(REFCLSID) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT SetStateBits(DWORD, DWORD) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT Stat(STATSTG* st, DWORD flag) override {
    if (!st) return E_POINTER;
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (flag & ~(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    return Guard(*doc, [&] {
      bool isRoot = id == Docfile::kRootId;
      ElementInfo info = doc->Info(id, !isRoot);
      const std::u16string* name = (flag & STATFLAG_NONAME) ? nullptr : isRoot ? &rootName_ : &info.name;
      return FillStat(st, info, name, mode);
    });
  }

 private:
  friend class Copier;
  friend class RefCounted<StorageImpl>;
  // The order of checks sets which error wins: a reverted object beats a bad name, and a bad name
  // beats a bad mode.
  HRESULT Prepare(const OLECHAR* name, std::u16string* n, DWORD grfMode, bool allowCreate) {
    if (HRESULT hr = Live(); FAILED(hr)) return hr;
    if (HRESULT hr = CheckName(name, n); FAILED(hr)) return hr;
    return CheckMode(grfMode, allowCreate);
  }
  // A child's path is this path plus the child's id. CopyTo scans it to refuse a copy into the
  // source itself, and Destroy receives it.
  std::vector<EntryId> Below(EntryId child) const {
    std::vector<EntryId> p = path;
    p.push_back(child);
    return p;
  }
  // A new element (or, with STGM_CREATE, one that replaces the element of that name).
  template <class Impl, class Iface>
  HRESULT CreateChild(const OLECHAR* name, DWORD grfMode, bool badReserved, std::uint8_t type, Iface** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::u16string n;
    if (HRESULT hr = Prepare(name, &n, grfMode, true); FAILED(hr)) return hr;
    if (badReserved) return STG_E_INVALIDPARAMETER;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      EntryId sid;
      if (HRESULT hr = MakeElement(n, grfMode, type, &sid); FAILED(hr)) return hr;
      *pp = Referenced(new Impl(doc, sid, grfMode & ~STGM_CREATE, Below(sid)));
      return S_OK;
    });
  }
  template <class Impl, class Iface>
  HRESULT OpenChild(const OLECHAR* name, DWORD grfMode, bool badReserved, std::uint8_t type, Iface** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::u16string n;
    if (HRESULT hr = Prepare(name, &n, grfMode, false); FAILED(hr)) return hr;
    if (badReserved) return STG_E_INVALIDPARAMETER;
    // A child may be opened for reading from a read-only parent; any other access needs a writable
    // parent.
    if ((grfMode & 0x3u) != STGM_READ && !CanWrite()) return STG_E_ACCESSDENIED;
    return Guard(*doc, [&] {
      EntryId sid;
      if (HRESULT hr = FindElement(n, type, &sid); FAILED(hr)) return hr;
      *pp = Referenced(new Impl(doc, sid, grfMode, Below(sid)));
      return S_OK;
    });
  }
  HRESULT MakeElement(const std::u16string& n, DWORD grfMode, std::uint8_t type, EntryId* out) {
    bool existed = false;
    // existed tells whether the name was already there. A new entry is returned as is, while an
    // existing one needs STGM_CREATE.
    EntryId found = doc->CreateOrFind(id, n, type, &existed);
    if (!existed) {
      *out = found;
      return S_OK;
    }
    if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (doc->OpenWithin(found)) return STG_E_ACCESSDENIED;
    // The existing entry keeps its id but is re-initialised with the requested name and type.
    doc->Reinit(found, n, type);
    *out = found;
    return S_OK;
  }
  HRESULT FindElement(const std::u16string& n, std::uint8_t type, EntryId* out) {
    EntryId found = doc->Find(id, NameKey::From(n.data(), n.size()));
    // A name that exists with the other type is reported as not found, not as a type mismatch.
    if (found == kNoEntry || doc->TypeOf(found) != type) return STG_E_FILENOTFOUND;
    // An element already open cannot be opened again, so each element has at most one live object.
    if (doc->IsOpen(found)) return STG_E_ACCESSDENIED;
    *out = found;
    return S_OK;
  }

  std::u16string rootName_;
};

// Copies a storage's elements into another storage; see IStorage::CopyTo.
class Copier {
 public:
  Copier(Docfile& src, Docfile& dst) : src_(src), dst_(dst) {}

  // Matches each source child by name in the target. A missing one is created and, at the top
  // only, recorded in added; nested additions go away with their top-level parent. Two storages
  // are merged. Any other pairing re-initialises the target to the source's type.
  void CopyChildren(EntryId from, EntryId to, std::vector<EntryId>* added) {
    std::vector<EntryId> kids = Source([&] { return src_.Children(from); });
    for (EntryId k : kids) {
      // seen_ spans the whole walk, so a child id met twice anywhere marks the source corrupt and
      // stops a cycle in a damaged directory.
      if (!seen_.insert(k).second) throw SourceFailure{STG_E_DOCFILECORRUPT};
      ElementInfo info = Source([&] { return src_.Info(k, true); });
      NameKey key = NameKey::From(info.name.data(), info.name.size());
      EntryId existing = dst_.Find(to, key);
      // Every non-stream type, the root included, is copied as a storage.
      std::uint8_t type = info.type == kTypeStream ? kTypeStream : kTypeStorage;
      EntryId did;
      if (existing == kNoEntry) {
        did = dst_.Create(to, info.name, type);
        if (added) added->push_back(did);
      } else if (type == kTypeStorage && dst_.TypeOf(existing) == kTypeStorage) {
        did = existing;
      } else {
        if (dst_.OpenWithin(existing)) throw Refused{STG_E_ACCESSDENIED};
        dst_.Reinit(existing, info.name, type);
        did = existing;
      }
      if (type == kTypeStream) {
        CopyData(k, did, info.size);
      } else {
        dst_.SetMeta(did, info);
        CopyChildren(k, did, nullptr);
      }
      // Trimming after each child keeps both caches within their budgets during a long copy.
      src_.Trim();
      dst_.Trim();
    }
  }

 private:
  // Only reads of the source pass through here; failures of the target stay Failure, so CopyTo can
  // tell the two files apart.
  template <class F>
  auto Source(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Failure& e) {
      throw SourceFailure{e.hr};
    }
  }
  void CopyData(EntryId from, EntryId to, std::uint64_t size) {
    StreamCursor in, out;
    in.id = from;
    out.id = to;
    // Once resized, the target's stream has its final size before any byte is written.
    dst_.Resize(out, size);  // one allocation, in order: the copy is compact
    // The buffer holds at most 64 KiB. A 1000-byte stream gets a 1000-byte buffer and one read; an
    // empty stream gets none and the loop never runs.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 16)));
    for (std::uint64_t pos = 0; pos < size;) {
      std::size_t n = Source([&] { return src_.Read(in, pos, buf.data(), buf.size()); });
      // A source that gives no bytes before the size its entry claims is corrupt; without this
      // check the loop would never end.
      if (n == 0) throw SourceFailure{STG_E_DOCFILECORRUPT};
      dst_.Write(out, pos, buf.data(), n);
      pos += n;
    }
  }

  Docfile& src_;
  Docfile& dst_;
  std::unordered_set<EntryId> seen_;
};

// Copies only into another storage of this implementation, and has no exclusions.
HRESULT StorageImpl::CopyTo(DWORD ciidExclude, const IID*, SNB snbExclude, IStorage* dest) {
  if (HRESULT hr = Live(); FAILED(hr)) return hr;
  if (!dest) return E_POINTER;
  if (ciidExclude || snbExclude) return STG_E_UNIMPLEMENTEDFUNCTION;
  auto* to = dynamic_cast<StorageImpl*>(dest);
  if (!to) return STG_E_INVALIDPARAMETER;
  if (HRESULT hr = to->Live(); FAILED(hr)) return hr;
  if (!to->CanWrite()) return STG_E_ACCESSDENIED;
  // Within one file, finding this storage's id on the target's path means the target is this
  // storage or lies below it.
  if (to->doc == doc)
    for (EntryId p : to->path)
      if (p == id) return STG_E_ACCESSDENIED;  // into itself or below itself
  Docfile& dd = *to->doc;
  if (doc->Broken()) return doc->BrokenStatus();
  if (dd.Broken()) return dd.BrokenStatus();
  // The target's mutation count before the copy shows whether a target-side failure left changes
  // behind.
  std::uint64_t before = dd.Mutations();
  std::vector<EntryId> added;
  // Destroys the added elements in reverse order. If that fails too, the target is marked broken
  // with the copy's own status.
  auto undo = [&](HRESULT hr) {
    // Takes away what the copy added at the top of the target.
    try {
      for (auto it = added.rbegin(); it != added.rend(); ++it) dd.Destroy(to->id, *it, to->path);
    } catch (...) {
      dd.MarkBroken(hr);
    }
    added.clear();
    return hr;
  };
  HRESULT hr = S_OK;
  try {
    doc->Trim();
    dd.Trim();
    Copier(*doc, dd).CopyChildren(id, to->id, &added);
  } catch (const SourceFailure& e) {
    hr = undo(e.hr);
  } catch (const Refused& e) {
    hr = undo(e.hr);
  } catch (const Failure& e) {
    // A failure in the target with nothing yet changed leaves it usable; once changed, it is
    // marked broken rather than partly undone.
    if (dd.Mutations() != before) dd.MarkBroken(e.hr);
    hr = e.hr;
  } catch (const std::bad_alloc&) {
    if (dd.Mutations() != before) dd.MarkBroken(E_OUTOFMEMORY);
    hr = E_OUTOFMEMORY;
  }
  // A page of either file that could not be read was copied or used as zeros: the copy
  // fails, the file that lost the page is broken, and the target keeps nothing of the copy.
  const bool lostSource = doc->ReadFaulted(), lostTarget = dd.ReadFaulted();
  if (lostSource || lostTarget) {
    if (lostSource) doc->MarkBroken(STG_E_READFAULT);
    if (lostTarget) dd.MarkBroken(STG_E_READFAULT);
    // A target just marked broken for a lost page is not undone as well.
    if (!dd.Broken()) undo(STG_E_READFAULT);
    return STG_E_READFAULT;
  }
  return hr;
}

}  // namespace

// Only the access bits, the share bits and, for creates, STGM_CREATE may be set. Access value 3 is
// refused, and only STGM_SHARE_EXCLUSIVE is accepted: STGM_READWRITE | STGM_SHARE_EXCLUSIVE
// passes, while STGM_SHARE_DENY_WRITE or STGM_TRANSACTED gives STG_E_INVALIDFLAG.
HRESULT CheckMode(DWORD mode, bool allowCreate) {
  DWORD allowed = 0x3u | 0x70u | (allowCreate ? STGM_CREATE : 0u);
  if (mode & ~allowed) return STG_E_INVALIDFLAG;
  if ((mode & 0x3u) == 0x3u) return STG_E_INVALIDFLAG;
  if ((mode & 0x70u) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  return S_OK;
}

IStorage* MakeRoot(std::shared_ptr<Docfile> doc, DWORD mode, const std::u16string& name) {
  // The root's path is just its own id, and STGM_CREATE is dropped from the mode it reports.
  return Referenced(new StorageImpl(std::move(doc), Docfile::kRootId, mode & ~STGM_CREATE, {Docfile::kRootId}, name));
}

// Gives the engine and entry id behind a live storage of this implementation; E_NOINTERFACE for
// null or for any other implementation.
HRESULT StorageElement(IStorage* stg, std::shared_ptr<Docfile>* doc, EntryId* id) {
  auto* impl = stg ? dynamic_cast<StorageImpl*>(stg) : nullptr;
  if (!impl) return E_NOINTERFACE;
  if (HRESULT hr = impl->Live(); FAILED(hr)) return hr;
  *doc = impl->doc;
  *id = impl->id;
  return S_OK;
}

}  // namespace cfb
