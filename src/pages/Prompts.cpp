#include "pages/Prompts.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"

#include "config/qt_text.h"
#include "config/settings.h"

#include "widgets/InfoBar.h"
#include "widgets/MessageBox.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

QString record_text(const ServiceRecord& record, const char* key) {
    const auto value = record.json.find(key);
    if (value == record.json.end())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number())
        return QString::number(value->get<double>(), 'g', QLocale::FloatingPointShortest);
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

bool show_two_button_prompt(QWidget* parent, const QString& title, const QString& content,
                            const QString& confirmText, const QString& cancelText) {
    MessageBox box(title, content, parent);
    box.yesButton()->setText(confirmText);
    box.cancelButton()->setText(cancelText);
    return box.exec() != 0;
}

QString missing_rights_text(const host::EdgeRights& rights) {
    QStringList lines{QStringLiteral("edge 需要网络管理权限才能组建虚拟局域网，目前缺少：")};
    if (rights.edge_path.empty())
        lines << QStringLiteral("· n2n 3.x 的 edge 程序");
    else if (!rights.capability)
        lines << QStringLiteral("· %1 的 cap_net_admin 权能").arg(QString::fromStdString(rights.edge_path));
    if (!rights.tun_device)
        lines << QStringLiteral("· /dev/net/tun 的读写权限（或 tun 内核模块）");
    if (!rights.capability && !rights.replaceable_place.empty()) {
        const std::string install =
            host::join_command_line(host::protected_install_command(rights.edge_path));
        lines << QStringLiteral("%1 可被 root 以外的用户改写，不能为这里的 edge 授予权限。"
                                "请将 edge 安装到 /usr/local/sbin（root 所有，0755）并删除原文件：")
                     .arg(QString::fromStdString(rights.replaceable_place))
              << QString::fromStdString(install);
    }
    if (!rights.capability && !rights.grant_command.empty())
        lines << QStringLiteral("点击“授予权限”为 edge 设置 cap_net_admin 权能（需要输入管理员密码）");
    return lines.join(QLatin1Char('\n'));
}

void show_update_prompt(QWidget* parent, const ServiceRecord& record) {
    const QString title = app_name() + QStringLiteral(" 有新版本 ") + record_text(record, "ver");
    MessageBox box(title, record_text(record, "content"), parent);
    box.setContentStyleSheet(QStringLiteral("font-size:12px;"));
    box.yesButton()->setText(QStringLiteral("更新"));
    box.cancelButton()->setText(QStringLiteral("取消"));
    if (box.exec())
        open_web_address(record_text(record, "url"));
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
