#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;

namespace Theme {

inline const QColor kThemeColor("#78AD6E");
inline const QColor kSuccessBackground("#B5D2B0");
inline const QColor kFailureBackground("#F3D399");
inline const QColor kHighlight("#FC7763");
inline const QColor kAccent("#FE933E");

// Neutral colours of the light look.
inline const QColor kWindowBackground("#F3F3F3");
inline const QColor kCardBackground("#FBFBFB");
inline const QColor kCardBorder("#E5E5E5");
inline const QColor kText("#1B1B1B");
inline const QColor kSecondaryText("#666666");
inline const QColor kErrorColor("#C42B1C");
inline const QColor kAttentionColor("#005FB8");

inline constexpr int kCardRadius = 8;
inline constexpr int kControlRadius = 5;

// The theme colour the widget set draws with; windows re-apply it when they are built.
void setThemeColor(const QColor& color);
QColor themeColor();

// Font families in order of preference: a CJK-capable face on every platform.
QStringList fontFamilies();
// The application font in those families at the given point size.
QFont font(qreal pointSize = 10, QFont::Weight weight = QFont::Normal);

// Sets the application font and the base style (window background, tool tips, scroll bars).
void applyToApplication(QApplication& app);

// The theme colour lightened or darkened for hover and pressed states.
QColor hoverColor(const QColor& base);
QColor pressedColor(const QColor& base);

} // namespace Theme
