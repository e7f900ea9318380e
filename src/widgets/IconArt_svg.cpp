#include "widgets/IconArt.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

QIcon icon_art(const QString& name, const QColor& color, IconWeight weight) {
    QFile file(QStringLiteral(":/lanvoy/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (weight == IconWeight::Bold) {
        svg.replace("stroke-width=\"1.6\"", "stroke-width=\"2.8\"");
    }
    if (color.alpha() < 255) {
        svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");
    }
    return QIcon(new SvgIconEngine(svg));
}

QString icon_part_path(const QString& name) {
    return QStringLiteral(":/lanvoy/icons/parts/%1.svg").arg(name);
}
