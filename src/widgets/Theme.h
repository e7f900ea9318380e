#pragma once

#include <QColor>
#include <QString>

namespace Theme {

inline const QColor kThemeColor("#78AD6E");
inline const QColor kSuccessBackground("#B5D2B0");
inline const QColor kFailureBackground("#F3D399");
inline const QColor kHighlight("#FC7763");
inline const QColor kAccent("#FE933E");

// The theme colour the widget set draws with; windows re-apply it when they are built.
void setThemeColor(const QColor& color);
QColor themeColor();

} // namespace Theme
