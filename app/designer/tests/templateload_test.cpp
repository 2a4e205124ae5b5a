// The designer's template load over hostile files: the fuzz target's seeds (saved templates
// with texts, non-ASCII, PNG and BMP pictures, and none), its saved corpus, and a run of
// templates damaged on purpose (bytes flipped, cut short, lengthened, stream sizes and
// directory entries changed), each either taken or refused as a damaged template or as no
// template, with no file changed. XENDORA_FUZZ_SEEDS=<folder> saves the seeds for a fuzz run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <random>

#include "template_records.h"
#include "templatefile.h"
#include "templateload.h"

namespace designer {
namespace {

namespace fs = std::filesystem;

using test::PictureFile;

app::CustomTextRecord Text(const QString& text, double left, double top, SHORT angle = 0) {
  app::CustomTextRecord r = test::TextRecord(text, left, top);
  r.FontAngle = angle;
  return r;
}

// The seeds: templates as the designer saves them.
std::vector<std::pair<QString, TemplateContent>> Seeds() {
  std::vector<std::pair<QString, TemplateContent>> seeds;
  TemplateContent texts;
  texts.texts = {Text(QStringLiteral("Disk 1"), 0.25, 0.5), Text(QStringLiteral("Backup"), 1.0, 1.25, 90),
                 Text(QStringLiteral("Spine"), 2.0, 0.5, -90)};
  texts.texts[1].FontBold = 1;
  texts.texts[2].FontAlign = 2;
  seeds.emplace_back(QStringLiteral("seed-texts.DKT"), texts);
  TemplateContent words;
  app::CustomTextRecord r = Text(QStringLiteral("Urlaub 2026 – Küste, Ελλάδα, 日本\r\nZweite Zeile"), 0.5, 0.75, 450);
  r.FontName = QStringLiteral("Times New Roman");
  r.FontItal = 1;
  r.FontColor = 0x00FF8040;
  words.texts = {r};
  seeds.emplace_back(QStringLiteral("seed-nonascii.DKT"), words);
  TemplateContent pictures;
  pictures.texts = {Text(QStringLiteral("Logo"), 0.25, 0.25)};
  pictures.pictures = {
      TemplatePicture{{1.0, 0.5, QStringLiteral("/home/jürgen/logo.png")}, PictureFile("PNG", Qt::red, 8, 8), {}},
      TemplatePicture{{2.0, 0.5, QStringLiteral("mark.bmp")}, PictureFile("BMP", Qt::blue, 6, 4), {}}};
  seeds.emplace_back(QStringLiteral("seed-pictures.DKT"), pictures);
  seeds.emplace_back(QStringLiteral("seed-empty.DKT"), TemplateContent{});
  return seeds;
}

QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST(TemplateLoad, SeedTemplatesLoad) {
  QTemporaryDir dir;
  const char* save = std::getenv("XENDORA_FUZZ_SEEDS");
  for (const auto& [name, content] : Seeds()) {
    SCOPED_TRACE(name.toStdString());
    const QString file = dir.filePath(name);
    TemplateError error;
    ASSERT_TRUE(WriteTemplateFile(file, content, &error)) << error.description.toStdString();
    EXPECT_EQ(templatefuzz::CheckLoad(file.toStdString()), std::nullopt);
    std::optional<TemplateContent> read = ReadTemplateFile(file, &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->texts.size(), content.texts.size());
    EXPECT_EQ(read->pictures.size(), content.pictures.size());
    if (save && *save) {
      QDir().mkpath(QString::fromLocal8Bit(save));
      QFile::remove(QDir(QString::fromLocal8Bit(save)).filePath(name));
      EXPECT_TRUE(QFile::copy(file, QDir(QString::fromLocal8Bit(save)).filePath(name)));
    }
  }
}

TEST(TemplateLoad, SavedCorpusLoads) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(FUZZ_CORPUS_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    const QByteArray bytes = ReadAll(QString::fromStdString(entry.path().string()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("input.DKT"));
    WriteAll(file, bytes);
    const std::optional<std::string> wrong = templatefuzz::CheckLoad(file.toStdString());
    EXPECT_EQ(wrong, std::nullopt) << *wrong;
    ++n;
  }
  EXPECT_GT(n, 0);
}

// The compound file's layout, as far as the damage below needs it: the offsets of the
// directory entries, found through the sector allocation table.
struct Layout {
  static std::uint32_t U32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    if (at >= 0 && at + 4 <= b.size()) std::memcpy(&v, b.constData() + at, 4);
    return v;
  }
  static std::vector<qsizetype> DirectoryEntries(const QByteArray& b) {
    constexpr qsizetype kHeaderDifat = 76, kDirStart = 48, kSectorShift = 30, kEntry = 128;
    const qsizetype sector = qsizetype(1) << (static_cast<unsigned char>(b.at(kSectorShift)) & 15);
    std::vector<std::uint32_t> fat;
    for (int i = 0; i < 109; ++i) {
      const std::uint32_t s = U32(b, kHeaderDifat + 4 * i);
      if (s >= 0xFFFFFFFA) break;
      for (qsizetype k = 0; k < sector / 4; ++k) fat.push_back(U32(b, (s + 1) * sector + 4 * k));
    }
    std::vector<qsizetype> entries;
    std::uint32_t s = U32(b, kDirStart);
    for (int guard = 0; s < fat.size() && guard < 1000; ++guard, s = fat[s]) {
      for (qsizetype k = 0; k < sector / kEntry; ++k) {
        const qsizetype at = (s + 1) * sector + k * kEntry;
        if (at + kEntry <= b.size() && b.at(at + 66) != 0) entries.push_back(at);  // type 0: unused
      }
    }
    return entries;
  }
};

// Templates damaged in every way a disk or a careless tool damages them: each is taken, or
// refused as a damaged template or no template, and neither it nor its folder changes.
TEST(TemplateLoad, DamagedTemplatesAreRefusedInTheirOwnWords) {
  QTemporaryDir dir;
  std::vector<QByteArray> bases;
  for (const auto& [name, content] : Seeds()) {
    const QString file = dir.filePath(name);
    TemplateError error;
    ASSERT_TRUE(WriteTemplateFile(file, content, &error));
    bases.push_back(ReadAll(file));
  }
  std::mt19937 random(20260517);
  auto below = [&](qsizetype n) { return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<quint32>(n)); };
  auto put32 = [](QByteArray& b, qsizetype at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  int refused = 0, taken = 0;
  const QString file = dir.filePath(QStringLiteral("damaged.DKT"));
  for (int round = 0; round < 480; ++round) {
    QByteArray b = bases[static_cast<size_t>(round) % bases.size()];
    const std::vector<qsizetype> entries = Layout::DirectoryEntries(b);
    ASSERT_FALSE(entries.empty());
    const qsizetype entry = entries[static_cast<size_t>(below(static_cast<qsizetype>(entries.size())))];
    const char* how = "";
    switch (round % 6) {
      case 0:  // bytes flipped anywhere
        how = "bytes flipped";
        for (int k = 0, n = 1 + static_cast<int>(below(8)); k < n; ++k) b[below(b.size())] ^= char(1 + below(255));
        break;
      case 1:
        how = "cut short";
        b.truncate(below(b.size()));
        break;
      case 2:
        how = "lengthened";
        for (qsizetype k = 0, n = 1 + below(3000); k < n; ++k) b.append(char(below(256)));
        break;
      case 3: {  // a stream's size: a little off, or anything
        how = "a stream size changed";
        const std::uint32_t size = Layout::U32(b, entry + 120);
        put32(b, entry + 120, round % 12 == 3 ? size + std::uint32_t(below(9)) - 4 : std::uint32_t(random()));
        break;
      }
      case 4: {  // a link of the directory tree: left, right or child
        how = "a directory link changed";
        const std::uint32_t links[] = {std::uint32_t(below(static_cast<qsizetype>(entries.size()) + 2)), 0xFFFFFFFF,
                                       std::uint32_t(random())};
        put32(b, entry + 68 + 4 * below(3), links[below(3)]);
        break;
      }
      default: {  // the name, its length, the type, the colour or the start sector
        how = "a directory entry changed";
        switch (below(5)) {
          case 0: b[entry + 2 * below(32)] = char(below(128)); break;
          case 1: b[entry + 64] = char(below(80)); break;
          case 2: b[entry + 66] = char(below(7)); break;
          case 3: b[entry + 67] = char(below(3)); break;
          default: put32(b, entry + 116, std::uint32_t(below(40)) - 3); break;
        }
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << how);
    WriteAll(file, b);
    TemplateError error;
    ++(ReadTemplateFile(file, &error) ? taken : refused);
    const std::optional<std::string> wrong = templatefuzz::CheckLoad(file.toStdString());
    EXPECT_EQ(wrong, std::nullopt) << *wrong;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace designer
