// The browser control object: creation, its window, sizing, events, persistence and the
// ICompCtl members that read and write the catalog.
#include <QApplication>
#include <QHeaderView>

#include "cfb.h"
#include "compctl_impl.h"
#include "ctlwindow.h"
#include "xcom/tokens.h"

namespace brevix {

namespace {
// Members that need the catalog answer this when the control has no catalog file
// (DocFileName "") or no document.
constexpr HRESULT kNoCatalog = E_UNEXPECTED;

// A null out is refused before anything is allocated, and a failed allocation is reported as
// E_OUTOFMEMORY with *out left null.
HRESULT CopyOut(const std::u16string& s, BSTR* out) {
  if (!out) return E_POINTER;
  *out = xcom::AllocBstr(s);
  return *out ? S_OK : E_OUTOFMEMORY;
}
}  // namespace

// The connection point gets the control twice, once as its ICompCtl and once as the object itself,
// together with the event interface id. Every event the control raises goes out through it in
// Fire.
CompCtl::CompCtl() : events_(*static_cast<ICompCtl*>(this), *this, DIID__IVemraStorage) {}

// The tray icon goes first. The window is deleted only while the QPointer still points at it,
// because a window destroyed elsewhere has already cleared it. The sinks are disconnected last.
CompCtl::~CompCtl() {
  RemoveTrayIcon();
  if (window_) delete window_.data();
  events_.DisconnectAll();
}

// Always answers S_OK. When NewCatalogDocument fails, doc_ stays empty, so HasDocument is false
// whatever DocFileName holds and the catalog members answer kNoCatalog.
HRESULT CompCtl::FinalConstruct() {
  // Without a document the control still works: every step that needs it does nothing.
  if (FAILED(NewCatalogDocument(&doc_))) doc_.Reset();
  return S_OK;
}

// ---- Catalog sessions

CompCtl::DocSession::DocSession(CompCtl& c) : c_(c) {
  // Only the outermost session calls LoadDoc; a nested one only counts. From depth 0 the load
  // raises it to 1, and an inner session skips the load and raises it to 2. The destructors bring
  // it back to 1 and then 0, and only the last one calls CloseDoc. A failed load leaves the depth
  // as it was.
  if (!c_.HasDocument()) {
    hr_ = kNoCatalog;
    return;
  }
  hr_ = c_.openDepth_ > 0 ? S_OK : c_.doc_->LoadDoc(nullptr);
  if (SUCCEEDED(hr_)) ++c_.openDepth_;
}

CompCtl::DocSession::~DocSession() {
  // A session that never opened must not lower the count or close a document that someone else
  // holds.
  if (FAILED(hr_)) return;
  if (--c_.openDepth_ == 0) c_.doc_->CloseDoc(0);
}

// ---- Events

void CompCtl::Fire(DISPID id, std::span<VARIANT> args) {
  // Events are raised only while the control has a window; without one they are dropped.
  if (!window_) return;
  // A sink may release the control during the event.
  xcom::ComPtr<ICompCtl> hold(this);
  events_.Fire(id, args);
}

// The SHORT travels as a single VT_I2 variant in a one-element span.
void CompCtl::FireI2(DISPID id, SHORT v) {
  xcom::Variant a = xcom::Variant::I2(v);
  Fire(id, {static_cast<VARIANT*>(&a), 1});
}

// The out pointer is nulled before E_NOTIMPL, so a caller never reads a stale value; only
// FindConnectionPoint gives access to the events.
HRESULT CompCtl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CompCtl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  // events_ is the only connection point the container offers.
  xcom::ConnectionPoint* points[] = {&events_};
  return xcom::FindConnectionPointIn(points, riid, ppCP);
}

// ---- Window

