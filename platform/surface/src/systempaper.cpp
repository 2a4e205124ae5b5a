// The system's default paper, from the paper size configuration and the locale.
#include "systempaper.h"

#include <langinfo.h>
#include <locale.h>

#include <QFile>
#include <QLocale>
#include <QSizeF>
#include <cmath>
#include <utility>

namespace surface {

namespace {

// The names the paper size configuration uses, lower-cased.
const std::pair<const char*, QPageSize::PageSizeId> kPaperNames[] = {
    {"letter", QPageSize::Letter}, {"a4", QPageSize::A4},
    {"legal", QPageSize::Legal},   {"executive", QPageSize::Executive},
    {"a3", QPageSize::A3},         {"a5", QPageSize::A5},
    {"b5", QPageSize::B5},         {"tabloid", QPageSize::Tabloid},
    {"11x17", QPageSize::Tabloid}, {"ledger", QPageSize::Ledger},
    {"dl", QPageSize::DLE},        {"comm10", QPageSize::Comm10E},
};

// The countries whose locales print on Letter.
const QLocale::Territory kLetterTerritories[] = {
    QLocale::UnitedStates, QLocale::Canada,
    QLocale::Mexico,       QLocale::Chile,
    QLocale::Colombia,     QLocale::CostaRica,
    QLocale::ElSalvador,   QLocale::Guatemala,
    QLocale::Nicaragua,    QLocale::Panama,
    QLocale::Philippines,  QLocale::PuertoRico,
    QLocale::Venezuela,    QLocale::DominicanRepublic,
};

// The first word of the first line that is not blank and no comment.
QString ConfiguredName(const QString& text) {
  // Lines are split on newlines only; trimmed() then drops any trailing carriage return, and text
  // with no usable line gives an empty name.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
    // The word ends at the first space or tab, so "a4\t# office" gives "a4"; case is left as it
    // is, since PaperOfName lower-cases.
    return trimmed.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\t'), 0, 0);
  }
  return QString();
}

// A non-empty PAPERCONF replaces /etc/papersize; a file that cannot be opened gives empty text,
// and only its first 4096 bytes are read.
QString ReadConfigFile() {
  QString path = qEnvironmentVariable("PAPERCONF");
  if (path.isEmpty()) path = QStringLiteral("/etc/papersize");
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(4096)) : QString();
}

// The paper of an installed locale, from its own paper data (millimetres).
std::optional<QPageSize::PageSizeId> InstalledLocalePaper(const QString& locale) {
  // Only the paper category is loaded, from the full locale name with its encoding; a locale that
  // is not installed makes newlocale fail, and PaperOfLocale falls back to its territory table.
  const locale_t loc = ::newlocale(LC_PAPER_MASK, locale.toLocal8Bit().constData(), locale_t(nullptr));
  if (loc == locale_t(nullptr)) return std::nullopt;
  // _NL_PAPER_HEIGHT and _NL_PAPER_WIDTH answer a number, not a string.
  const auto height = static_cast<int>(reinterpret_cast<intptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
  const auto width = static_cast<int>(reinterpret_cast<intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
  ::freelocale(loc);
  // The values are millimetres; for example, 210 wide and 297 high match A4, while a size with no
  // near standard match gives Custom and is rejected.
  if (width <= 0 || height <= 0) return std::nullopt;
  const QPageSize::PageSizeId id = QPageSize::id(QSizeF(width, height), QPageSize::Millimeter, QPageSize::FuzzyMatch);
  if (id == QPageSize::Custom) return std::nullopt;
  return id;
}

}  // namespace

std::optional<QPageSize::PageSizeId> PaperOfName(const QString& name) {
  // Matching ignores case and surrounding spaces, so " A4 " and "a4" both give A4; an empty or
  // unknown name gives nullopt.
  const QString key = name.trimmed().toLower();
  for (const auto& [text, id] : kPaperNames) {
    if (key == QLatin1String(text)) return id;
  }
  return std::nullopt;
}

std::optional<QPageSize::PageSizeId> PaperOfLocale(const QString& locale) {
  // "de_DE.UTF-8@euro": the language and country come before the encoding and the modifier.
  const QString tag = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  // C and POSIX name no country, so they give no paper and DefaultPaper falls back to Letter.
  if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX")) return std::nullopt;
  if (const auto installed = InstalledLocalePaper(locale)) return installed;
  const QLocale named(tag);
  // A tag without a country, such as "de", or one QLocale cannot parse gives no answer. Otherwise
  // "en_CA" maps to Canada and so to Letter, while "de_DE" gives A4.
  if (!tag.contains(QLatin1Char('_')) || named.language() == QLocale::C) return std::nullopt;
  for (const QLocale::Territory letter : kLetterTerritories) {
    if (named.territory() == letter) return QPageSize::Letter;
  }
  return QPageSize::A4;
}

// The sources are tried in order: PAPERSIZE, then the configuration file's first name, then the
// locale; Letter is returned only when all three give nothing.
QPageSize::PageSizeId DefaultPaper(const PaperSources& sources) {
  if (const auto named = PaperOfName(sources.papersize)) return *named;
  if (const auto configured = PaperOfName(ConfiguredName(sources.configFile))) return *configured;
  if (const auto local = PaperOfLocale(sources.locale)) return *local;
  return QPageSize::Letter;
}

PaperSources SystemPaperSources() {
  PaperSources sources;
  sources.papersize = qEnvironmentVariable("PAPERSIZE");
  sources.configFile = ReadConfigFile();
  // The first non-empty of LC_ALL, LC_PAPER and LANG wins, following the POSIX precedence for the
  // paper category; if all are empty, the locale stays empty.
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    sources.locale = qEnvironmentVariable(name);
    if (!sources.locale.isEmpty()) break;
  }
  return sources;
}

}  // namespace surface
