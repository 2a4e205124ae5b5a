// Opens the designer's text editor under a dark colour scheme (Fusion with a dark palette, as
// a desktop's Qt theme gives it) with typed text in black, for looking at the window under a
// real display.
//
//   note_screenshot [file.png]    shows the editor; with a file, saves what it shows and ends
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include "appstate.h"
#include "frmnote.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
  dark.setColor(QPalette::Base, QColor(0x1a, 0x1a, 0x1a));
  dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
  dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  QApplication::setPalette(dark);

  app::FontSlot slot;
  slot.FontName = QStringLiteral("Arial");
  slot.FontSize = 14;
  slot.FontBold = true;
  slot.FontColor = 0;  // black, as a new text object has it
  app::Designer designer;
  designer.NoteText = QStringLiteral("Urlaub Ägäis 2026\nFotos und Musik");
  designer::frmNote note(slot, designer);
  note.show();
  if (argc > 1) {
    const QString file = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(500, [&] {
      note.grab().save(file);
      QApplication::quit();
    });
  }
  return app.exec();
}