HRESULT CompCtl::CreateControlWindow(void* parentQWidget, void** ppQWidget) {
  // A second call hands back the window that already exists with S_FALSE and creates no other.
  if (!ppQWidget) return E_POINTER;
  if (window_) {
    *ppQWidget = static_cast<QWidget*>(window_.data());
    return S_FALSE;
  }
  // The panes are widgets, so creation is refused unless the running application is a
  // QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return E_FAIL;
  auto* w = new CtlWindow(*this, static_cast<QWidget*>(parentQWidget));
  window_ = w;
  // The panes are laid out and filled before the host gets the widget pointer.
  OnWindowCreated();
  *ppQWidget = static_cast<QWidget*>(w);
  return S_OK;
}

void CompCtl::OnWindowCreated() {
  CtlWindow* w = window_;
  columnCount_ = -1;
  // The sort arrow points up when the direction flag for sortColumn_ is true. With the defaults,
  // column 0 shows the up arrow.
  w->listModel()->SetArrow(sortColumn_, directions_[sortColumn_] ? IMAGE_ARROW_UP : IMAGE_ARROW_DOWN);
  // The splitter can be dragged only in the two-pane layout.
  w->SetSplitterEnabled(controlType_ == TWO_PANE);
  switch (controlType_) {
    case TWO_PANE: {
      // In two-pane mode the tree gets a root item, and the catalog's current folder is set to the
      // root before its children are loaded. This runs under a session and a BusyScope, so a sink
      // that calls back meanwhile is refused.
      if (!HasDocument()) break;
      DocSession s(*this);
      if (!s.ok()) break;
      BusyScope busy(*this);
      QStandardItem* root = InsertRoot();
      doc_->SetCurrentFolder(nullptr, FOLDER_ROOT);
      LoadChildren(FOLDER_ROOT, root);
      w->tree()->expand(root->index());
      break;
    }
    // Tree-only mode only hides the list; nothing is loaded from the catalog here.
    case TREE_PANE:
      w->list()->hide();
      break;
    // List-only mode hides the tree and builds the folder-view columns. A failed open leaves the
    // list without columns.
    case LIST_PANE: {
      w->tree()->hide();
      if (!HasDocument()) break;
      DocSession s(*this);
      if (!s.ok()) break;
      viewMode_ = VIEW_FOLDER;
      BuildColumns();
      break;
    }
  }
  // The first layout uses the window's current size.
  OnResize(w->width(), w->height());
}

void CompCtl::OnWindowDestroyed() {
  RemoveTrayIcon();
  window_.clear();
}

// Returns at once without a window. The stored extents are clamped at zero, so a negative width is
// saved as 0; cy is used only for that extent.
void CompCtl::OnResize(int cx, int cy) {
  CtlWindow* w = window_;
  if (!w) return;
  extentCx_ = static_cast<ULONG>(std::max(cx, 0));
  extentCy_ = static_cast<ULONG>(std::max(cy, 0));
  switch (controlType_) {
    case TWO_PANE: {
      // The tree width comes from TreeWidthFor, and the list starts kSplitterBar pixels after it.
      const int tw = TreeWidthFor(cx, w->width(), savedSplitter_);
      w->PlacePanes(tw, tw + kSplitterBar);
      break;
    }
    case TREE_PANE:
      w->PlacePanes(cx, -1);
      break;
    case LIST_PANE:
      w->PlacePanes(-1, 0);
      break;
  }
  (void)cy;
}

// Ignored without a window or outside two-pane mode. A drop at p = 200 saves 199 as the tree width
// and places the list at 203, so a later OnResize passes 199 to TreeWidthFor.
void CompCtl::OnSplitterDropped(int p) {
  CtlWindow* w = window_;
  if (!w || controlType_ != TWO_PANE) return;
  savedSplitter_ = p - 1;
  w->PlacePanes(p - 1, p + 3);
}

// ---- ICompCtl: the catalog file

HRESULT CompCtl::get_DocFileName(BSTR* pVal) { return CopyOut(fileName_, pVal); }

