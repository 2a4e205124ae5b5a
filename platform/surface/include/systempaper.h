// The system's default paper, on which the PDF printer prints: the paper size configuration
// (PAPERSIZE, else the file PAPERCONF names, else /etc/papersize), else the paper of the
// locale (LC_ALL, LC_PAPER, LANG), else Letter.
#pragma once

#include <QPageSize>
#include <QString>
#include <optional>

namespace surface {

// What the system says of its paper.
struct PaperSources {
  QString papersize;   // the PAPERSIZE variable
  QString configFile;  // the paper size configuration file's text
  QString locale;      // the locale that names the paper (LC_ALL, else LC_PAPER, else LANG)
};

// The paper a paper name of the configuration means ("a4", "Letter", "11x17"); none for a
// name it does not know.
std::optional<QPageSize::PageSizeId> PaperOfName(const QString& name);

// The paper of a locale: its own paper data where the locale is installed, else its country's
// paper (Letter in the Americas' Letter countries and the Philippines, A4 elsewhere); none
// for the C and POSIX locales, which name no country.
std::optional<QPageSize::PageSizeId> PaperOfLocale(const QString& locale);

// The default paper the sources give: the first that names a known paper, else Letter.
QPageSize::PageSizeId DefaultPaper(const PaperSources& sources);

// The sources of this process's environment and system.
PaperSources SystemPaperSources();

}  // namespace surface
