/*
 * Turns a program's font description into a QFont: the face through a case-insensitive table of
 * substitutes, the size from points to pixels at 96 per inch, and the style bits and pitch onto
 * the font's flags. A face not in the table is passed to Qt unchanged. installedFamilies lists the
 * families Qt can use, sorted without regard to case.
 */
#include "platform/qt/fonts.h"

#include <QFontDatabase>
#include <cstdlib>

namespace bas::qt {

QString installedFace(const QString& programFace) {
  struct Face {
    const char* asked;
    const char* installed;
  };
  static constexpr Face kFaces[] = {
      {"Arial", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Times", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Courier", "Liberation Mono"},
      {"MS Sans Serif", "Liberation Sans"},
      {"Microsoft Sans Serif", "Liberation Sans"},
      {"MS Shell Dlg", "Liberation Sans"},
      {"MS Shell Dlg 2", "Liberation Sans"},
      {"Tahoma", "Liberation Sans"},
      {"Verdana", "Liberation Sans"},
      {"Segoe UI", "Liberation Sans"},
      {"System", "Liberation Sans"},
      {"MS Serif", "Liberation Serif"},
      {"Fixedsys", "Liberation Mono"},
      {"Terminal", "Liberation Mono"},
      {"Lucida Console", "Liberation Mono"},
  };
  for (const Face& f : kFaces)
    if (programFace.compare(QLatin1String(f.asked), Qt::CaseInsensitive) == 0) return QString::fromLatin1(f.installed);
  return programFace;
}

int pixelSize(int pointSize) {
  // MulDiv(size, 96, 72): the product divided with rounding, halves away from zero.
  const long long product = static_cast<long long>(std::abs(pointSize)) * 96;
  // Adding 36, half of 72, rounds the quotient: 8 points is (768 + 36) / 72 = 11 pixels, 10 points
  // is 996 / 72 = 13, and the sign is put back afterwards, so -8 gives -11.
  const int pixels = static_cast<int>((product + 36) / 72);
  return pointSize < 0 ? -pixels : pixels;
}

QFont programFont(const QString& face, int pointSize, int styles, int pitch) {
  QFont f(installedFace(face.isEmpty() ? QStringLiteral("MS Sans Serif") : face));
  // A negative size uses its magnitude, and 0 points still gives a 1-pixel font.
  f.setPixelSize(std::max(1, std::abs(pixelSize(pointSize))));
  f.setBold(styles & 1);
  f.setItalic(styles & 2);
  f.setUnderline(styles & 4);
  f.setStrikeOut(styles & 8);
  if (pitch == 2) f.setFixedPitch(true);
  // The style hint guides Qt's choice of a substitute when the face is not installed.
  f.setStyleHint(pitch == 2 ? QFont::TypeWriter : QFont::SansSerif);
  return f;
}

QStringList installedFamilies() {
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  return families;
}

}  // namespace bas::qt
