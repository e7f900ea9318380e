// How the widget set's line drawings become pixels. With Qt Svg the SVG sources are drawn afresh
// at every size (IconArt_svg.cpp); a Qt without it (the Windows build) uses PNG renderings made at
// build time, one for each size the widgets draw (IconArt_png.cpp). The build picks one of the two files.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

enum class IconWeight { Regular, Bold };

// The drawing "icons/<name>" in the given colour (its alpha becomes the icon's opacity).
QIcon icon_art(const QString& name, const QColor& color, IconWeight weight);

// Resource path of the fixed-colour drawing "icons/parts/<name>", for style sheets.
QString icon_part_path(const QString& name);
