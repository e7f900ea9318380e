// Small decisions of the application shell, kept free of widgets so they can be checked directly.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

enum class StartMode { Normal, Auto };

// arguments are the command-line arguments after the program name. Autostart only when the first
// one is exactly "auto"; anything else, or nothing, is a normal start.
StartMode start_mode(const QStringList& arguments);

enum class StartVisibility { Shown, Hidden, Minimized };

// An autostarted window stays in the tray; without a tray it must still be reachable, so it starts
// minimised to the task bar instead of hidden.
StartVisibility start_visibility(StartMode mode, bool trayAvailable);

// Top-left corner for the tray menu opened at the cursor: pulled up when it would pass the bottom
// of the available screen area (10 px clear of it); never moved sideways. Without a screen the
// cursor position is used as it is.
QPoint tray_menu_position(QPoint cursor, std::optional<int> availableBottom, int menuHeight);

// "Lanvoy" while edge is stopped; "Lanvoy · 已连接 · N 名成员" while it runs and the count is
// known (a negative count is unknown and shows "Lanvoy · 已连接").
QString tray_tooltip(bool connected, int member_count);
// While edge's output tells of a problem, the tooltip says that instead: "Lanvoy · <trouble>".
QString tray_tooltip(bool connected, int member_count, const QString& trouble);

// The first argument that is an invite link ("lanvoy:" in any case), as the desktop passes an opened
// link; "" when there is none.
QString invite_argument(const QStringList& arguments);

// Window width for the selected page: wider for the members, log and settings pages.
int window_width_for(const QString& routeKey, int leftWidth);
