// Custom template files: the designer's objects written and read back through the registered
// template store, the file's streams as an independent compound-file reader lists them, the
// files a load refuses, a save that fails part-way, and the Save and Load commands of the
// preview window with their dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <map>

#include "cfb.h"
#include "currentprinter.h"
#include "designeritems.h"
#include "frmnote.h"
#include "frmprint.h"
#include "iteminfovariant.h"
#include "kyp.h"
#include "previewsurface.h"
#include "printersurface.h"
#include "safefile.h"
#include "template_records.h"
#include "templatefile.h"
#include "test_support.h"
#include "vbrt.h"
#include "xcom/xcom.h"

namespace designer {
namespace {

using test::PictureFile;
using test::Script;
using test::TextRecord;

// Compares two text records field by field, doubles exactly, so a round trip passes only if every
// coordinate comes back bit for bit; a field added to the record is not checked until it is listed
// here.
bool SameText(const app::CustomTextRecord& a, const app::CustomTextRecord& b) {
  return a.Text == b.Text && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
         a.FontName == b.FontName && a.FontSize == b.FontSize && a.FontBold == b.FontBold && a.FontItal == b.FontItal &&
         a.FontUnder == b.FontUnder && a.FontColor == b.FontColor && a.FontAlign == b.FontAlign &&
         a.FontAngle == b.FontAngle;
}

// Every stream of a compound file by its path, as python3-olefile reads it (hex).
std::map<QString, QString> OlefileStreams(const QString& file) {
  // Runs a python interpreter on a short script, so the file is read by a compound-file reader
  // other than the library that wrote it. The script prints one line per entry: its slash-joined
  // path, a tab, then either the stream's bytes in hex or a lone slash for a storage.
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import olefile,sys\n"
                          "ole=olefile.OleFileIO(sys.argv[1])\n"
                          "for e in ole.listdir(streams=True, storages=True):\n"
                          "  t=ole.get_type(e)\n"
                          "  d=ole.openstream(e).read().hex() if t==olefile.STGTY_STREAM else '/'\n"
                          "  print('/'.join(e) + '\\t' + d)\n"),
           file});
  // Waits at most a minute; a failing script shows up as a nonzero exit code with its error output
  // attached to the failure, and the map then comes back empty, so later at() lookups throw.
  p.waitForFinished(60000);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  std::map<QString, QString> out;
  // Empty lines are dropped and a line whose tab is missing or at position 0 is skipped; storages
  // map to "/", so count() finds storages as well as streams.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype tab = line.indexOf(u'\t');
    if (tab > 0) out[line.left(tab)] = line.mid(tab + 1);
  }
  return out;
}

// Little-endian builders of expected stream bytes.
struct Bytes {
  // The bytes built so far; each builder appends to it and returns *this, so calls chain.
  QByteArray b;
  // Each fixed-width builder copies the first n bytes of its argument's object in memory, which is
  // the little-endian encoding only on a little-endian host; I16 takes an int and keeps 2 of its
  // bytes, so 270 becomes 0e 01.
  Bytes& I16(int v) { return Raw(&v, 2); }
  Bytes& I32(qint64 v) { return Raw(&v, 4); }
  Bytes& I64(qint64 v) { return Raw(&v, 8); }
  // All 8 bytes of the double in IEEE form: 0.25 becomes 00 00 00 00 00 00 d0 3f.
  Bytes& R8(double v) { return Raw(&v, 8); }
  // Keeps only the lowest byte, so 0xFF stays ff; used for the one-byte flag fields.
  Bytes& U8(int v) { return Raw(&v, 1); }
  Bytes& String(const QString& s) {  // the string form: byte count, units, one zero unit
    // The count is in bytes and includes the closing unit: "Text" gives (4 + 1) * 2 = 10, written
    // 0a 00 00 00, then 8 bytes of units and 00 00. An empty string gives a count of 2 and only
    // the zero unit.
    I32((s.size() + 1) * 2);
    for (QChar c : s) I16(c.unicode());
    return I16(0);
  }
  // A string value as a data stream holds it: the two-byte VT_BSTR tag, then the string form.
  Bytes& Tagged(const QString& s) { return I16(VT_BSTR).String(s); }
  // Lower-case hex, the same form the script's .hex() prints, so streams compare as plain strings.
  QString Hex() const { return QString::fromLatin1(b.toHex()); }