HRESULT CompCtl::put_DocFileName(BSTR newVal) {
  // The name cannot change while a walk or a session is running, because they work on the file
  // that is open.
  if (busy_ > 0 || openDepth_ > 0) return STG_E_INUSE;
  fileName_ = std::u16string(xcom::BstrView(newVal));
  // The control is marked dirty even when the same name is set again.
  dirty_ = true;
  // A non-empty name is passed on to the document; without a document only the stored name
  // changes, and the call answers S_OK.
  if (!fileName_.empty()) return doc_ ? doc_->SetDocName(newVal) : S_OK;
  // No catalog: the panes and the item vector are emptied.
  ClearPanes();
  return S_OK;
}

HRESULT CompCtl::Refresh() {
  // With no file name this does nothing. A catalog that fails to open is also answered with S_OK,
  // and the tree is left as it was.
  if (fileName_.empty()) return S_OK;
  if (busy_ > 0) return STG_E_INUSE;
  DocSession s(*this);
  if (!s.ok()) return S_OK;
  ReloadTree();
  return S_OK;
}

HRESULT CompCtl::FindItem(BSTR sDir, BSTR Name, BSTR Note, LONGLONG lSize, DATE startDate, DATE endDate, SHORT srchType,
                          LONG lpCallbackFnPtr) {
  if (!HasDocument()) return kNoCatalog;
  // A host's callback is a positive token; the negated record-callback tokens are the
  // library's own.
  if (lpCallbackFnPtr <= 0) return STG_E_INVALIDPARAMETER;
  // The walk opens and closes the catalog itself: not while a pane holds it.
  if (openDepth_ > 0) return STG_E_INUSE;
  // The host's search arguments go to the document as they came.
  return doc_->FindItem(sDir, Name, Note, lSize, startDate, endDate, srchType, lpCallbackFnPtr);
}

HRESULT CompCtl::CreateBackup(BSTR bstrName) {
  if (!HasDocument()) return kNoCatalog;
  // The backup is refused while a session holds the catalog open.
  if (openDepth_ > 0) return STG_E_INUSE;
  return doc_->CreateBackup(bstrName);
}

HRESULT CompCtl::get_MasterPassword(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  if (!HasDocument()) return kNoCatalog;
  // Only the master password is read; the null second argument leaves the user password out.
  return doc_->GetPasswords(pVal, nullptr);
}

HRESULT CompCtl::put_MasterPassword(BSTR newVal) {
  if (!HasDocument()) return kNoCatalog;
  if (openDepth_ > 0) return STG_E_INUSE;
  xcom::Bstr empty(u"");
  // A null BSTR is stored as the empty string. The null second argument leaves the user password
  // unchanged.
  return doc_->SetPasswords(newVal ? newVal : empty.Get(), nullptr);
}

HRESULT CompCtl::get_UserPassword(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  if (!HasDocument()) return kNoCatalog;
  return doc_->GetPasswords(nullptr, pVal);
}

HRESULT CompCtl::put_UserPassword(BSTR newVal) {
  if (!HasDocument()) return kNoCatalog;
  if (openDepth_ > 0) return STG_E_INUSE;
  xcom::Bstr empty(u"");
  // This mirrors put_MasterPassword: null becomes the empty string, and the master password is
  // left unchanged.
  return doc_->SetPasswords(nullptr, newVal ? newVal : empty.Get());
}

HRESULT CompCtl::get_AllowDelete(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = allowDelete_;
  return S_OK;
}

HRESULT CompCtl::put_AllowDelete(LONG newVal) {
  // Any value is stored as given. It neither marks the control dirty nor goes into the persisted
  // stream.
  allowDelete_ = newVal;
  return S_OK;
}

HRESULT CompCtl::get_ControlType(enControlType* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = controlType_;
  return S_OK;
}

HRESULT CompCtl::put_ControlType(enControlType newVal) {
  // A value other than the three layouts is ignored and still answers S_OK. Nothing here rebuilds
  // a window that is already open.
  if (newVal == TWO_PANE || newVal == TREE_PANE || newVal == LIST_PANE) {
    controlType_ = newVal;
    dirty_ = true;
  }
  return S_OK;
}

