#include "widgets/Icons.h"

#include "widgets/IconArt.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include <mutex>

// The widget set lives in a static library, so its resources must be registered by hand.
void ensure_icon_resources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(icons); });
}

const QList<FluentIcon>& all_fluent_icons() {
    static const QList<FluentIcon> icons = {
        FluentIcon::Play,     FluentIcon::Power,    FluentIcon::Home,       FluentIcon::Info,
        FluentIcon::Settings, FluentIcon::Close,    FluentIcon::Link,       FluentIcon::HighSpeed,
        FluentIcon::Menu,     FluentIcon::Copy,     FluentIcon::Accept,     FluentIcon::Cancel,
        FluentIcon::Flag,     FluentIcon::Sync,     FluentIcon::Save,       FluentIcon::SpeedGauge,
        FluentIcon::Tag,      FluentIcon::Cafe,     FluentIcon::Game,       FluentIcon::CommandPrompt,
        FluentIcon::CheckBox, FluentIcon::Minimize, FluentIcon::QuietHours, FluentIcon::People,
    };
    return icons;
}

QString fluent_icon_name(FluentIcon icon) {
    switch (icon) {
    case FluentIcon::Play:
        return QStringLiteral("play");
    case FluentIcon::Power:
        return QStringLiteral("power");
    case FluentIcon::Home:
        return QStringLiteral("home");
    case FluentIcon::Info:
        return QStringLiteral("info");
    case FluentIcon::Settings:
        return QStringLiteral("settings");
    case FluentIcon::Close:
        return QStringLiteral("close");
    case FluentIcon::Link:
        return QStringLiteral("link");
    case FluentIcon::HighSpeed:
        return QStringLiteral("high-speed");
    case FluentIcon::Menu:
        return QStringLiteral("menu");
    case FluentIcon::Copy:
        return QStringLiteral("copy");
    case FluentIcon::Accept:
        return QStringLiteral("accept");
    case FluentIcon::Cancel:
        return QStringLiteral("cancel");
    case FluentIcon::Flag:
        return QStringLiteral("flag");
    case FluentIcon::Sync:
        return QStringLiteral("sync");
    case FluentIcon::Save:
        return QStringLiteral("save");
    case FluentIcon::SpeedGauge:
        return QStringLiteral("speed-gauge");
    case FluentIcon::Tag:
        return QStringLiteral("tag");
    case FluentIcon::Cafe:
        return QStringLiteral("cafe");
    case FluentIcon::Game:
        return QStringLiteral("game");
    case FluentIcon::CommandPrompt:
        return QStringLiteral("command-prompt");
    case FluentIcon::CheckBox:
        return QStringLiteral("check-box");
    case FluentIcon::Minimize:
        return QStringLiteral("minimize");
    case FluentIcon::QuietHours:
        return QStringLiteral("quiet-hours");
    case FluentIcon::People:
        return QStringLiteral("people");
    }
    return {};
}

namespace {

QIcon cached_icon(FluentIcon icon, const QColor& color, IconWeight weight) {
    ensure_icon_resources();
    static QHash<QString, QIcon> cache;
    const QString key = fluent_icon_name(icon) + color.name(QColor::HexArgb) +
                        (weight == IconWeight::Bold ? QStringLiteral("-bold") : QString());
    if (auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QIcon result = icon_art(fluent_icon_name(icon), color, weight);
    if (!result.isNull()) {
        cache.insert(key, result);
    }
    return result;
}

// Draws as the icon it wraps; only its name differs.
class NamedIconEngine : public QIconEngine {
public:
    NamedIconEngine(QIcon drawn, QString name) : drawn_(std::move(drawn)), name_(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        drawn_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn_.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn_.actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new NamedIconEngine(drawn_, name_); }
    QString iconName() override { return name_; }

private:
    QIcon drawn_;
    QString name_;
};

} // namespace

QIcon fluent_icon_named(FluentIcon icon, const QString& theme_name, const QColor& color) {
    return QIcon(new NamedIconEngine(fluent_icon(icon, color), theme_name));
}

QIcon fluent_icon(FluentIcon icon, const QColor& color) {
    return cached_icon(icon, color, IconWeight::Regular);
}

QIcon fluent_icon_bold(FluentIcon icon, const QColor& color) {
    return cached_icon(icon, color, IconWeight::Bold);
}