 private:
  // Appends n bytes from p; callers pass the address of their own parameter, so n never exceeds
  // its size (8 for qint64 and double).
  Bytes& Raw(const void* p, int n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
};

// Every entry of a folder, hidden ones included, sorted by name; tests compare it before and after
// a save or load to show that no temporary or partial file was left beside the template.
QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Files go into the fixture's temporary folder dir, objects into its designer records, and each
// picture's bytes into a PictureStore under the picture's slot number.
struct TemplateFile : test::PreviewFixture {
  QString File(const QString& name) const { return dir.filePath(name); }
  // Puts a live text into the first free slot of the records.
  void AddText(const app::CustomTextRecord& r) {
    auto& texts = designer.CustomTexts;
    // The last record is the spare slot: only the slots before it are searched, and when none is
    // free the text is inserted before the spare, so the array grows by one and the spare stays
    // last. With only the spare present, spare is 0, the loop is skipped and the text lands at
    // index 0.
    const qsizetype spare = texts.size() - 1;
    for (qsizetype i = 0; i < spare; ++i)
      if (DesignerObjects::IsFree(texts[i])) {
        texts[i] = r;
        return;
      }
    texts.insert(spare, r);
  }
  void AddPicture(double left, double top, const QString& name, const QByteArray& bytes) {
    auto& pictures = designer.CustomPictures;
    int slot = -1;
    // The condition i + 1 < size keeps the last, spare record out of the search, and slot < 0
    // stops it at the first free slot.
    for (qsizetype i = 0; i + 1 < pictures.size() && slot < 0; ++i)
      if (DesignerObjects::IsFree(pictures[i])) slot = static_cast<int>(i);
    // With no free slot the picture takes the spare's index and a new empty record is appended as
    // the next spare, the same shape AddText keeps.
    if (slot < 0) {
      slot = static_cast<int>(pictures.size()) - 1;
      pictures.append(app::CustomPictureRecord{});
    }
    pictures[slot] = app::CustomPictureRecord{left, top, name};
    // The store is keyed by the same slot as the record. Put is called even for empty bytes (a
    // file that never loaded), giving a null image.
    store.Put(slot, QImage::fromData(bytes), bytes);
  }
  // Writes the live objects to a file in the fixture's folder; on failure the description is
  // reported, but the path is still returned, so the caller goes on and fails at its read.
  QString Save(const QString& name) {
    const QString file = File(name);
    TemplateError error;
    EXPECT_TRUE(WriteTemplateFile(file, LiveObjects(designer, store), &error)) << error.description.toStdString();
    return file;
  }
  // After a failed read the expectation reports the number and description, and an empty content
  // is returned, so later size assertions fail instead of dereferencing an empty optional.
  TemplateContent Read(const QString& file) {
    TemplateError error;
    std::optional<TemplateContent> content = ReadTemplateFile(file, &error);
    EXPECT_TRUE(content) << error.number << " " << error.description.toStdString();
    return content ? *content : TemplateContent{};
  }
  // Picture bytes and images by slot, given to LiveObjects together with the designer's records.
  PictureStore store;
};

// Texts at the edges the format must hold go through a file and back: non-Latin text, a CR LF
// break, negative and large positions, the largest font size, a tiny width and an empty font name,
// along with a PNG and a larger BMP.
TEST_F(TemplateFile, TextsAndPicturesSurviveARoundTrip) {
  app::CustomTextRecord a = TextRecord(QStringLiteral("Urlaub 2026 – Küste, Ελλάδα, 日本"), 0.3125, 1.75);
  a.FontBold = 1;
  a.FontUnder = 1;
  a.FontColor = 0x00FF8040;
  a.FontAlign = 2;
  a.FontAngle = -45;
  // FontSize is written as two bytes (see the byte test), so 32767 is the largest that fits.
  a.FontSize = 32767;
  app::CustomTextRecord b = TextRecord(QStringLiteral("Disk 1\r\nBackup"), -0.5, 999.5);
  b.FontItal = 1;
  b.FontName = QStringLiteral("Times New Roman");
  b.FontSize = 1;
  b.FontAlign = 1;
  b.FontAngle = 90;
  b.Width = 1.0e-3;
  app::CustomTextRecord c = TextRecord(QStringLiteral("c"), 0, 0);
  // An empty font name must come back empty, neither dropped nor replaced.
  c.FontName.clear();
  for (const auto& r : {a, b, c}) AddText(r);
  const QByteArray png = PictureFile("PNG", Qt::red), bmp = PictureFile("BMP", Qt::blue, 200, 100);
  AddPicture(1.5, 2.25, QStringLiteral("/home/jürgen/Bilder/logo.png"), png);
  AddPicture(-0.25, 0.125, QStringLiteral("/tmp/b.bmp"), bmp);

  const QString file = Save(QStringLiteral("Label.DKT"));
  // filter keeps only names containing Label, so the check shows one file under exactly the given
  // name, with no temporary sibling.
  EXPECT_EQ(FolderEntries(dir.path()).filter(QStringLiteral("Label")), QStringList{QStringLiteral("Label.DKT")});
  const TemplateContent content = Read(file);
  // Records come back in slot order, as nodes Text0 to Text2.
  ASSERT_EQ(content.texts.size(), 3);
  EXPECT_TRUE(SameText(content.texts[0], a));
  EXPECT_TRUE(SameText(content.texts[1], b));
  EXPECT_TRUE(SameText(content.texts[2], c));
  ASSERT_EQ(content.pictures.size(), 2);
  EXPECT_EQ(content.pictures[0].bytes, png);
  EXPECT_EQ(content.pictures[0].record.Name, QStringLiteral("/home/jürgen/Bilder/logo.png"));
  EXPECT_EQ(content.pictures[0].record.Left, 1.5);
  EXPECT_EQ(content.pictures[0].record.Top, 2.25);
  EXPECT_EQ(content.pictures[1].bytes, bmp);
  // The image is decoded on read, so its size shows that the stored bytes still form a valid BMP.
  EXPECT_EQ(content.pictures[1].image.size(), QSize(200, 100));

  // Into the designer's arrays: the objects in slots 0 to n - 1, a spare slot, pictures by slot.
  TemplateArrays arrays = ToDesignerArrays(content);
  // Three texts plus the spare slot make 4 records, two pictures plus the spare make 3, and the
  // spare picture slot 2 has no store entry.
  ASSERT_EQ(arrays.texts.size(), 4);
  EXPECT_TRUE(SameText(arrays.texts[2], c));
  ASSERT_EQ(arrays.pictures.size(), 3);
  EXPECT_EQ(arrays.store.Find(1)->bytes, bmp);
  EXPECT_FALSE(arrays.store.Contains(2));
  // Nothing of one kind: a fresh array, slot 0 free.
  TemplateArrays none = ToDesignerArrays(TemplateContent{});
  EXPECT_TRUE(DesignerObjects::IsFree(none.texts[0]));
  // Even with no objects, the text array holds two records, and its slot 0 is free.
  EXPECT_EQ(none.texts.size(), 2);
  EXPECT_TRUE(DesignerObjects::IsFree(none.pictures[0]));
  EXPECT_TRUE(none.store.Empty());
}

// Deleted objects stay in the arrays as free slots; the writer numbers nodes from 0 over the live
// objects only, so no node name has a gap.
TEST_F(TemplateFile, NodesNumberTheLiveObjectsOnly) {
  // Three texts with the middle one deleted, two pictures with the first deleted.
  for (const char* t : {"first", "middle", "last"}) AddText(TextRecord(QString::fromLatin1(t), 1, 1));
  // A slot is deleted by putting kFreeSlot into both Left and Top, the form these tests use for a
  // deleted object.
  designer.CustomTexts[1].Left = designer.CustomTexts[1].Top = app::kFreeSlot;
  const QByteArray first = PictureFile("PNG", Qt::red), second = PictureFile("PNG", Qt::green);
  AddPicture(0.5, 0.5, QStringLiteral("first.png"), first);
  AddPicture(2.5, 0.5, QStringLiteral("second.png"), second);
  // A deleted picture also loses its name and its store entry, so its bytes cannot reappear in the
  // file.
  designer.CustomPictures[0].Left = designer.CustomPictures[0].Top = app::kFreeSlot;
  designer.CustomPictures[0].Name.clear();
  store.Remove(0);

  const QString file = Save(QStringLiteral("gaps.DKT"));
  const auto streams = OlefileStreams(file);
  // "last" is written as Text1, not Text2, and the second picture as Picture0.
  EXPECT_TRUE(streams.count(QStringLiteral("Labels/Text0/__NODE_DATA_")));
  EXPECT_TRUE(streams.count(QStringLiteral("Labels/Text1/__NODE_DATA_")));
  EXPECT_FALSE(streams.count(QStringLiteral("Labels/Text2")));
  EXPECT_TRUE(streams.count(QStringLiteral("Pictures/Picture0/_F_Picture")));
  EXPECT_FALSE(streams.count(QStringLiteral("Pictures/Picture1")));
  const TemplateContent content = Read(file);
  ASSERT_EQ(content.texts.size(), 2);
  EXPECT_EQ(content.texts[0].Text, QStringLiteral("first"));
  EXPECT_EQ(content.texts[1].Text, QStringLiteral("last"));
  ASSERT_EQ(content.pictures.size(), 1);
  EXPECT_EQ(content.pictures[0].bytes, second);
  EXPECT_EQ(content.pictures[0].record.Name, QStringLiteral("second.png"));
  EXPECT_EQ(ToDesignerArrays(content).store.Find(0)->bytes, second);  // keyed "K0"

  // A picture whose file never loaded has nothing to store and is left out.
  AddPicture(4.0, 0.5, QStringLiteral("missing.png"), QByteArray());
  EXPECT_EQ(LiveObjects(designer, store).pictures.size(), 1);

  // Texts only: an empty "Pictures" node.
  designer.CustomPictures = app::Designer{}.CustomPictures;
  store.Clear();
  const QString textsOnly = Save(QStringLiteral("texts.DKT"));
  const auto only = OlefileStreams(textsOnly);
  // The parent node is still written with its header stream even with no children.
  EXPECT_TRUE(only.count(QStringLiteral("Pictures/__NODE_HEADER_")));
  for (const auto& [path, data] : only)
    EXPECT_FALSE(path.startsWith(QStringLiteral("Pictures/Picture"))) << path.toStdString();
  EXPECT_TRUE(Read(textsOnly).pictures.isEmpty());
}

// The raw streams are checked against bytes built by hand, so the layout is pinned apart from the
// reader's own parsing.
TEST_F(TemplateFile, TheStreamsByteForByte) {
  app::CustomTextRecord r = TextRecord(QStringLiteral("Ünï"), 0.25, 1.5);
  r.FontBold = 1;
  r.FontColor = 0x123456;
  r.FontAlign = 2;
  r.FontAngle = 270;
  AddText(r);
  const QByteArray picture = PictureFile("PNG", Qt::darkCyan);
  AddPicture(1.0, 2.0, QStringLiteral("logo.png"), picture);
  const auto streams = OlefileStreams(Save(QStringLiteral("bytes.DKT")));

  Bytes defs;
  // The definitions stream starts with the 2-byte value 2, then each definition: its name in
  // string form, its field count (4 for Picture, 13 for Text), then per field a 2-byte type, 8
  // zero bytes and the field's name.
  defs.I16(2).String(QStringLiteral("Picture")).I32(4);
  for (auto [name, type] : {std::pair{"Picture", 11}, {"Name", 8}, {"Left", 6}, {"Top", 6}})
    defs.I16(type).I64(0).String(QString::fromLatin1(name));
  defs.String(QStringLiteral("Text")).I32(13);
  for (auto [name, type] : {std::pair{"Text", 8},
                            {"Left", 6},
                            {"Top", 6},
                            {"Width", 6},
                            {"Height", 6},
                            {"FontName", 8},
                            {"FontSize", 0},
                            {"FontBold", 2},
                            {"FontItal", 2},
                            {"FontUnder", 2},
                            {"FontColor", 3},
                            {"FontAlign", 0},
                            {"FontAngle", 0}})
    defs.I16(type).I64(0).String(QString::fromLatin1(name));
  // Compared whole, so an extra, missing or reordered definition or field fails.
  EXPECT_EQ(streams.at(QStringLiteral("__ITEMDEF0__")), defs.Hex());

  // The parent nodes: a header with an empty item definition, no values.
  for (const char* parent : {"Labels", "Pictures"}) {
    const QString header = streams.at(QString::fromLatin1(parent) + QStringLiteral("/__NODE_HEADER_"));
    Bytes expected;
    // A parent's header starts with a 2-byte zero and an empty name in string form, hex
    // 0000020000000000; only this prefix is checked.
    expected.I16(0).String(QString());
    EXPECT_TRUE(header.startsWith(expected.Hex())) << parent;
    EXPECT_FALSE(streams.count(QString::fromLatin1(parent) + QStringLiteral("/__NODE_DATA_"))) << parent;
  }

  Bytes data;
  // A text's values in field order: tagged strings, the four positions as doubles, FontSize in 2
  // bytes, one byte per flag (FontBold 1 is stored as ff), FontColor in 4 bytes (0x123456 as 56 34
  // 12 00), then FontAlign and FontAngle in 2 bytes each.
  data.Tagged(r.Text).R8(0.25).R8(1.5).R8(2.125).R8(0.375).Tagged(QStringLiteral("Arial")).I16(12);
  data.U8(0xFF).U8(0).U8(0).I32(0x123456).I16(2).I16(270);
  EXPECT_EQ(streams.at(QStringLiteral("Labels/Text0/__NODE_DATA_")), data.Hex());
  EXPECT_TRUE(streams.at(QStringLiteral("Labels/Text0/__NODE_HEADER_"))
                  .startsWith(Bytes().I16(0).String(QStringLiteral("Text")).Hex()));

  // The picture's own stream holds its file's bytes.
  const QString stored = streams.at(QStringLiteral("Pictures/Picture0/_F_Picture"));
  // The stream ends with the picture file's bytes unchanged; the hex length differs by at most 16
  // characters, so the prefix before them is at most 8 bytes.
  EXPECT_TRUE(stored.endsWith(QString::fromLatin1(picture.toHex())));
  EXPECT_LE(stored.size() - picture.size() * 2, 16);
  Bytes values;
  // The picture node's values hold only name, Left and Top; the bytes themselves are in the
  // _F_Picture stream.
  values.Tagged(QStringLiteral("logo.png")).R8(1.0).R8(2.0);
  EXPECT_EQ(streams.at(QStringLiteral("Pictures/Picture0/__NODE_DATA_")), values.Hex());
}

// A template made through the library directly, text nodes named as given (for files the
// designer never writes).
void WriteTextNodes(const QString& file, const QStringList& names) {
  // Built through the library's object model: the root document, one Text definition with the 13
  // fields in the writer's order, both parent nodes, then a child of Labels for each name.
  xcom::ComPtr<IVemraKYP> root;
  // An ASSERT here returns from this function only; the calling case goes on, and the test then
  // fails at its read expectations.
  ASSERT_EQ(xcom::CreateInstance(CLSID_VemraKYP, &root), S_OK);
  ASSERT_EQ(root->put_DocName(app::ToBstr(file).Get()), S_OK);
  xcom::ComPtr<IOItemDefs> defs;
  root->get_ItemDefs(defs.GetAddressOf());
  xcom::ComPtr<IOItemDef> def;
  ASSERT_EQ(defs->CreateItemDef(xcom::Bstr(u"Text").Get(), def.GetAddressOf()), S_OK);
  xcom::ComPtr<IOFields> fields;
  def->get_Fields(fields.GetAddressOf());
  for (auto [name, type] : {std::pair{u"Text", 8},
                            {u"Left", 6},
                            {u"Top", 6},
                            {u"Width", 6},
                            {u"Height", 6},
                            {u"FontName", 8},
                            {u"FontSize", 0},
                            {u"FontBold", 2},
                            {u"FontItal", 2},
                            {u"FontUnder", 2},
                            {u"FontColor", 3},
                            {u"FontAlign", 0},
                            {u"FontAngle", 0}}) {
    xcom::ComPtr<IOField> f;
    ASSERT_EQ(fields->Add(xcom::Bstr(name).Get(), static_cast<SHORT>(type), 0, f.GetAddressOf()), S_OK);
  }
  // The definition is appended only after all its fields exist, so it is stored with all 13.
  ASSERT_EQ(defs->Append(def.Get()), S_OK);
  xcom::ComPtr<IONodes> top;
  root->get_Nodes(top.GetAddressOf());
  for (const char16_t* parent : {u"Labels", u"Pictures"}) {
    xcom::ComPtr<IONode> node;
    // Parents get an empty definition name, matching the empty item definition the byte test finds
    // in their headers.
    ASSERT_EQ(top->CreateNode(xcom::Bstr(parent).Get(), xcom::Bstr(u"").Get(), node.GetAddressOf()), S_OK);
    ASSERT_EQ(top->Append(node.Get()), S_OK);
  }
  xcom::ComPtr<IONode> labels;
  // Labels is looked up by name after it has been appended; its child collection takes the text
  // nodes.
  ASSERT_EQ(top->Item(xcom::Variant::String(u"Labels"), labels.GetAddressOf()), S_OK);
  xcom::ComPtr<IONodes> children;
  labels->get_Nodes(children.GetAddressOf());
  for (const QString& name : names) {
    xcom::ComPtr<IONode> node;
    ASSERT_EQ(children->CreateNode(app::ToBstr(name).Get(), xcom::Bstr(u"Text").Get(), node.GetAddressOf()), S_OK);
    xcom::ComPtr<IOFields> values;
    node->get_Fields(values.GetAddressOf());
    // One value per field, in the same order as the definition; fields are addressed from 1, so k
    // + 1 reaches field k.
    const xcom::Variant v[] = {xcom::Variant::String(u"x"), xcom::Variant::R8(1),       xcom::Variant::R8(1),
                               xcom::Variant::R8(1),        xcom::Variant::R8(1),       xcom::Variant::String(u"Arial"),
                               xcom::Variant::I2(10),       xcom::Variant::Bool(false), xcom::Variant::Bool(false),
                               xcom::Variant::Bool(false),  xcom::Variant::I4(0),       xcom::Variant::I2(0),
                               xcom::Variant::I2(0)};
    for (LONG k = 0; k < 13; ++k) {
      xcom::ComPtr<IOField> f;
      values->Item(xcom::Variant::I4(k + 1), f.GetAddressOf());
      f->put_Value(v[k]);
    }
    // Node names come from the caller unchecked, which is how a gap such as Text0, Text2 is made.
    ASSERT_EQ(children->Append(node.Get()), S_OK);
  }
}

// Each case writes a file that must not load: the read must fail with the case's number and a
// description containing its text, leave the file byte for byte as it was, and add no entry to the
// folder.
TEST_F(TemplateFile, ABadFileIsRefusedWhole) {
  struct Case {
    const char* name;
    std::function<void(TemplateFile&, const QString& file)> make;
    int number;
    const char* description;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int kNotATemplate = vbrt::ErrorNumberFromHResult(STG_E_INVALIDHEADER);
  const int kDamaged = vbrt::ErrorNumberFromHResult(STG_E_DOCFILECORRUPT);
  // Makes a case: a valid text in slot 0 and a copy changed by change in slot 1, written through
  // the real writer, so the file is well formed and only Labels/Text1 holds the bad value.
  auto withText = [](std::function<void(app::CustomTextRecord&)> change) {
    return [change](TemplateFile& t, const QString& file) {
      app::CustomTextRecord good = TextRecord(QStringLiteral("good"), 1, 1);
      app::CustomTextRecord bad = good;
      change(bad);
      t.AddText(good);
      t.AddText(bad);
      TemplateError error;
      // The writer accepts these values; only the reader refuses them.
      ASSERT_TRUE(WriteTemplateFile(file, LiveObjects(t.designer, t.store), &error));
    };
  };
  const Case cases[] = {
      {"no compound file",
       [](TemplateFile&, const QString& file) {
         // Plain text, not a compound file, so the reader fails on the header.
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("Xendora custom template? No: a plain text file.\n");
       },
       kNotATemplate, "The file is not a custom template file."},
      {"no definitions",
       [](TemplateFile&, const QString& file) {
         // A compound file that is no template: its definition list is gone.
         WriteTextNodes(file, {QStringLiteral("Text0")});
         xcom::ComPtr<IVemraKYP> root;
         ASSERT_EQ(xcom::CreateInstance(CLSID_VemraKYP, &root), S_OK);
         xcom::ComPtr<IOKYPStore> s;
         ASSERT_EQ(root.As(&s), S_OK);
         SHORT already = 0;
         xcom::ComPtr<IStorage> stg;
         ASSERT_EQ(s->OpenDoc(app::ToBstr(file).Get(), &already, stg.GetAddressOf()), S_OK);
         // The definitions stream is removed inside an otherwise valid compound file; stg is
         // released before CloseDoc, so no reference to the storage outlives the close.
         ASSERT_EQ(stg->DestroyElement(u"__ITEMDEF0__"), S_OK);
         stg.Reset();
         s->CloseDoc();
       },
       kNotATemplate, "The file is not a custom template file."},
      {"a gap in the numbering",
       [](TemplateFile&, const QString& file) {
         // Text2 without Text1: the description names the first missing node.
         WriteTextNodes(file, {QStringLiteral("Text0"), QStringLiteral("Text2")});
       },
       kDamaged, "damaged.\r\n\"Labels/Text1\" is missing."},
      {"FontAlign 7", withText([](app::CustomTextRecord& r) { r.FontAlign = 7; }), kDamaged,
       "The custom template file is damaged.\r\n\"Labels/Text1\" holds an invalid FontAlign."},
      {"FontAlign -1", withText([](app::CustomTextRecord& r) { r.FontAlign = -1; }), kDamaged, "invalid FontAlign."},
      {"FontSize 0", withText([](app::CustomTextRecord& r) { r.FontSize = 0; }), kDamaged, "invalid FontSize."},
      {"a NaN Left", withText([nan](app::CustomTextRecord& r) { r.Left = nan; }), kDamaged, "invalid Left."},
      {"an infinite Top", withText([](app::CustomTextRecord& r) { r.Top = -HUGE_VAL; }), kDamaged, "invalid Top."},
      {"a Width beyond 1000 in", withText([](app::CustomTextRecord& r) { r.Width = 1000.5; }), kDamaged,
       "invalid Width."},
      {"a Height beyond -1000 in", withText([](app::CustomTextRecord& r) { r.Height = -1001; }), kDamaged,
       "invalid Height."},
      {"picture bytes that are no picture",
       [](TemplateFile& t, const QString& file) {
         t.AddText(TextRecord(QStringLiteral("good"), 1, 1));
         t.AddPicture(1, 1, QStringLiteral("broken.png"), QByteArray("\x89PNG but not really", 20));
         TemplateError error;
         ASSERT_TRUE(WriteTemplateFile(file, LiveObjects(t.designer, t.store), &error));
       },
       kDamaged, "damaged.\r\n\"Pictures/Picture0\" holds a picture that cannot be shown."},
      {"a mistyped name", [](TemplateFile&, const QString&) {}, 53, "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty design and store, so objects from an earlier case are not
    // written again.
    designer = app::Designer{};
    store.Clear();
    // The case's name becomes the file name, so each case has its own file.
    const QString file = File(QString::fromLatin1(c.name) + QStringLiteral(".DKT"));
    c.make(*this, file);
    QByteArray before;
    // before stays empty when the file does not exist, as in the mistyped-name case.
    if (QFile f(file); f.open(QIODevice::ReadOnly)) before = f.readAll();
    const QStringList entries = FolderEntries(dir.path());
    TemplateError error;
    EXPECT_FALSE(ReadTemplateFile(file, &error));
    EXPECT_EQ(error.number, c.number);
    EXPECT_TRUE(error.description.contains(QString::fromUtf8(c.description))) << error.description.toStdString();
    // The file is as it was, and nothing was made beside it (a mistyped name creates nothing).
    if (QFile f(file); f.open(QIODevice::ReadOnly)) {
      EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(FolderEntries(dir.path()), entries);
  }
}

// A save under a file size limit must fail with 61 and leave the old file and the folder as they
// were, so the writer may not truncate or overwrite the target in place.
TEST_F(TemplateFile, ASaveThatFailsLeavesTheOldFileWhole) {
  AddText(TextRecord(QStringLiteral("old"), 1, 1));
  const QString file = Save(QStringLiteral("kept.DKT"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray old = f.readAll();
  f.close();
  // The old file, under 64 KiB, would fit the 128 KiB limit set below; the new content cannot.
  ASSERT_LT(old.size(), 64 * 1024);
  const QStringList entries = FolderEntries(dir.path());

  // A new version with a large picture, under a file size limit it cannot stay within.
  AddText(TextRecord(QStringLiteral("new"), 2, 2));
  QImage noise(600, 600, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, x % 256, y % 256));
  QByteArray big;
  QBuffer buffer(&big);
  buffer.open(QIODevice::WriteOnly);
  noise.save(&buffer, "BMP");
  // The 600 x 600 BMP must exceed 256 KiB, twice the limit, so the write cannot finish within it.
  ASSERT_GT(big.size(), 256 * 1024);
  AddPicture(0, 0, QStringLiteral("noise.bmp"), big);
  // The content is built before the limit is set, so only the write runs under it.
  const TemplateContent content = LiveObjects(designer, store);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; while it is ignored,
  // the write fails with EFBIG instead, which this test expects reported as 61 "Disk full".
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 128 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  TemplateError error;
  const bool written = WriteTemplateFile(file, content, &error);
  // Limit and handler are restored before any expectation, so a failed check cannot leave later
  // tests running under the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(error.number, 61);
  EXPECT_EQ(error.description, QStringLiteral("Disk full"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
  EXPECT_EQ(FolderEntries(dir.path()), entries);
  // The old file still reads, with its one text.
  ASSERT_EQ(Read(file).texts.size(), 1);

  // Unlimited, the same save replaces the file.
  ASSERT_TRUE(WriteTemplateFile(file, content, &error));
  EXPECT_EQ(Read(file).texts.size(), 2);
  EXPECT_EQ(FolderEntries(dir.path()), entries);

  // The folder's sync after the rename fails (a disk fault): a write fault, 75, not a save; the
  // new file has the name, and nothing is left beside it.
  AddText(TextRecord(QStringLiteral("third"), 3, 3));
  // Only the folder sync fails, with EIO; file syncs return 0. The hook is removed right after the
  // call, before any expectation.
  platform::SetSyncHookForTests([](platform::SyncStep step, const std::filesystem::path&) {
    return step == platform::SyncStep::Folder ? EIO : 0;
  });
  const bool third = WriteTemplateFile(file, LiveObjects(designer, store), &error);
  platform::SetSyncHookForTests({});
  EXPECT_FALSE(third);
  EXPECT_EQ(error.number, 75);
  // The rename already happened, so the file holds three texts although the save reports 75.
  EXPECT_EQ(Read(file).texts.size(), 3);
  EXPECT_EQ(FolderEntries(dir.path()), entries);
}

// A file's whole contents, or an empty string if it cannot be opened, so a missing file and an
// empty file compare equal. Declared after every use of the byte builder: from here on, the name
// Bytes means this function.
std::string Bytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A save over a file keeps what the user set on it: its owner, group and mode, a symbolic
// link to it (the linked file is written), and the file's place in the folder.
TEST_F(TemplateFile, ASaveKeepsTheModeTheGroupAndTheLinkOfTheFileItReplaces) {
  AddText(TextRecord(QStringLiteral("first"), 1, 1));
  const QString file = Save(QStringLiteral("kept.DKT"));
  // As root, another owner and group (nobody, users); otherwise the user's own.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 100), 0);
  }
  // A mode set by hand, checked after the next save.
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
  struct stat was {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &was), 0);
  AddText(TextRecord(QStringLiteral("second"), 2, 2));
  Save(QStringLiteral("kept.DKT"));
  struct stat now {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
  // Only the permission bits are compared; the file-type bits are masked out.
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_uid, was.st_uid);
  EXPECT_EQ(now.st_gid, was.st_gid);
  EXPECT_NE(now.st_ino, was.st_ino);  // replaced whole, not written in place
  EXPECT_EQ(Read(file).texts.size(), 2);

  // Through a relative link in another folder: the linked file is replaced, the link stays.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("links")));
  const QString link = File(QStringLiteral("links/link.DKT"));
  // The target is relative to the link's own folder, so the writer must resolve it from links/ to
  // reach kept.DKT.
  ASSERT_TRUE(QFile::link(QStringLiteral("../kept.DKT"), link));
  AddText(TextRecord(QStringLiteral("third"), 3, 3));
  TemplateError error;
  ASSERT_TRUE(WriteTemplateFile(link, LiveObjects(designer, store), &error)) << error.description.toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // symLinkTarget gives the resolved absolute path, so equality shows the link still points at the
  // file.
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(file).absoluteFilePath());
  EXPECT_EQ(Read(file).texts.size(), 3);
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_gid, was.st_gid);
  // No replacement file or leftover was written beside the link in links/.
  EXPECT_EQ(FolderEntries(File(QStringLiteral("links"))), QStringList{QStringLiteral("link.DKT")});
  EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".partial")));
}