HRESULT CompCtl::Rename(SHORT iControl) {
  CtlWindow* w = window_;
  if (!w) return S_OK;
  // iControl 1 edits in the list and 0 in the tree; any other value does nothing. The list edit
  // always starts in column 0 of the current row.
  if (iControl == 1) {
    const QModelIndex cur = w->list()->currentIndex();
    if (cur.isValid()) w->list()->StartEdit(w->listModel()->index(cur.row(), 0));
  } else if (iControl == 0) {
    const QModelIndex cur = w->tree()->currentIndex();
    if (cur.isValid()) w->tree()->StartEdit(cur);
  }
  return S_OK;
}

// ---- ICompCtl: items

HRESULT CompCtl::GetSelectedItem(SHORT iSource, VARIANT* pData) {
  // Only a null pData is an error here.
  if (!pData) return E_POINTER;
  if (!HasDocument()) return S_OK;  // no catalog: pData as it was
  return ReadSelectedItem(iSource, pData);
}

HRESULT CompCtl::ReadSelectedItem(SHORT source, VARIANT* pData) {
  CtlWindow* w = window_;
  // For the list, a missing selection answers S_OK and leaves pData untouched. The packed record
  // is a copy, so selection_ is not changed.
  if (source == 1) {
    const int row = ListSelectionRow();
    if (row < 0) return S_OK;
    // The record behind the selection mark itself (a case twin's record never stands in),
    // named by its own path.
    const ListEntry& entry = w->listModel()->EntryOfRow(row);
    ItemRecord r = entry.record;
    r.name = PathOfRow(entry);
    return PackItemInfo(r, pData);
  }
  if (source != 0) return S_OK;
  std::u16string path;
  // BuildSelectionPath gives the depth of the tree selection: 0 for the root, 1 for a disk, more
  // for a folder.
  const int n = BuildSelectionPath(&path);
  {
    DocSession s(*this);
    if (s.ok()) {
      if (n == 0) {
        if (SUCCEEDED(doc_->SetCurrentFolder(nullptr, FOLDER_ROOT))) ResetSelectionRecord(path);
      } else if (n == 1) {
        selection_ = ItemRecord{};
        selection_.kind = ItemDisk;
        selection_.name = path;
        if (SUCCEEDED(doc_->SetCurrentFolder(nullptr, FOLDER_ROOT))) doc_->GetItemInfo(nullptr, &selection_);
      } else {
        // The path "Disk1/Docs/Old" splits into parent "Disk1/Docs" and name "Old". The lookup
        // runs with the leaf name inside the parent folder.
        const std::size_t cut = path.rfind(u'/');
        xcom::Bstr parent(path.substr(0, cut));
        selection_ = ItemRecord{};
        selection_.kind = ItemFolder;
        selection_.name = path.substr(cut + 1);
        if (SUCCEEDED(doc_->SetCurrentFolder(parent.Get(), FOLDER_PATH))) doc_->GetItemInfo(nullptr, &selection_);
      }
    }
  }
  // Whatever the catalog returned, the packed name is the full tree path. If the session or the
  // lookup failed, selection_ keeps its earlier fields, or the fresh ones set above, under this
  // path.
  selection_.name = path;
  return PackItemInfo(selection_, pData);
}

