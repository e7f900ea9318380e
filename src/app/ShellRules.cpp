#include "app/ShellRules.h"

#include "config/qt_text.h"

StartMode start_mode(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.first() == QLatin1String("auto") ? StartMode::Auto
                                                                              : StartMode::Normal;
}

StartVisibility start_visibility(StartMode mode, bool trayAvailable) {
    if (mode == StartMode::Normal) {
        return StartVisibility::Shown;
    }
    return trayAvailable ? StartVisibility::Hidden : StartVisibility::Minimized;
}

QPoint tray_menu_position(QPoint cursor, std::optional<int> availableBottom, int menuHeight) {
    if (!availableBottom) {
        return cursor;
    }
    int y = cursor.y();
    if (y + menuHeight > *availableBottom) {
        y = *availableBottom - menuHeight - 10;
    }
    return {cursor.x(), y};
}

int window_width_for(const QString& routeKey, int leftWidth) {
    if (routeKey == QLatin1String("Peers_Interface") || routeKey == QLatin1String("Log_Interface") ||
        routeKey == QLatin1String("Setting_Interface")) {
        return leftWidth + 150;
    }
    return leftWidth;
}

QString tray_tooltip(bool connected, int member_count) {
    const QString name = app_name();
    if (!connected)
        return name;
    if (member_count < 0)
        return name + QStringLiteral(" · 已连接");
    return name + QStringLiteral(" · 已连接 · %1 名成员").arg(member_count);
}

QString tray_tooltip(bool connected, int member_count, const QString& trouble) {
    if (connected && !trouble.isEmpty())
        return app_name() + QStringLiteral(" · ") + trouble;
    return tray_tooltip(connected, member_count);
}

QString invite_argument(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("lanvoy:"), Qt::CaseInsensitive))
            return argument;
    return QString();
}