// A template made read-only, or in a folder that may not be written, is refused as a read-only
// catalog is ("Permission denied", 70) and stays byte for byte, root or not.
TEST_F(TemplateFile, AReadOnlyTemplateIsRefusedAndStaysAsItWas) {
  AddText(TextRecord(QStringLiteral("old"), 1, 1));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
  // The file inside locked is saved before the folder is locked, so that case replaces an existing
  // file.
  const QString inFolder = Save(QStringLiteral("locked/old.DKT"));
  const QString readOnly = Save(QStringLiteral("readonly.DKT"));
  AddText(TextRecord(QStringLiteral("new"), 2, 2));
  const TemplateContent content = LiveObjects(designer, store);
  // unlock runs right after the write and before any expectation, so a failure cannot leave the
  // file or folder unwritable for the fixture's cleanup.
  struct Case {
    const char* name;
    QString file;
    std::function<void()> lock, unlock;
  } cases[] = {
      {"mode 0444", readOnly,
       [&] { QFile(readOnly).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); },
       [&] { QFile(readOnly).setPermissions(QFile::ReadOwner | QFile::WriteOwner); }},
      {"a folder of mode 0555", inFolder,
       [&] { ::chmod(QFile::encodeName(File(QStringLiteral("locked"))).constData(), 0555); },
       [&] { ::chmod(QFile::encodeName(File(QStringLiteral("locked"))).constData(), 0755); }},
      {"a new file in a folder of mode 0555", File(QStringLiteral("locked/new.DKT")),
       [&] { ::chmod(QFile::encodeName(File(QStringLiteral("locked"))).constData(), 0555); },
       [&] { ::chmod(QFile::encodeName(File(QStringLiteral("locked"))).constData(), 0755); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Bytes(c.file);
    const QString folder = QFileInfo(c.file).path();
    const QStringList entries = FolderEntries(folder);
    c.lock();
    TemplateError error;
    EXPECT_FALSE(WriteTemplateFile(c.file, content, &error));
    c.unlock();
    EXPECT_EQ(error.number, 70);
    EXPECT_EQ(error.description, QStringLiteral("Permission denied"));
    EXPECT_EQ(Bytes(c.file), before);
    EXPECT_EQ(FolderEntries(folder), entries);
  }

  // A plain user in a folder of someone else's: refused the same way, in a child that gives up
  // root's rights when the tests run as root.
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped before the user, because once the user is no longer root setgid would
    // be refused; exit 10 means the drop failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    struct stat st {};
    // Exit 11 means the child still owns the folder (the tests are not running as root), which the
    // parent treats as nothing to check.
    if (::stat(QFile::encodeName(dir.path()).constData(), &st) != 0 || st.st_uid == geteuid()) _exit(11);
    TemplateError error;
    // _exit ends the child without running exit handlers or flushing the forked copy of the
    // process's buffers, so it reports only through its exit code.
    if (WriteTemplateFile(inFolder, content, &error)) _exit(1);
    if (error.number != 70) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) != 11) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 written, 2 another error";
  }
  // Whatever the child did, the file still holds its one text.
  EXPECT_EQ(Read(inFolder).texts.size(), 1);
}

