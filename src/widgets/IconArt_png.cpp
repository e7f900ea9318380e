#include "widgets/IconArt.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

namespace {

// The renderings are black on transparent; the colour replaces the black, keeping the edges' alpha.
QPixmap tinted(const QPixmap& source, const QColor& color, qreal opacity) {
    QPixmap result(source.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), QColor(color.red(), color.green(), color.blue()));
    return result;
}

} // namespace

// One rendering per size, in folders named after the size (":/lanvoy/icons/16/play.png").
QIcon icon_art(const QString& name, const QColor& color, IconWeight weight) {
    const QString file =
        name + (weight == IconWeight::Bold ? QStringLiteral("-bold.png") : QStringLiteral(".png"));
    const QDir sizes(QStringLiteral(":/lanvoy/icons"));
    QIcon icon;
    for (const QString& size : sizes.entryList(QDir::Dirs)) {
        const QPixmap source(sizes.filePath(size + QLatin1Char('/') + file));
        if (source.isNull()) {
            continue;
        }
        icon.addPixmap(tinted(source, color, color.alphaF()), QIcon::Normal);
        icon.addPixmap(tinted(source, color, color.alphaF() * 0.4), QIcon::Disabled);
    }
    return icon;
}

QString icon_part_path(const QString& name) {
    return QStringLiteral(":/lanvoy/parts/%1.png").arg(name);
}
