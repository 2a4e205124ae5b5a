// The fake browser control, fake disk scanner and recording opener of the shell's tests, and the
// application object they run under.
#include "test_support.h"

#include <QApplication>
#include <QTreeWidget>
#include <QVariantList>

#include "global.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "testing_qt/test_support.h"

namespace {
// The call runs during static initialization, before any test starts; its result is kept only so
// that the call is made.
[[maybe_unused]] auto* const environment = testing_qt::AddQtEnvironment<QApplication>("shell_tests");
}  // namespace

namespace shelltest {

using app::FromBstr;

// A function-local static, made on first call and shared by every fake that MakeFakeCompCtl and
// MakeFakeFileGraber create.
xcom::ServerModule& FakeModule() {
  static xcom::ServerModule module;
  return module;
}

// Only the named slots of the app::kItemInfoCount entries are filled; the rest stay invalid
// QVariants. The two time slots always get the same fixed values, so items built here differ only
// in the given fields.
QVariant Item(const QString& name, const QString& type, qlonglong size, double serial, qlonglong freeSpace,
              const QString& note) {
  QVariantList list(app::kItemInfoCount);
  list[app::kInfoSize] = size;
  list[app::kInfoTimeA] = 46000.5;
  list[app::kInfoTimeB] = 46000.25;
  list[app::kInfoSerial] = serial;
  list[app::kInfoFreeSpace] = freeSpace;
  list[app::kInfoName] = name;
  list[app::kInfoType] = type;
  list[app::kInfoNote] = note;
  return list;
}

namespace {
// A null out answers E_POINTER. Otherwise *out is overwritten with a newly detached BSTR, which
// the caller then owns, without freeing what it held.
HRESULT GiveString(const QString& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = app::ToBstr(text).Detach();
  return S_OK;
}
}  // namespace

// The connection point is tied to this object through its ICompCtl side and fires
// DIID__IVemraStorage; every Fire* method below sends through it.
FakeCompCtl::FakeCompCtl()
    : events_(*static_cast<IUnknown*>(static_cast<ICompCtl*>(this)), *this, DIID__IVemraStorage) {}
// Every advised sink is disconnected before the connection point goes away with the object.
FakeCompCtl::~FakeCompCtl() { events_.DisconnectAll(); }

HRESULT FakeCompCtl::get_DocFileName(BSTR* pVal) { return GiveString(docFileName, pVal); }
// Clearing the name always succeeds, while a non-empty name answers docFileNameAnswer, so a test
// can make opening a catalog fail.
HRESULT FakeCompCtl::put_DocFileName(BSTR newVal) {
  docFileName = FromBstr(newVal);
  calls << QStringLiteral("DocFileName=") + docFileName;
  return docFileName.isEmpty() ? S_OK : docFileNameAnswer;
}
HRESULT FakeCompCtl::Refresh() {
  calls << QStringLiteral("Refresh");
  return S_OK;
}
// Only panes 0 and 1 are answered. Any other pane, a pane with no entry in selected, or a null
// pData returns S_OK and leaves pData as it was. For example, pane 2 is only logged as
// "GetSelectedItem(2)".
HRESULT FakeCompCtl::GetSelectedItem(SHORT iSource, VARIANT* pData) {
  calls << QStringLiteral("GetSelectedItem(%1)").arg(iSource);
  if (iSource != 0 && iSource != 1) return S_OK;
  auto it = selected.find(iSource);
  if (it == selected.end() || !pData) return S_OK;
  xcom::Variant v = app::ToControlVariant(it->second);
  // Frees whatever pData held before the new value is detached into it.
  VariantClear(pData);
  *pData = v.Detach();
  return S_OK;
}
HRESULT FakeCompCtl::Rename(SHORT iControl) {
  calls << QStringLiteral("Rename(%1)").arg(iControl);
  return S_OK;
}
HRESULT FakeCompCtl::CreateBackup(BSTR bstrName) {
  const QString name = FromBstr(bstrName);
  calls << QStringLiteral("CreateBackup=") + name;
  // When onBackup is set, its answer is the result; otherwise the call succeeds.
  return onBackup ? onBackup(name) : S_OK;
}
HRESULT FakeCompCtl::ShowInSysTray(SHORT iShow) {
  trayShown = iShow;
  calls << QStringLiteral("ShowInSysTray(%1)").arg(iShow);
  return S_OK;
}
// An out string is replaced only when its possible* field is non-empty and its pointer is
// non-null. With possibleZip empty, *z keeps the value the caller passed.
HRESULT FakeCompCtl::GetPossibleDrives(BSTR* f, BSTR* z, BSTR* c) {
  calls << QStringLiteral("GetPossibleDrives");
  auto put = [](const QString& v, BSTR* out) {
    if (v.isEmpty() || !out) return;
    SysFreeString(*out);
    *out = app::ToBstr(v).Detach();
  };
  put(possibleFloppy, f);
  put(possibleZip, z);
  put(possibleCD, c);
  return S_OK;
}
HRESULT FakeCompCtl::get_MasterPassword(BSTR* pVal) {
  // A failing passwordAnswer is returned before any string is given, and the same holds for the
  // user password.
  if (FAILED(passwordAnswer)) return passwordAnswer;
  return GiveString(master, pVal);
}
HRESULT FakeCompCtl::put_MasterPassword(BSTR newVal) {
  master = FromBstr(newVal);
  calls << QStringLiteral("MasterPassword=") + master;
  return S_OK;
}
HRESULT FakeCompCtl::get_UserPassword(BSTR* pVal) {
  if (FAILED(passwordAnswer)) return passwordAnswer;
  return GiveString(user, pVal);
}
HRESULT FakeCompCtl::put_UserPassword(BSTR newVal) {
  user = FromBstr(newVal);
  calls << QStringLiteral("UserPassword=") + user;
  return S_OK;
}
HRESULT FakeCompCtl::GetItemInfo(BSTR bstrPath, VARIANT* pData) {
  const QString path = FromBstr(bstrPath);
  calls << QStringLiteral("GetItemInfo=") + path;
  auto it = items.find(path);
  // A path missing from items leaves pData untouched.
  if (it == items.end()) return STG_E_FILENOTFOUND;
  xcom::Variant v = app::ToControlVariant(it->second);
  VariantClear(pData);
  *pData = v.Detach();
  return S_OK;
}
HRESULT FakeCompCtl::SetSelectedItem(BSTR itmPath, SHORT iSource) {
  calls << QStringLiteral("SetSelectedItem(%1,%2)").arg(FromBstr(itmPath)).arg(iSource);
  return S_OK;
}
HRESULT FakeCompCtl::BrowseForFolder(BSTR, BSTR* ret) {
  // An empty folderAnswer leaves *ret as the caller passed it.
  if (!folderAnswer.isEmpty() && ret) {
    SysFreeString(*ret);
    *ret = app::ToBstr(folderAnswer).Detach();
  }
  return S_OK;
}

HRESULT FakeCompCtl::CreateControlWindow(void* parent, void** ppQWidget) {
  if (!ppQWidget) return E_POINTER;
  // One widget per control: later calls hand back the same tree with S_FALSE.
  if (window) {
    *ppQWidget = window;
    return S_FALSE;
  }
  auto* tree = new QTreeWidget(static_cast<QWidget*>(parent));
  tree->setObjectName(QStringLiteral("CompCtl1"));
  tree->setHeaderLabels({QStringLiteral("Disk Catalog")});
  window = tree;
  // Resets window when the parent deletes the tree, so the next call builds a new one instead of
  // returning a dangling pointer.
  QObject::connect(tree, &QObject::destroyed, [this] { window = nullptr; });
  *ppQWidget = window;
  return S_OK;
}

HRESULT FakeCompCtl::FindConnectionPoint(REFIID riid, IConnectionPoint** pp) {
  xcom::ConnectionPoint* points[] = {&events_};
  return xcom::FindConnectionPointIn(points, riid, pp);
}

void FakeCompCtl::FireClick(SHORT pane) {
  xcom::Variant a = xcom::Variant::I2(pane);
  events_.Fire(DISPID_VEMRA_CLICK, a);
}
void FakeCompCtl::FireDblClick(SHORT pane) {
  xcom::Variant a = xcom::Variant::I2(pane);
  events_.Fire(DISPID_VEMRA_DBLCLICK, a);
}
void FakeCompCtl::FireRClick(SHORT pane) {
  xcom::Variant a = xcom::Variant::I2(pane);
  events_.Fire(DISPID_VEMRA_RCLICK, a);
}
void FakeCompCtl::FireTreeNodeChanged(const QVariant& item) {
  xcom::Variant a = app::ToControlVariant(item);
  events_.Fire(DISPID_VEMRA_TREENODECHANGED, a);
}
void FakeCompCtl::FireTrayIconNotify(LONG lParam) {
  xcom::Variant a = xcom::Variant::I4(lParam);
  xcom::Variant b = xcom::Variant::I4(kTrayIconId);
  // The event takes two I4 arguments, the notification's lParam first and kTrayIconId second.
  events_.Fire(DISPID_VEMRA_TRAYICONNOTIFY, a, b);
}

void MakeCatalog(const QString& path, const QStringList& disks) {
  CLSID clsid{};
  // A failed ASSERT here returns only from MakeCatalog, so the calling test goes on past the call.
  ASSERT_EQ(CLSIDFromProgID(kProgIdOStorageIndependent, &clsid), S_OK);
  xcom::ComPtr<IOStorage> doc;
  ASSERT_EQ(xcom::CreateInstance(clsid, &doc), S_OK);
  ASSERT_EQ(doc->LoadDoc(app::ToBstr(path).Get()), S_OK);
  for (const QString& disk : disks) {
    // Root is set again before each disk, so every disk is added at the top level.
    ASSERT_EQ(doc->SetCurrentFolder(nullptr, FOLDER_ROOT), S_OK);
    ItemRecord r;
    r.kind = ItemDisk;
    r.name = disk.toStdU16String();
    r.typeText = u"Floppy Disk";
    r.serial = 7;
    r.SetSize(1457664);
    ASSERT_EQ(doc->AddFolder(nullptr, app::ToBstr(disk).Get(), &r), S_OK);
  }
  ASSERT_EQ(doc->CloseDoc(1), S_OK);
}

xcom::ComPtr<FakeCompCtl> MakeFakeCompCtl() {
  xcom::ComPtr<FakeCompCtl> ctl;
  xcom::MakeComponent(FakeModule(), &ctl);
  return ctl;
}

HRESULT FakeFileGraber::IsSerialUsed(double serial, BSTR* pName) {
  calls << QStringLiteral("IsSerialUsed=%1").arg(serial, 0, 'f', 0);
  // A negative serial or a null pName returns S_OK with pName untouched. Otherwise the name is
  // freed and set to null, then to the catalogued name if one exists; with 7 in catalogued, serial
  // 7 logs "IsSerialUsed=7" and gets that name.
  if (serial < 0 || !pName) return S_OK;
  SysFreeString(*pName);
  *pName = nullptr;
  auto it = catalogued.find(serial);
  if (it != catalogued.end()) *pName = app::ToBstr(it->second).Detach();
  return S_OK;
}
HRESULT FakeFileGraber::get_DocFileName(BSTR* pVal) { return GiveString(docFileName, pVal); }
HRESULT FakeFileGraber::put_DocFileName(BSTR newVal) {
  docFileName = FromBstr(newVal);
  return S_OK;
}
HRESULT FakeFileGraber::GetDiskSerial(BSTR path, double* pNum) {
  const QString root = FromBstr(path);
  calls << QStringLiteral("GetDiskSerial=") + root;
  // The root is upper-cased before the lookup, so labelSerials keys must be upper case. A root
  // missing from labelSerials answers LABEL_SERIAL_NONE.
  auto it = labelSerials.find(root.toUpper());
  *pNum = it == labelSerials.end() ? LABEL_SERIAL_NONE : it->second;
  return S_OK;
}

xcom::ComPtr<FakeFileGraber> MakeFakeFileGraber() {
  xcom::ComPtr<FakeFileGraber> g;
  xcom::MakeComponent(FakeModule(), &g);
  return g;
}

std::unique_ptr<app::frmMain> MakeMainWindow(const xcom::ComPtr<FakeCompCtl>& control, app::AppState& state) {
  // Each time the window asks for a control, the factory hands it the same fake.
  auto window = std::make_unique<app::frmMain>(
      [control](xcom::ComPtr<ICompCtl>* out) {
        *out = xcom::ComPtr<ICompCtl>(control.Get());
        return S_OK;
      },
      state);
  window->SetQuitOnUnload(false);
  window->SetPopupsShown(false);
  return window;
}

ScopedFileGraber::ScopedFileGraber() : scanner(MakeFakeFileGraber()) {
  // The factory captures this, so it is cleared with nullptr in the destructor before the object
  // goes away.
  app::SetFileGraberFactory([this](xcom::ComPtr<IOFileGraber>* out) {
    *out = xcom::ComPtr<IOFileGraber>(scanner.Get());
    return S_OK;
  });
}
ScopedFileGraber::~ScopedFileGraber() { app::SetFileGraberFactory(nullptr); }

RecordingOpener::RecordingOpener(int a) : answer(a) {
  // The replaced opener is kept and put back on destruction, so nested openers unwind in reverse
  // order.
  previous_ = forms::SetShellOpener([this](const forms::ShellRequest& r) {
    requests.push_back(r);
    return answer;
  });
}
RecordingOpener::~RecordingOpener() { forms::SetShellOpener(std::move(previous_)); }

}  // namespace shelltest