// A template holds its angles as they were set, whatever their size.
TEST_F(TemplateFile, AnglesAreSavedAsTheyWereSet) {
  // Values beyond a full turn and both ends of the 16-bit range; each must come back unchanged,
  // not reduced modulo 360.
  for (SHORT angle : {SHORT(-90), SHORT(450), SHORT(32767), SHORT(-32768), SHORT(360), SHORT(0)}) {
    app::CustomTextRecord r = TextRecord(QStringLiteral("turned"), 1, 1);
    r.FontAngle = angle;
    AddText(r);
  }
  const TemplateContent content = Read(Save(QStringLiteral("angles.DKT")));
  ASSERT_EQ(content.texts.size(), 6);
  const SHORT expected[] = {-90, 450, 32767, -32768, 360, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(content.texts[i].FontAngle, expected[i]) << i;
}

// A CD label job (no rows) in the window, the program folder in the test's own folder.
struct Templates : TemplateFile {
  // The constructor keeps the environment variable's previous value and points it at the test
  // folder, so template folders such as Templates/CD are made there; the destructor puts the old
  // value back.
  Templates() : home(qgetenv("XENDORA_HOME")) { qputenv("XENDORA_HOME", dir.path().toUtf8()); }
  ~Templates() override { qputenv("XENDORA_HOME", home); }
  // Sets the job to a CD label (report type 12, template kind 3, folder CD) before the window is
  // made from the environment.
  std::unique_ptr<frmPrint> Open() {
    job.ReportType = 12;
    job.TemplateKind = 3;
    job.TemplateFolder = QStringLiteral("CD");
    auto w = std::make_unique<frmPrint>(Environment());
    drawing().header = -1;
    w->resize(900, 700);
    EXPECT_TRUE(w->Load());
    w->show();
    return w;
  }
  // Two texts and a picture on the window's canvas, as the records and store hold them.
  void Design(frmPrint& w) {
    app::CustomTextRecord a = TextRecord(QStringLiteral("Ferien 2026"), 0.5, 0.75);
    a.FontBold = 1;
    app::CustomTextRecord b = TextRecord(QStringLiteral("Disk № 7"), 1.25, 2.5);
    b.FontAlign = 2;
    // Each array ends with an empty record as its spare slot; picture 0's bytes go into the window
    // session's store, then Loaded is called so the window takes up the changed records.
    designer.CustomTexts = {a, b, app::CustomTextRecord{}};
    designer.CustomPictures = {app::CustomPictureRecord{2.0, 1.0, QStringLiteral("logo.png")}, {}};
    w.Session().Pictures().Put(0, QImage::fromData(logo), logo);
    w.Objects().Loaded();
  }
  // The kind's template folder under the test folder, expected as the dialogs' starting folder.
  QString Folder() const { return dir.path() + QStringLiteral("/Templates/CD"); }
  QByteArray home;
  const QByteArray logo = PictureFile("PNG", Qt::magenta, 48, 24);
};

// Saving through the menu writes the name plus the default .DKT extension; a later load replaces a
// different design, brings zoom back to 100 % and ends a multiple selection.
TEST_F(Templates, SavedThroughTheMenuAndLoadedBackAt100Percent) {
  auto w = Open();
  Design(*w);
  Script script;
  const QString file = Folder() + QStringLiteral("/Ferien");
  // The scripted save dialog answers with the path without extension and expects the given title.
  script.forms.ExpectSave(file, QStringLiteral("Save Custom Template"));
  ASSERT_TRUE(w->Action(QStringLiteral("mnuFileSave"))->isEnabled());
  w->Action(QStringLiteral("mnuFileSave"))->trigger();
  const forms::ShownModal& save = script.forms.Shown().back();
  EXPECT_EQ(save.initDir, dir.path() + QStringLiteral("/Templates/CD"));
  EXPECT_EQ(save.flags, 32774);
  EXPECT_EQ(save.fileName, QStringLiteral("*.DKT"));
  EXPECT_EQ(save.filter, QStringLiteral("Custom Templates (*.DKT)|*.DKT"));
  ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".DKT")));  // the default extension

  // Another design at 200 %, then the template: its objects in place of them, at 100 %.
  w->SetZoomFactor(QStringLiteral("200PC"), true);
  designer.CustomTexts = {TextRecord(QStringLiteral("other"), 3, 3), TextRecord(QStringLiteral("more"), 1, 1), {}};
  designer.CustomPictures = app::Designer{}.CustomPictures;
  w->Session().Pictures().Clear();
  w->Objects().Loaded();
  // ...held as a multiple selection, which the load ends.
  w->Objects().SelectMultipleObjects(0, 0, 100, 100);
  ASSERT_TRUE(w->Objects().MultipleSelection());
  // A lower-case extension is a template too.
  ASSERT_TRUE(QFile::rename(file + QStringLiteral(".DKT"), file + QStringLiteral(".dkt")));
  script.forms.ExpectOpen(file + QStringLiteral(".dkt"), QStringLiteral("Load Custom Template"));
  w->Action(QStringLiteral("mnuFileLoad"))->trigger();
  EXPECT_EQ(script.forms.Shown().back().initDir, dir.path() + QStringLiteral("/Templates/CD"));
  ASSERT_EQ(designer.CustomTexts.size(), 3);
  EXPECT_EQ(designer.CustomTexts[0].Text, QStringLiteral("Ferien 2026"));
  EXPECT_EQ(designer.CustomTexts[1].Text, QStringLiteral("Disk № 7"));
  EXPECT_EQ(designer.CustomTexts[1].FontAlign, 2);
  ASSERT_EQ(designer.CustomPictures.size(), 2);
  EXPECT_EQ(designer.CustomPictures[0].Left, 2.0);
  EXPECT_EQ(w->Session().Pictures().Find(0)->bytes, logo);
  // Zoom is back at 100 % both in the session and in the Zoom action's caption.
  EXPECT_EQ(w->Session().ZoomPercent(), 100);
  EXPECT_EQ(w->Action(QStringLiteral("Zoom"))->text(), QStringLiteral("Zoom: 100%"));
  EXPECT_TRUE(w->Action(QStringLiteral("mnuFileSave"))->isEnabled());
  EXPECT_EQ(w->Objects().TextObjectCount(), 2);
  EXPECT_EQ(w->Objects().PictureObjectCount(), 1);
  EXPECT_FALSE(w->Objects().MultipleSelection());
  EXPECT_FALSE(w->Action(QStringLiteral("mnuEditDupPage"))->isEnabled());
  ASSERT_TRUE(w->Items().TextItem(1));
  EXPECT_TRUE(w->Items().TextItem(1)->isVisible());
  EXPECT_TRUE(w->Items().TextItem(1)->isEnabled());
  ASSERT_TRUE(w->Items().PictureItem(0));
  EXPECT_TRUE(w->Items().PictureItem(0)->isVisible());
  // Records hold inches and the canvas holds pixels: x is 1.25 in times the canvas DPI, at 96 DPI
  // 120 pixels, within one pixel.
  const double dpi = w->Session().Canvas().DpiX();
  EXPECT_NEAR(w->Items().TextItem(1)->x(), 1.25 * dpi, 1.0);
  EXPECT_TRUE(script.forms.Done());
  designer.CustomTexts = app::Designer{}.CustomTexts;  // closes without the question
  designer.CustomPictures = app::Designer{}.CustomPictures;
  w->close();
}

