#include "widgets/Icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <mutex>

// The widget set lives in a static library, so its resources must be registered by hand.
void ensure_icon_resources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(icons); });
}

namespace {

// Renders the SVG afresh at every requested size so icons stay crisp at any scale.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QByteArray svg) : svg_(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(svg_);
        if (mode == QIcon::Disabled) {
            painter->save();
            painter->setOpacity(painter->opacity() * 0.4);
            renderer.render(painter, rect);
            painter->restore();
        } else {
            renderer.render(painter, rect);
        }
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap result = pixmap(size * scale, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(svg_); }
    QString key() const override { return QStringLiteral("lanvoy-svg"); }

private:
    QByteArray svg_;
};

} // namespace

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

QString fluent_icon_path(FluentIcon icon) {
    return QStringLiteral(":/lanvoy/icons/%1.svg").arg(fluent_icon_name(icon));
}

namespace {

QIcon tinted_icon(FluentIcon icon, const QColor& color, const char* strokeWidth) {
    ensure_icon_resources();
    static QHash<QString, QIcon> cache;
    const QString key = fluent_icon_name(icon) + color.name(QColor::HexArgb) + QLatin1String(strokeWidth);
    if (auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QFile file(fluent_icon_path(icon));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    svg.replace("stroke-width=\"1.6\"", QByteArray("stroke-width=\"") + strokeWidth + "\"");
    if (color.alpha() < 255) {
        svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");
    }
    QIcon result(new SvgIconEngine(svg));
    cache.insert(key, result);
    return result;
}

} // namespace

QIcon fluent_icon(FluentIcon icon, const QColor& color) {
    return tinted_icon(icon, color, "1.6");
}

QIcon fluent_icon_bold(FluentIcon icon, const QColor& color) {
    return tinted_icon(icon, color, "2.8");
}