// A path with no '/' names a disk at the root. Otherwise the last piece is a file in the parent
// folder: "D1/a/b.txt" becomes folder "D1/a" and name "b.txt".
HRESULT CompCtl::GetItemInfo(BSTR bstrPath, VARIANT* pData) {
  if (!pData) return E_POINTER;
  ItemRecord r;
  r.kind = ItemDisk;
  const std::u16string path(xcom::BstrView(bstrPath));
  HRESULT hr = kNoCatalog;
  {
    DocSession s(*this);
    hr = s.status();
    if (s.ok()) {
      const std::size_t cut = path.rfind(u'/');
      if (cut == std::u16string::npos) {
        r.name = path;
        hr = doc_->SetCurrentFolder(nullptr, FOLDER_ROOT);
      } else {
        r.kind = ItemFile;
        r.name = path.substr(cut + 1);
        xcom::Bstr parent(path.substr(0, cut));
        hr = doc_->SetCurrentFolder(parent.Get(), FOLDER_PATH);
      }
      if (SUCCEEDED(hr)) hr = doc_->GetItemInfo(nullptr, &r);
    }
  }
  // On failure an empty record carrying only the kind and the path is still packed into pData. The
  // catalog's error takes priority over the packing result.
  ItemRecord packed;
  if (SUCCEEDED(hr)) packed = r;
  packed.kind = r.kind;
  packed.name = path;
  HRESULT packedHr = PackItemInfo(packed, pData);
  return FAILED(hr) ? hr : packedHr;
}

HRESULT CompCtl::SetSelectedItem(BSTR itmPath, SHORT iSource) {
  if (busy_ > 0) return STG_E_INUSE;
  if (!HasDocument()) return S_OK;
  const std::u16string path(xcom::BstrView(itmPath));
  // Any source other than 1 selects the item in the tree; no catalog walk is needed for that.
  if (iSource != 1) {
    if (window_) SelectByPath(path);
    return S_OK;
  }
  CtlWindow* w = window_;
  if (!w) return S_OK;
  if (openDepth_ > 0) return STG_E_INUSE;  // the walk closes the catalog at its end
  DocSession s(*this);
  if (!s.ok()) return S_OK;
  // An empty path lists the whole catalog from the root; otherwise the folder named by the path is
  // the start of the walk.
  HRESULT hr = path.empty() ? doc_->SetCurrentFolder(nullptr, FOLDER_ROOT)
                            : doc_->SetCurrentFolder(itmPath, FOLDER_PATH);
  if (SUCCEEDED(hr)) {
    BusyScope busy(*this);
    w->listModel()->Clear();
    // The list callback is registered as a token, and WalkTarget sends its records to this
    // control. subtree_ holds the start path only for the length of the walk. The document's
    // search is run with SEARCH_ALL and the negated token, which marks it as the library's own.
    xcom::ScopedToken cb(xcom::TokenKind::ItemRecordCallback, &ListWalkRecord);
    WalkTarget target(*this);
    subtree_.emplace(path);
    doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, SEARCH_ALL, -cb.value());
    subtree_.reset();
    // window_ is checked again because a sink may have destroyed the window during the walk.
    if (window_) window_->listModel()->Sort(sortKey_);
  }
  return S_OK;
}

// ---- ICompCtl: notes