// The first Load and Save of a kind whose folder is not there yet both open in the kind's own
// folder, which is made for them.
TEST_F(Templates, LoadAndSaveOpenInTheKindsOwnFolder) {
  // The kind's folder does not exist before the first dialog, and a nullopt answer leaves the
  // dialog without a file.
  auto w = Open();
  ASSERT_FALSE(QFileInfo::exists(Folder()));
  Script script;
  script.forms.ExpectOpen(std::nullopt, QStringLiteral("Load Custom Template"));
  w->LoadCustomTemplate();
  EXPECT_EQ(script.forms.Shown().back().initDir, Folder());
  EXPECT_TRUE(QFileInfo(Folder()).isDir());
  // Removed again, so that the Save dialog has to make the folder on its own.
  ASSERT_TRUE(QDir(Folder()).removeRecursively());
  Design(*w);
  script.forms.ExpectSave(std::nullopt, QStringLiteral("Save Custom Template"));
  w->Action(QStringLiteral("mnuFileSave"))->trigger();
  EXPECT_EQ(script.forms.Shown().back().initDir, Folder());
  EXPECT_TRUE(QFileInfo(Folder()).isDir());
  EXPECT_TRUE(script.forms.Done());
  designer.CustomTexts = app::Designer{}.CustomTexts;  // closes without the question
  designer.CustomPictures = app::Designer{}.CustomPictures;
  w->close();
}

