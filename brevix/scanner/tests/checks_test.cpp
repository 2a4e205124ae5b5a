// The scanner's properties, its serial labels and its drive and catalog checks.
#include "test_support.h"

using namespace scanner_test;

namespace {

TEST_F(ScannerTest, PropertiesStartAsTheHostExpects) {
  ComPtr<IOFileGraber> fresh;
  ASSERT_EQ(brevix::NewFileGraber(&fresh), S_OK);
  double base = 0;
  EXPECT_EQ(fresh->get_BaseSerialNum(&base), S_OK);
  EXPECT_EQ(base, -1.0);
  Bstr type, doc;
  EXPECT_EQ(fresh->get_DiskType(type.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(type.IsNull());
  EXPECT_EQ(fresh->get_DocFileName(doc.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(doc.View(), u"C:\\WINDOWS\\DESKTOP\\VEMRA.DKC");
  // A null BSTR is refused with STG_E_INVALIDPARAMETER, while a real string is stored and the next
  // get_DiskType reads it back unchanged.
  EXPECT_EQ(fresh->put_DiskType(nullptr), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(fresh->put_DiskType(Bstr(u"Floppy Disk").Get()), S_OK);
  EXPECT_EQ(fresh->get_DiskType(type.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(type.View(), u"Floppy Disk");
}

TEST_F(ScannerTest, LabelSerials) {
  struct Case {
    const char* label;  // "-" for no label file
    double serial;
  };
  // Only a '#' followed by digits yields a serial. Leading zeros are dropped and trailing letters
  // ignored, so "#12abc" gives 12. A missing '#', missing digits, an empty label, no label file,
  // or a value of zero all give -1.
  const Case cases[] = {
      {"#0000000042", 42.0},  {"#42", 42.0},       {"#12abc", 12.0}, {"Backup", -1.0},
      {"#", -1.0},            {"#misc", -1.0},     {"", -1.0},       {"-", -1.0},
      {"#9999999999", 9999999999.0}, {"#0000000000", -1.0}, {"#0", -1.0},
  };
  // Each case makes drive E anew with its label. It then clears the drives and removes the medium,
  // so the next case never sees the previous label file.
  for (const Case& c : cases) {
    auto& drive = Drive('E', DRIVE_REMOVABLE, c.label);
    double serial = 0;
    EXPECT_EQ(scanner_->GetDiskSerial(Root('E').Get(), &serial), S_OK);
    EXPECT_EQ(serial, c.serial) << c.label;
    // A drive that is not ready still answers S_OK, but with -2. That keeps it apart from -1,
    // which means a medium without a serial.
    drive.SetReady(false);
    EXPECT_EQ(scanner_->GetDiskSerial(Root('E').Get(), &serial), S_OK);
    EXPECT_EQ(serial, -2.0);
    drives_.clear();
    fs::remove_all(Medium('E'));
  }
}

TEST_F(ScannerTest, SetDiskSerialWritesTheLabelOrReportsTheRefusal) {
  auto& drive = Drive('E');
  // The label is written exactly as given, so the "#0000000042" form is the caller's to build.
  EXPECT_EQ(scanner_->SetDiskSerial(Root('E').Get(), Bstr(u"#0000000042").Get()), S_OK);
  EXPECT_EQ(Label(Medium('E')), "#0000000042");
  drive.SetWriteProtected(true);
  // Write protection makes the call fail, and the label written before stays as it was.
  EXPECT_EQ(scanner_->SetDiskSerial(Root('E').Get(), Bstr(u"A").Get()), static_cast<HRESULT>(0x80070013u));
  EXPECT_EQ(Label(Medium('E')), "#0000000042");
  drive.SetReady(false);
  // A drive that is not ready fails with a different code than write protection.
  EXPECT_EQ(scanner_->SetDiskSerial(Root('E').Get(), Bstr(u"A").Get()), static_cast<HRESULT>(0x80070015u));
}

// The answer comes both in the return value and in the SHORT. It is 1 with S_OK, 0 with an error
// when write protected or without a drive, and -100 with a bare 21 when not ready. The SHORT
// starts at 7 so each case shows that it was overwritten.
TEST_F(ScannerTest, IsWritable) {
  auto& drive = Drive('E', DRIVE_REMOVABLE, "Photos");
  SHORT write = 7;
  EXPECT_EQ(scanner_->IsWritable(Root('E').Get(), &write), S_OK);
  EXPECT_EQ(write, 1);
  EXPECT_EQ(Label(Medium('E')), "Photos");  // the label it had
  drive.SetWriteProtected(true);
  EXPECT_EQ(scanner_->IsWritable(Root('E').Get(), &write), static_cast<HRESULT>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(write, 0);
  drive.SetReady(false);
  EXPECT_EQ(scanner_->IsWritable(Root('E').Get(), &write), 21);
  EXPECT_EQ(write, -100);
  // A letter without a drive: no label to write back, so not writable.
  EXPECT_EQ(scanner_->IsWritable(Root('Q').Get(), &write), static_cast<HRESULT>(ERROR_INVALID_DRIVE));
  EXPECT_EQ(write, 0);
}

TEST_F(ScannerTest, IsValidMediumByDriveType) {
  const std::pair<UINT, LONG> cases[] = {
      {DRIVE_REMOVABLE, 1}, {DRIVE_CDROM, 1}, {DRIVE_FIXED, 0}, {DRIVE_REMOTE, 0}, {DRIVE_RAMDISK, 0},
  };
  // Only removable and CD-ROM drives are valid media. Clearing drives_ after each case lets 'F' be
  // made again with the next type.
  for (auto [type, valid] : cases) {
    Drive('F', type);
    LONG answer = -1;
    EXPECT_EQ(scanner_->IsValidMedium(Root('F').Get(), 2, &answer), S_OK);
    EXPECT_EQ(answer, valid) << type;
    drives_.clear();
  }
  LONG answer = -1;
  EXPECT_EQ(scanner_->IsValidMedium(Root('Q').Get(), 2, &answer), S_OK);
  EXPECT_EQ(answer, 0);
}

TEST_F(ScannerTest, IsDiskFiledAndIsSerialUsed) {
  Drive('E', DRIVE_REMOVABLE);
  WriteFile(Medium('E') / "a.txt", 5);
  // Adding with serial 42 writes the ten-digit, zero-padded label. IsDiskFiled then finds the disk
  // by that label and answers its catalog name.
  ASSERT_EQ(Add('E', "Holiday", 42), S_OK);
  ASSERT_EQ(Label(Medium('E')), "#0000000042");

  Variant data;
  EXPECT_EQ(scanner_->IsDiskFiled(Root('E').Get(), &data), S_OK);
  ASSERT_EQ(data.vt, VT_BSTR);
  EXPECT_EQ(xcom::BstrView(data.bstrVal), u"Holiday");

  Bstr name;
  EXPECT_EQ(scanner_->IsSerialUsed(42, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), u"Holiday");
  // An unused serial answers S_OK with a null BSTR rather than an error.
  EXPECT_EQ(scanner_->IsSerialUsed(43, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(name.IsNull());

  // A serial no disk carries, a medium without a serial label, a drive without a medium.
  Drive('G', DRIVE_REMOVABLE, "#0000000043");
  // Media that name no catalogued disk answer 0 in the variant. A drive that is not ready returns
  // 21 and also puts 21 there.
  EXPECT_EQ(scanner_->IsDiskFiled(Root('G').Get(), &data), S_OK);
  EXPECT_EQ(IntOf(data), 0);
  Drive('H', DRIVE_REMOVABLE, "Music");
  EXPECT_EQ(scanner_->IsDiskFiled(Root('H').Get(), &data), S_OK);
  EXPECT_EQ(IntOf(data), 0);
  drives_.back()->SetReady(false);
  EXPECT_EQ(scanner_->IsDiskFiled(Root('H').Get(), &data), 21);
  EXPECT_EQ(IntOf(data), 21);
}

// A drive catalogued by its letter keeps the serial 0 in the catalog, but 0 is no medium's
// serial: it names no disk, and a medium wanting 0 gets the first serial no disk carries.
TEST_F(ScannerTest, SerialZeroNamesNoDiskAndTakesTheFirstFreeSerial) {
  Drive('C', DRIVE_FIXED, "System");
  ASSERT_EQ(Add('C', "[ C ] -- Drive", -1, FLAG_DRIVE_BY_LETTER), S_OK);
  Drive('E');
  ASSERT_EQ(Add('E', "Floppy 1", -1), S_OK);  // the catalog's next: 1
  ASSERT_EQ(Label(Medium('E')), "#0000000001");

  // The name starts non-null, so the null answer proves the call cleared it.
  Bstr name(u"previous");
  EXPECT_EQ(scanner_->IsSerialUsed(0, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(scanner_->IsSerialUsed(1, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), u"Floppy 1");
  // 0 is answered without the catalog, even while another document holds it.
  ComPtr<IOStorageInternal> other;
  ASSERT_EQ(brevix::NewCatalogDocument(&other), S_OK);
  ASSERT_EQ(other->LoadDoc(Bstr(U(catalog_)).Get()), S_OK);
  EXPECT_EQ(scanner_->IsSerialUsed(0, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(name.IsNull());
  other->CloseDoc(0);

  // Two more media wanting 0: 2, then 3.
  for (const char* disk : {"Floppy 2", "Floppy 3"}) {
    // The last drive, E, is dropped and its medium wiped, so each Add sees an unlabelled medium.
    // Asking for 0 then yields 2 and 3, and drive C's stored 0 does not count as taken.
    drives_.pop_back();
    fs::remove_all(Medium('E'));
    Drive('E');
    ASSERT_EQ(Add('E', disk, 0), S_OK) << disk;
  }
  Catalog cat = ReadCatalog(catalog_);
  EXPECT_EQ(cat["[ C ] -- Drive"].serial, 0.0);
  EXPECT_EQ(cat["Floppy 2"].serial, 2.0);
  EXPECT_EQ(cat["Floppy 3"].serial, 3.0);
  EXPECT_EQ(Label(Medium('E')), "#0000000003");
}

TEST_F(ScannerTest, NegativeSerialDoesNotOpenTheCatalog) {
  ASSERT_EQ(scanner_->put_DocFileName(Bstr(U((tmp_ / "none.dkc").string())).Get()), S_OK);
  // A negative serial answers S_OK without touching the out BSTR or creating the missing catalog
  // file.
  BSTR untouched = SysAllocString(u"kept");
  EXPECT_EQ(scanner_->IsSerialUsed(-1.0, &untouched), S_OK);
  EXPECT_EQ(xcom::BstrView(untouched), u"kept");
  SysFreeString(untouched);
  EXPECT_FALSE(fs::exists(tmp_ / "none.dkc"));
}

TEST_F(ScannerTest, CatalogChecksReportACatalogThatCannotBeOpened) {
  // Another document holds the catalog.
  ComPtr<IOStorageInternal> other;
  ASSERT_EQ(brevix::NewCatalogDocument(&other), S_OK);
  ASSERT_EQ(other->LoadDoc(Bstr(U(catalog_)).Get()), S_OK);
  Bstr name;
  // While another document holds the catalog, both lookups fail, and IsNameUsed still sets -1.
  EXPECT_TRUE(FAILED(scanner_->IsSerialUsed(1, name.ReleaseAndGetAddressOf())));
  double used = 0;
  EXPECT_TRUE(FAILED(scanner_->IsNameUsed(Bstr(u"x").Get(), &used)));
  EXPECT_EQ(used, -1.0);
  other->CloseDoc(0);
  EXPECT_EQ(scanner_->IsNameUsed(Bstr(u"x").Get(), &used), S_OK);
  EXPECT_EQ(used, -1.0);
}

TEST_F(ScannerTest, IsNameUsedIgnoresCase) {
  Drive('C', DRIVE_FIXED);
  ASSERT_EQ(Add('C', "Backup", -1, FLAG_DRIVE_BY_LETTER), S_OK);
  double used = 0;
  // A name differing only in case is found, answering 1.0. An absent name answers -1.
  EXPECT_EQ(scanner_->IsNameUsed(Bstr(u"BACKUP").Get(), &used), S_OK);
  EXPECT_EQ(used, 1.0);
  EXPECT_EQ(scanner_->IsNameUsed(Bstr(u"Other").Get(), &used), S_OK);
  EXPECT_EQ(used, -1.0);
}

}  // namespace
