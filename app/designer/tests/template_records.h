// The records the template tests save: a text of the designer's usual font and size, and a
// picture file's bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include "appstate.h"

namespace designer::test {

// A picture file's bytes: a small image in the given format.
inline QByteArray PictureFile(const char* format, QColor colour, int w = 24, int h = 12) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A live text at (left, top) in 12-point Arial.
inline app::CustomTextRecord TextRecord(const QString& text, double left, double top) {
  app::CustomTextRecord r;
  r.Text = text;
  r.Left = left;
  r.Top = top;
  r.Width = 2.125;
  r.Height = 0.375;
  r.FontName = QStringLiteral("Arial");
  r.FontSize = 12;
  return r;
}

}  // namespace designer::test