// A template's texts at -90 and 450 degrees open in the editor as 270 and 90, with their
// preview drawn, and are saved again as they were set.
TEST_F(Templates, StoredAnglesOpenInTheEditorAndAreSavedAsSet) {
  // Written straight to a file, not through the editor, so the stored angles lie outside 0 to 359
  // from the start.
  TemplateContent content;
  content.texts = {TextRecord(QStringLiteral("Spine"), 0.5, 0.5), TextRecord(QStringLiteral("Side"), 2.0, 0.5)};
  content.texts[0].FontAngle = -90;
  content.texts[1].FontAngle = 450;
  const QString file = File(QStringLiteral("angles.DKT"));
  TemplateError error;
  ASSERT_TRUE(WriteTemplateFile(file, content, &error));
  auto w = Open();
  Script script;
  script.forms.ExpectOpen(file);
  w->LoadCustomTemplate();
  ASSERT_EQ(w->Objects().TextObjectCount(), 2);
  const struct {
    const char* shown;
    int option;
  } expected[] = {{"270", 3}, {"90", 1}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    bool seen = false;
    // The handler is registered before the double-click that opens the note window; OK closes it
    // without a change.
    script.forms.ExpectWindow(QStringLiteral("frmNote"), [&](QWidget* form) {
      auto* note = static_cast<frmNote*>(form);
      EXPECT_EQ(note->txtAngle()->text(), QString::fromLatin1(expected[i].shown));
      EXPECT_TRUE(note->optAngl(expected[i].option)->isChecked());
      EXPECT_EQ(note->PreviewAngle(), QString::fromLatin1(expected[i].shown).toInt() * 10);
      seen = true;
      note->OkClick();
    });
    QWidget* text = w->Items().TextItem(i);
    ASSERT_TRUE(text);
    // Double-click at (2, 2), inside the text's widget.
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(seen);
  }
  // Confirming the editor with OK leaves the stored angles as set, not turned into 270 and 90.
  EXPECT_EQ(designer.CustomTexts[0].FontAngle, -90);
  EXPECT_EQ(designer.CustomTexts[1].FontAngle, 450);
  const QString again = File(QStringLiteral("again.DKT"));
  script.forms.ExpectSave(again);
  w->Action(QStringLiteral("mnuFileSave"))->trigger();
  const TemplateContent saved = Read(again);
  ASSERT_EQ(saved.texts.size(), 2);
  EXPECT_EQ(saved.texts[0].FontAngle, -90);
  EXPECT_EQ(saved.texts[1].FontAngle, 450);
  EXPECT_TRUE(script.forms.Done());
  designer.CustomTexts = app::Designer{}.CustomTexts;
  w->close();
}

