// Fonts as programs name them: typefaces of the original platform mapped
// to free faces installed here, point sizes at 96 dots per inch.
#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

namespace bas::qt {

// The face that stands in for a typeface a program asks for (docs/fonts.md):
// Arial, Times New Roman and Courier New are the metric-compatible
// Liberation faces; MS Sans Serif, Tahoma and the other sans-serif screen
// faces are Liberation Sans; other names are looked up as they are.
QString installedFace(const QString& programFace);

// The font of a program's name, point size, styles (1 bold, 2 italic, 4
// underline, 8 strike-out) and pitch (2 fixed). One program pixel is one
// device pixel: the size becomes size * 96 / 72 pixels, rounded half away
// from zero as the platform's own arithmetic does.
QFont programFont(const QString& face, int pointSize, int styles, int pitch);
int pixelSize(int pointSize);

// The installed font families, sorted.
QStringList installedFamilies();

}  // namespace bas::qt
