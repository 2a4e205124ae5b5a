// The designer's template load over a hostile file, and the words a refusal must use.
#include "templateload.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "templatefile.h"
#include "vbrt.h"
#include "walk.h"
#include "wintypes.h"

namespace templatefuzz {

namespace {

namespace fs = std::filesystem;

QByteArray Bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every name in the file's folder.
std::string FolderListing(const std::string& path) {
  std::string names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), ec))
    names += e.path().filename().string() + "\n";
  return names;
}

// A refusal of a file that was read: the damaged template's words (with the node and what was
// wrong there, where it names one) or the words of a file that is no template, each under its
// own number.
bool IsTemplateRefusal(const designer::TemplateError& e) {
  static const QRegularExpression damaged(
      QStringLiteral("\\AThe custom template file is damaged\\.(\\r\\n\"(Labels|Pictures)(/Text\\d+|/Picture\\d+)?\" "
                     "[^\\r\\n]+)?\\z"));
  if (e.description == QStringLiteral("The file is not a custom template file."))
    return e.number == vbrt::ErrorNumberFromHResult(STG_E_INVALIDHEADER);
  return damaged.match(e.description).hasMatch() && e.number == vbrt::ErrorNumberFromHResult(STG_E_DOCFILECORRUPT);
}

}  // namespace

std::optional<std::string> CheckLoad(const std::string& path) {
  const QByteArray before = Bytes(path);
  const std::string listed = FolderListing(path);
  designer::TemplateError error;
  std::optional<designer::TemplateContent> content = designer::ReadTemplateFile(QString::fromStdString(path), &error);
  if (content) {
    designer::TemplateArrays arrays = designer::ToDesignerArrays(std::move(*content));
    if (arrays.texts.isEmpty() || arrays.pictures.isEmpty()) return "the designer's arrays have no spare slot";
  } else if (!IsTemplateRefusal(error)) {
    return "refused as " + std::to_string(error.number) + " \"" + error.description.toStdString() + "\"";
  }
  if (Bytes(path) != before) return "the file changed";
  if (FolderListing(path) != listed) return "the folder changed: " + FolderListing(path);
  return std::nullopt;
}

void RunOne(const std::uint8_t* data, std::size_t size) {
  const std::string path = cfbfuzz::ScratchInput(data, size, "input.DKT");
  if (const std::optional<std::string> wrong = CheckLoad(path)) {
    std::cerr << "Load Custom Template: " << *wrong << "\n";
    std::abort();
  }
  cfbfuzz::RemoveScratch(path);
}

}  // namespace templatefuzz
