#include "pages/InviteFlow.h"

#include "config/edge_conf.h"
#include "config/qt_text.h"

#include "widgets/LineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InviteBox::InviteBox(const QString& text, QWidget* parent)
    : MessageBox(QStringLiteral("加入邀请"), QString(), parent), linkEdit(new LineEdit(this)),
      current_(readConf()) {
    linkEdit->setMaxLength(max_invite_field_chars);
    linkEdit->setPlaceholderText(QStringLiteral("粘贴 lanvoy://join? 开头的邀请链接"));
    linkEdit->setMinimumWidth(360);
    textLayout()->insertWidget(1, linkEdit);
    // Whatever a link holds is shown as it is, never as markup.
    setContentRichText(false);
    contentLabel()->setWordWrap(true);
    yesButton()->setText(QStringLiteral("确认加入"));
    cancelButton()->setText(QStringLiteral("取消"));
    connect(linkEdit, &QLineEdit::textChanged, this, &InviteBox::refresh);
    linkEdit->setText(text.left(max_invite_field_chars));
    refresh();
}

void InviteBox::refresh() {
    const QByteArray text = linkEdit->text().toUtf8();
    invite_.reset();
    // A link that carries a key is never shown in clear, not even the one the user pasted.
    linkEdit->setEchoMode(linkEdit->text().contains(QLatin1String("key="), Qt::CaseInsensitive)
                              ? QLineEdit::Password
                              : QLineEdit::Normal);
    if (text.trimmed().isEmpty()) {
        contentLabel()->setText(QStringLiteral("加入前会先列出将要更改的设置，确认后才保存，不会自动启动。"));
    } else {
        const InviteParse parsed = parse_invite(find_invite_link(std::string_view(text.data(), text.size())));
        if (parsed.invite) {
            invite_ = parsed.invite;
            QString lines = QStringLiteral("加入后将更改：");
            for (const std::string& line : invite_change_lines(current_, *invite_))
                lines += QLatin1Char('\n') + qstr(line);
            contentLabel()->setText(lines + QStringLiteral("\n\n确认后只保存设置，点击“启动”才会连接。"));
        } else {
            contentLabel()->setText(qstr(parsed.error));
        }
    }
    yesButton()->setEnabled(invite_.has_value());
}

QString copy_invite_to_clipboard(QWidget* parent) {
    const EdgeConf conf = readConf();
    bool include_key = false;
    if (!conf.value(edge_option::key).empty()) {
        MessageBox ask(
            QStringLiteral("复制邀请"),
            QStringLiteral(
                "本机设置了密钥。要把密钥放进邀请吗？\n收到邀请的人都能用它加入并解密网络中的流量。"),
            parent);
        ask.yesButton()->setText(QStringLiteral("包含密钥"));
        ask.cancelButton()->setText(QStringLiteral("不包含"));
        include_key = ask.exec() != 0;
    }
    const InviteParse built = invite_from_conf(conf, include_key);
    if (!built.invite)
        return qstr(built.error);
    QApplication::clipboard()->setText(qstr(invite_chat_text(*built.invite)));
    return include_key ? QStringLiteral("已复制邀请（含密钥）") : QStringLiteral("已复制邀请");
}