// A cancelled load, a file that is not a template and a missing file each leave the texts, the
// picture bytes and the objects as they were.
TEST_F(Templates, CancelOrARefusedFileKeepsTheDesign) {
  auto w = Open();
  Design(*w);
  const QList<app::CustomTextRecord> texts = designer.CustomTexts;
  const QString notTemplate = File(QStringLiteral("notes.DKT"));
  QFile f(notTemplate);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("just text");
  f.close();
  Script script;
  script.forms.ExpectOpen(std::nullopt, QStringLiteral("Load Custom Template"));
  w->LoadCustomTemplate();
  // The error box is expected to contain ERROR #: and to carry the critical icon; its full text
  // joins the description and the number with a lone CR.
  script.forms.ExpectOpen(notTemplate).ExpectMessage(forms::vbOK, QStringLiteral("ERROR #: "));
  w->LoadCustomTemplate();
  const forms::ShownModal& box = script.forms.Shown().back();
  EXPECT_EQ(box.text, QStringLiteral("The file is not a custom template file.\rERROR #: -2147286789"));
  EXPECT_EQ(box.buttons, forms::vbCritical);
  const QString mistyped = File(QStringLiteral("Ferein.DKT"));
  // A mistyped name may not create an empty file.
  script.forms.ExpectOpen(mistyped).ExpectMessage(forms::vbOK, QStringLiteral("File not found\rERROR #: 53"));
  w->LoadCustomTemplate();
  EXPECT_FALSE(QFileInfo::exists(mistyped));
  ASSERT_EQ(designer.CustomTexts.size(), texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) EXPECT_TRUE(SameText(designer.CustomTexts[i], texts[i])) << i;
  EXPECT_EQ(w->Session().Pictures().Find(0)->bytes, logo);
  EXPECT_EQ(w->Objects().TextObjectCount(), 2);
  EXPECT_TRUE(script.forms.Done());
  // The design still has unsaved objects, so closing asks; No closes without saving.
  script.forms.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template"));
  w->close();
}