HRESULT CompCtl::SetItemNote(BSTR sPath, BSTR sNote, SHORT itmType, BSTR recurNote, LONG bRecursive) {
  if (!HasDocument()) return kNoCatalog;
  if (busy_ > 0) return STG_E_INUSE;
  int type = itmType;
  // A negative type asks for recursion: -ItemFolder becomes ItemFolder with bRecursive forced to
  // 1.
  if (type < 0) {
    bRecursive = 1;
    type = -type;
  }
  const std::u16string path(xcom::BstrView(sPath));
  std::u16string parent, name;
  // A file or folder needs a '/' to split into parent and name; a disk uses the whole path as its
  // name. Any other type is refused.
  if (type == ItemFile || type == ItemFolder) {
    const std::size_t cut = path.rfind(u'/');
    if (cut == std::u16string::npos) return STG_E_INVALIDPARAMETER;
    parent = path.substr(0, cut);
    name = path.substr(cut + 1);
  } else if (type == ItemDisk) {
    name = path;
  } else {
    return STG_E_INVALIDPARAMETER;
  }
  DocSession s(*this);
  HRESULT hr = s.status();
  if (!s.ok()) return hr;
  BusyScope busy(*this);
  ItemRecord r;
  r.name = name;
  r.kind = type;
  // The note is changed by reading the full record and writing it back with only the note
  // replaced, so the other fields keep their stored values.
  hr = type == ItemDisk ? doc_->SetCurrentFolder(nullptr, FOLDER_ROOT)
                        : doc_->SetCurrentFolder(xcom::Bstr(parent).Get(), FOLDER_PATH);
  if (SUCCEEDED(hr)) hr = doc_->GetItemInfo(nullptr, &r);
  if (SUCCEEDED(hr)) {
    r.note = std::u16string(xcom::BstrView(sNote));
    hr = doc_->SetItemInfo(nullptr, &r);
  }
  // The walk runs only when a recursive note was given and the item's own note was written. It
  // starts by entering the item as the current folder.
  if (recurNote && bRecursive != 0 && SUCCEEDED(hr)) {
    hr = doc_->SetCurrentFolder(xcom::Bstr(name).Get(), FOLDER_CHILD);
    if (SUCCEEDED(hr)) hr = NoteWalk(std::u16string(xcom::BstrView(recurNote)));
  }
  // The list follows the tree's selection again, whatever folder the steps left current.
  HRESULT refill = S_OK;
  if (window_) {
    std::u16string sel;
    const int n = BuildSelectionPath(&sel);
    // The list is refilled even when a step failed. The error from the note steps takes priority
    // over the refill result.
    refill = FillList(n == 0 ? FOLDER_ROOT : FOLDER_CHILD, sel);
  }
  return FAILED(hr) ? hr : refill;
}

