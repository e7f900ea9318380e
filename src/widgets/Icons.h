#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The icon roles of the widget set. Each is a line drawing of our own in icons.qrc, tinted on use.
enum class FluentIcon {
    Play,
    Power,
    Home,
    Info,
    Settings,
    Close,
    Link,
    HighSpeed,
    Menu,
    Copy,
    Accept,
    Cancel,
    Flag,
    Sync,
    Save,
    SpeedGauge,
    Tag,
    Cafe,
    Game,
    CommandPrompt,
    CheckBox,
    Minimize,
    QuietHours,
    People,
};

// Every role, in declaration order; handy for tests and previews.
const QList<FluentIcon>& all_fluent_icons();

// Short lower-case name of the role ("play", "high-speed"), also the drawing's file name.
QString fluent_icon_name(FluentIcon icon);

// The role drawn in the given colour (the default is the ordinary text colour).
QIcon fluent_icon(FluentIcon icon, const QColor& color = QColor(0x33, 0x33, 0x33));

// The same with heavier lines, for glyphs drawn very small (badges).
QIcon fluent_icon_bold(FluentIcon icon, const QColor& color);

// The role drawn in the given colour wherever this application draws it, named theme_name (a
// freedesktop icon name) for menus a desktop draws itself: a tray menu handed over D-Bus carries
// only the name, and the desktop draws its own icon of that name in its menu's colours.
QIcon fluent_icon_named(FluentIcon icon, const QString& theme_name, const QColor& color);

// Registers the set's resource file; every widget that names ":/lanvoy/..." in a style sheet calls it.
void ensure_icon_resources();
