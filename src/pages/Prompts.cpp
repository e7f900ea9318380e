#include "pages/Prompts.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"

#include "widgets/MessageBox.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLocale>
#include <QPushButton>
#include <QUrl>

QString record_text(const QJsonObject& record, const QString& key) {
    const QJsonValue value = record.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return QString();
}

bool show_one_button_prompt(QWidget* parent, const QString& title, const QString& content,
                            const QString& confirmText) {
    MessageBox box(title, content, parent);
    box.cancelButton()->hide();
    box.buttonLayout()->addStretch(1);
    box.yesButton()->setText(confirmText);
    return box.exec() != 0;
}

void show_update_prompt(QWidget* parent, const QJsonObject& record) {
    const QString title = QString::fromUtf8(CONFIG::APP_NAME.data(), qsizetype(CONFIG::APP_NAME.size())) +
                          QStringLiteral(" 有新版本 ") + record_text(record, QStringLiteral("ver"));
    MessageBox box(title, record_text(record, QStringLiteral("content")), parent);
    box.setContentStyleSheet(QStringLiteral("font-size:12px;"));
    box.yesButton()->setText(QStringLiteral("更新"));
    box.cancelButton()->setText(QStringLiteral("取消"));
    if (box.exec())
        open_web_address(record_text(record, QStringLiteral("url")));
}

bool open_web_address(const QString& address) {
    if (address.isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty()) {
        write_diagnostic_line("不是网页地址，未打开：" + address.toStdString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