// The walk goes depth first. Each element's existing note, or an empty one, is combined with the
// new note through RecursiveNote. The first failure ends the whole walk.
HRESULT CompCtl::NoteWalk(const std::u16string& note) {
  xcom::ComPtr<IEnumSTATSTG> en;
  HRESULT hr = doc_->EnumElements(FOLDER_CHILD, en.GetAddressOf());
  if (FAILED(hr)) return hr;
  // The level is read whole first: the walk below moves the current folder.
  std::vector<std::pair<std::u16string, bool>> elements;
  STATSTG st;
  while (en->Next(1, &st, nullptr) == S_OK) {
    std::u16string el(st.pwcsName ? st.pwcsName : u"");
    // The enumerator allocates each name with the COM task allocator, so each one is freed as soon
    // as it has been copied.
    CoTaskMemFree(st.pwcsName);
    if (IsReservedElement(el)) continue;
    elements.emplace_back(std::move(el), st.type == STGTY_STORAGE);
  }
  // The enumerator is released before the current folder starts moving.
  en.Reset();
  for (const auto& [element, isStorage] : elements) {
    ItemRecord r;
    r.name = element;
    r.kind = isStorage ? ItemFolder : ItemFile;
    hr = doc_->GetItemInfo(nullptr, &r);
    if (SUCCEEDED(hr)) {
      r.note = RecursiveNote(r.note.value_or(std::u16string()), note);
      hr = doc_->SetItemInfo(nullptr, &r);
    }
    if (isStorage) {
      if (FAILED(hr)) return hr;
      hr = doc_->SetCurrentFolder(xcom::Bstr(element).Get(), FOLDER_CHILD);
      if (FAILED(hr)) return hr;
      hr = NoteWalk(note);
      // The walk always returns to the parent folder, even after a failure below, so the caller's
      // level stays current. The failure below is reported before a failed return.
      HRESULT up = doc_->SetCurrentFolder(nullptr, FOLDER_PARENT);
      if (FAILED(hr)) return hr;
      if (FAILED(up)) return up;
    } else if (FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

// ---- Persistence

HRESULT CompCtl::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_CompCtl;
  return S_OK;
}

// S_OK means there are changes since the last Load or clearing Save.
HRESULT CompCtl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// A new control keeps the defaults from its member initialisers.
HRESULT CompCtl::InitNew() { return S_OK; }

namespace {
HRESULT WriteAll(IStream* s, const void* p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Write(p, n, &done);
  // A short write counts as a full medium.
  return FAILED(hr) ? hr : (done == n ? S_OK : STG_E_MEDIUMFULL);
}
HRESULT ReadAll(IStream* s, void* p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Read(p, n, &done);
  // A short read, such as a stream that ends early, is a failure.
  return FAILED(hr) ? hr : (done == n ? S_OK : E_FAIL);
}
// Save truncates the name to this many characters, and Load rejects a longer count.
constexpr ULONG kMaxPersistedName = 32767;
}  // namespace

// The stream: _cx and _cy (32-bit unsigned), DocFileName (a 32-bit character count and the
// UTF-16 characters), ControlType (32-bit).
HRESULT CompCtl::Save(LPSTREAM pStm, BOOL fClearDirty) {
  if (!pStm) return E_POINTER;
  // A 40000-character name is saved as its first 32767 characters with a count of 32767, so Load
  // reads a stream that agrees with itself. An empty name writes only the count 0.
  const ULONG len = static_cast<ULONG>(std::min<std::size_t>(fileName_.size(), kMaxPersistedName));
  const LONG type = controlType_;
  HRESULT hr = WriteAll(pStm, &extentCx_, 4);
  if (SUCCEEDED(hr)) hr = WriteAll(pStm, &extentCy_, 4);
  if (SUCCEEDED(hr)) hr = WriteAll(pStm, &len, 4);
  if (SUCCEEDED(hr) && len) hr = WriteAll(pStm, fileName_.data(), len * 2);
  if (SUCCEEDED(hr)) hr = WriteAll(pStm, &type, 4);
  // The control becomes clean only if every write succeeded and the caller asked for it.
  if (SUCCEEDED(hr) && fClearDirty) dirty_ = false;
  return hr;
}

HRESULT CompCtl::Load(LPSTREAM pStm) {
  if (!pStm) return E_POINTER;
  // Every field is read before any is applied, so a failed read leaves the control unchanged.
  ULONG cx = 0, cy = 0, len = 0;
  LONG type = 0;
  HRESULT hr = ReadAll(pStm, &cx, 4);
  if (SUCCEEDED(hr)) hr = ReadAll(pStm, &cy, 4);
  if (SUCCEEDED(hr)) hr = ReadAll(pStm, &len, 4);
  // An oversized count is rejected before the string is allocated.
  if (SUCCEEDED(hr) && len > kMaxPersistedName) hr = E_FAIL;
  std::u16string name(SUCCEEDED(hr) ? len : 0, u'\0');
  if (SUCCEEDED(hr) && len) hr = ReadAll(pStm, name.data(), len * 2);
  if (SUCCEEDED(hr)) hr = ReadAll(pStm, &type, 4);
  if (FAILED(hr)) return hr;
  extentCx_ = cx;
  extentCy_ = cy;
  // This setter ignores a type outside the three layouts, and put_DocFileName can answer
  // STG_E_INUSE. Since both mark the control dirty, dirty_ is cleared after them.
  put_ControlType(static_cast<enControlType>(type));
  xcom::Bstr b(name);
  hr = put_DocFileName(b.Get());
  dirty_ = false;
  return hr;
}

HRESULT CompCtl::GetSizeMax(ULARGE_INTEGER* pCbSize) {
  if (!pCbSize) return E_POINTER;
  // The 16 bytes are the four 32-bit fields, plus 2 bytes per saved character. A 10-character name
  // gives 36 bytes, which is what Save writes.
  pCbSize->QuadPart = 16 + static_cast<ULONGLONG>(std::min<std::size_t>(fileName_.size(), kMaxPersistedName)) * 2;
  return S_OK;
}

// ---- Creation

HRESULT CreateBrowserControl(xcom::ServerModule& module, IUnknown* outer, REFIID riid, void** ppv) {
  // The aggregating outer object, if any, is passed through to the component factory.
  return xcom::CreateComponent<CompCtl>(module, outer, riid, ppv);
}

}  // namespace brevix