// Deleting slot 0 leaves a free slot before two live texts; saving must write both, numbered from
// 0.
TEST_F(Templates, CloseCancelledThenOneObjectMovedAndSaved) {
  auto w = Open();
  Design(*w);
  designer.CustomTexts.insert(2, TextRecord(QStringLiteral("third"), 3.0, 3.5));
  w->Objects().DeleteCurLabel(0);  // an early slot free: later ones must not be lost
  w->Objects().Loaded();
  const QList<app::CustomTextRecord> before = designer.CustomTexts;
  Script script;
  // A Yes whose save is cancelled keeps the window, and so does Cancel at the question.
  script.forms.ExpectMessage(forms::vbYes, QStringLiteral("Custom Template")).ExpectSave(std::nullopt);
  EXPECT_FALSE(w->close());
  script.forms.ExpectMessage(forms::vbCancel, QStringLiteral("Custom Template"));
  EXPECT_FALSE(w->close());
  // The text in slot 1 moved by (0.5, 0.25) in: pressed at its corner, dropped onto itself.
  const double z = designer.ZoomFactor;
  w->Objects().Press(ObjectKind::Text, 1, 0, 0);
  w->Objects().DropOn(ObjectKind::Text, 1, 0.5 * z, 0.25 * z);
  const QString file = File(QStringLiteral("moved.DKT"));
  script.forms.ExpectSave(file);
  w->Action(QStringLiteral("mnuFileSave"))->trigger();
  const TemplateContent saved = Read(file);
  // Slot 0 is free, so the moved text from slot 1 is saved first and the one inserted at slot 2
  // second.
  ASSERT_EQ(saved.texts.size(), 2);
  app::CustomTextRecord moved = before[1];
  moved.Left += 0.5;
  moved.Top += 0.25;
  EXPECT_NEAR(saved.texts[0].Left, moved.Left, 1e-9);
  EXPECT_NEAR(saved.texts[0].Top, moved.Top, 1e-9);
  // After the near checks the saved position is copied in, so SameText checks every other field
  // exactly.
  moved.Left = saved.texts[0].Left;
  moved.Top = saved.texts[0].Top;
  EXPECT_TRUE(SameText(saved.texts[0], moved));
  EXPECT_TRUE(SameText(saved.texts[1], before[2]));
  ASSERT_EQ(saved.pictures.size(), 1);
  EXPECT_EQ(saved.pictures[0].record.Left, 2.0);
  EXPECT_EQ(saved.pictures[0].bytes, logo);
  // Yes with a save that succeeds closes the window.
  const QString closing = File(QStringLiteral("closing.DKT"));
  script.forms.ExpectMessage(forms::vbYes, QStringLiteral("Custom Template")).ExpectSave(closing);
  EXPECT_TRUE(w->close());
  EXPECT_EQ(Read(closing).texts.size(), 2);
  EXPECT_TRUE(script.forms.Done());
}

// The words of a PDF with their boxes, in points from the paper's top left corner.
struct PdfWord {
  QString text;
  // Only each word's top left corner is kept, in points.
  double xMin, yMin;
};
// Runs pdftotext with -bbox and takes each word element's xMin, yMin and text from its output with
// a regular expression; the exit code is not checked, so a failed run gives no words and the test
// then fails on a missing word.
std::vector<PdfWord> PdfWords(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
  p.waitForFinished(60000);
  std::vector<PdfWord> words;
  const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
  auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
  }
  return words;
}

// A saved template loaded into a label job and printed to a PDF through the window: each text
// lies at its record's place on the paper, whatever the printer cannot print at its edges.
TEST_F(Templates, AReloadedLabelPrintsWhereItsRecordsSay) {
  app::CustomTextRecord a = TextRecord(QStringLiteral("Alpha"), 0.5, 0.75);
  app::CustomTextRecord b = TextRecord(QStringLiteral("Bravo"), 1.625, 1.875);
  b.FontBold = 1;
  b.FontSize = 18;
  app::CustomTextRecord ch = TextRecord(QStringLiteral("Charlie"), 0.3125, 2.0);
  ch.FontName = QStringLiteral("Times New Roman");
  ch.FontSize = 9;
  for (const auto& r : {a, b, ch}) AddText(r);
  const QString saved = Save(QStringLiteral("label.DKT"));
  struct Case {
    SHORT reportType, labelMedium;
    double margin;  // the printer's unprintable edge, inches
  };
  // Page margins only the floppy label uses, judging by the offsets expected below.
  pageSetup.LeftMargin = 0.45;
  pageSetup.TopMargin = 0.6;
  // A CD label (12, medium 0) and a floppy label (7, medium 1), each with no unprintable edge and
  // with a 0.25 in edge.
  for (const Case c : {Case{12, 0, 0.0}, Case{12, 0, 0.25}, Case{7, 1, 0.0}, Case{7, 1, 0.25}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.reportType << ", margin " << c.margin);
    auto pdf = std::make_unique<surface::PrinterSurface>(surface::kPdfPrinterName);
    const QString out = File(QStringLiteral("label-%1-%2.pdf").arg(c.reportType).arg(c.margin));
    pdf->SetOutputFileName(out);
    pdf->SetPrintableMargins(QMarginsF(c.margin, c.margin, c.margin, c.margin));
    surface::SetPrinter(std::move(pdf));
    printer = nullptr;
    withReports = true;
    designer = app::Designer{};
    job.ReportType = c.reportType;
    job.LabelMedium = c.labelMedium;
    job.TemplateFolder = c.labelMedium == 1 ? QStringLiteral("Floppy") : QStringLiteral("CD");
    frmPrint w(Environment());
    ASSERT_TRUE(w.Load());
    Script script;
    script.forms.ExpectOpen(saved);
    w.LoadCustomTemplate();
    ASSERT_EQ(w.Objects().TextObjectCount(), 3);
    w.DoPrint(0, 0);
    surface::SetPrinter(nullptr);  // sends the document
    // The printer's offsets cancel out; a floppy label moves by its margins - 0.2 in.
    const double dx = c.labelMedium == 1 ? pageSetup.LeftMargin - 0.2 : 0.0;
    const double dy = c.labelMedium == 1 ? pageSetup.TopMargin - 0.2 : 0.0;
    const std::vector<PdfWord> words = PdfWords(out);
    for (const app::CustomTextRecord& r : {a, b, ch}) {
      const auto found = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == r.Text; });
      ASSERT_NE(found, words.end()) << r.Text.toStdString();
      // Points divided by 72 give inches; the 0.01 in tolerance is under one point.
      EXPECT_NEAR(found->xMin / 72, r.Left + dx, 0.01) << r.Text.toStdString();
      EXPECT_NEAR(found->yMin / 72, r.Top + dy, 0.01) << r.Text.toStdString();
    }
    EXPECT_TRUE(script.forms.Done());
    // The design is emptied before closing, as in the other window tests, so the close asks
    // nothing.
    designer = app::Designer{};
    w.close();
  }
}

}  // namespace
}  // namespace designer
