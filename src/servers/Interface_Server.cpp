#include "servers/Interface_Server.h"

#include "util/Config.h"
#include "util/DetachedWorker.h"
#include "util/DiagnosticLine.h"

#include "config/paths.h"
#include "config/qt_text.h"
#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/InfoBar.h"
#include "widgets/LineEdit.h"
#include "widgets/Pivot.h"
#include "widgets/TextEdits.h"
#include "widgets/Theme.h"

#include "servers/ServerListWorker.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kQrSide = 200;

// A stored list, one entry per line as the list boxes show it.
QString stored_list_text(const char* key) {
    const nlohmann::ordered_json value = readSetting(key);
    if (!value.is_string())
        return {};
    return QString::fromStdString(value.get<std::string>()).replace(u',', u'\n');
}

QString stored_text(const char* key) {
    const nlohmann::ordered_json value = readSetting(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The list boxes of the fetched lists only show what was received.
TextEdit* read_only_list_box(const QString& text, QWidget* parent) {
    auto* box = new TextEdit(parent);
    box->setEnabled(false);
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->setPlainText(text);
    return box;
}

QVBoxLayout* tab_layout(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);
    return layout;
}

QString highlighted(const QString& words) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(Theme::kHighlight.name(), words);
}

FetchOutcome save_custom_servers(const QString& text) {
    if (!custom_servers_valid(text))
        return {QStringLiteral("服务器格式不符合"), false, std::nullopt};
    try {
        saveSetting("CustomServer", custom_servers_value(text).toStdString());
    } catch (...) {
        // Reporting success here would leave the user believing a list was kept that was not.
        write_diagnostic_line(current_exception_text());
        return {QStringLiteral("保存失败"), false, std::nullopt};
    }
    return {QStringLiteral("保存成功"), true, std::nullopt};
}

template <typename Tab> void show_messages_of(Tab* tab) {
    QObject::connect(tab, &Tab::show_info_signal, tab,
                     [tab](const QString& message, bool success) { show_info_bar(tab, message, success); });
}

} // namespace

FreeServer::FreeServer(QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);

    QRCode = new QLabel(this);
    const QPixmap image(QString::fromStdString(resource_path("Resource/image/qrcode.jpg")));
    if (!image.isNull())
        QRCode->setPixmap(image.scaled(kQrSide, kQrSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QRCode->setAlignment(Qt::AlignCenter);
    QRCode->setFixedSize(kQrSide, kQrSide);
    auto* left = new QVBoxLayout();
    left->addWidget(QRCode, 0, Qt::AlignCenter);

    IntroText = new QLabel(this);
    IntroText->setTextFormat(Qt::RichText);
    IntroText->setWordWrap(true);
    IntroText->setText(
        QStringLiteral("扫码关注公众号，回复 ") + highlighted(QStringLiteral("免费")) +
        QStringLiteral(" 二字即可得到密码，在下方输入公众号返回的密码，点击按钮即可获取免费服务器"));

    PassEdit = new LineEdit(this);
    PassEdit->setPlaceholderText(QStringLiteral("请输入密码"));
    PassEdit->setAlignment(Qt::AlignCenter);
    PassEdit->setFocusPolicy(Qt::ClickFocus);
    PassBtn = new PushButton(QStringLiteral("获取"), this);
    auto* row = new QHBoxLayout();
    row->addWidget(PassEdit, 2);
    row->addWidget(PassBtn, 1);

    FreeServerList = read_only_list_box(stored_list_text("FreeServer"), this);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    right->addStretch();
    right->addWidget(IntroText, 1);
    right->addLayout(row, 1);
    right->addWidget(FreeServerList, 1);
    right->addStretch();

    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(PassBtn, &QPushButton::clicked, this, &FreeServer::GetFreeServer);
    connect(this, &FreeServer::update_freeserver_signal, FreeServerList, &QTextEdit::setPlainText);
    connect(this, &FreeServer::update_btn_signal, PassBtn, &QWidget::setEnabled);
    show_messages_of(this);
}

void FreeServer::GetFreeServer() {
    PassBtn->setEnabled(false);
    const std::optional<QString> password = accepted_free_password(PassEdit->text());
    if (!password) {
        PassBtn->setEnabled(true);
        return;
    }
    auto worker =
        std::make_unique<ServerListWorker>([password = *password] { return fetch_free_servers(password); });
    connect(worker.get(), &ServerListWorker::update_list_signal, this, &FreeServer::update_freeserver_signal,
            Qt::QueuedConnection);
    connect(worker.get(), &ServerListWorker::show_info_signal, this, &FreeServer::show_info_signal,
            Qt::QueuedConnection);
    connect(worker.get(), &ServerListWorker::update_btn_signal, this, &FreeServer::update_btn_signal,
            Qt::QueuedConnection);
    start_detached(std::move(worker));
}

PlusServer::PlusServer(QWidget* parent) : QFrame(parent) {
    QVBoxLayout* layout = tab_layout(this);

    SubLabel = new QLabel(QStringLiteral("捐赠用户订阅链接"), this);
    DonateLink = new HyperlinkButton(FluentIcon::Cafe, qstr(CONFIG::DONATE_URL),
                                     QStringLiteral("捐赠本软件以获取低延迟服务器"), this);
    auto* top = new QHBoxLayout();
    top->addWidget(SubLabel);
    top->addStretch(1);
    top->addWidget(DonateLink);

    SubLink = new LineEdit(this);
    SubLink->setText(stored_text("SubLink"));
    SubBtn = new PushButton(QStringLiteral("获取"), this);
    auto* link_row = new QHBoxLayout();
    link_row->addWidget(SubLink, 1);
    link_row->addWidget(SubBtn);

    PlusServers_Edit = read_only_list_box(stored_list_text("PlusServer"), this);

    layout->addLayout(top);
    layout->addLayout(link_row);
    layout->addWidget(PlusServers_Edit);

    connect(SubBtn, &QPushButton::clicked, this, &PlusServer::GetPlusServer);
    connect(this, &PlusServer::update_plusserver_signal, PlusServers_Edit, &QTextEdit::setPlainText);
    connect(this, &PlusServer::update_btn_signal, SubBtn, &QWidget::setEnabled);
    show_messages_of(this);
}

void PlusServer::GetPlusServer() {
    SubBtn->setEnabled(false);
    const QString link = SubLink->text().trimmed();
    if (link.isEmpty()) {
        emit show_info_signal(QStringLiteral("请输入订阅链接"), false);
        SubBtn->setEnabled(true);
        return;
    }
    auto worker = std::make_unique<ServerListWorker>([link] { return fetch_plus_servers(link); });
    connect(worker.get(), &ServerListWorker::update_list_signal, this, &PlusServer::update_plusserver_signal,
            Qt::QueuedConnection);
    connect(worker.get(), &ServerListWorker::show_info_signal, this, &PlusServer::show_info_signal,
            Qt::QueuedConnection);
    connect(worker.get(), &ServerListWorker::update_btn_signal, this, &PlusServer::update_btn_signal,
            Qt::QueuedConnection);
    start_detached(std::move(worker));
}

CustomServer::CustomServer(QWidget* parent) : QFrame(parent) {
    QVBoxLayout* layout = tab_layout(this);

    FormatLabel = new QLabel(this);
    FormatLabel->setTextFormat(Qt::RichText);
    FormatLabel->setText(QStringLiteral("<span style=\"white-space:pre\">格式：") +
                         highlighted(QStringLiteral("服务器地址:端口 ")) +
                         QStringLiteral("  一行一个</span>"));
    SaveBtn = new TransparentPushButton(FluentIcon::Save, QStringLiteral("保存"), this);
    auto* top = new QHBoxLayout();
    top->addWidget(FormatLabel);
    top->addStretch(1);
    top->addWidget(SaveBtn);

    CustomServers_Edit = new TextEdit(this);
    CustomServers_Edit->setAcceptRichText(false);
    CustomServers_Edit->setPlainText(stored_list_text("CustomServer"));

    layout->addLayout(top);
    layout->addWidget(CustomServers_Edit);

    connect(SaveBtn, &QPushButton::clicked, this, &CustomServer::GetCustomServer);
    show_messages_of(this);
}

void CustomServer::GetCustomServer() {
    const QString text = CustomServers_Edit->toPlainText().trimmed();
    auto worker = std::make_unique<ServerListWorker>([text] { return save_custom_servers(text); });
    connect(worker.get(), &ServerListWorker::show_info_signal, this, &CustomServer::show_info_signal,
            Qt::QueuedConnection);
    start_detached(std::move(worker));
}

MangeServers::MangeServers(QWidget* parent)
    : SecondaryWindow(app_name() + QStringLiteral(" 服务器管理"), QIcon(app_icon_file()), QSize(500, 400),
                      parent) {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("Microsoft YaHei")} + Theme::fontFamilies());
    font.setPointSize(10);
    setFont(font);

    pivot = new Pivot(this);
    stackedWidget = new QStackedWidget(this);
    FreeServer = new ::FreeServer(this);
    PlusServer = new ::PlusServer(this);
    CustomServer = new ::CustomServer(this);

    const struct {
        QWidget* page;
        const char* key;
        QString text;
        FluentIcon icon;
    } tabs[] = {
        {FreeServer, "FreeServer", QStringLiteral("免费服务器"), FluentIcon::Menu},
        {PlusServer, "PlusServer", QStringLiteral("捐赠服务器"), FluentIcon::SpeedGauge},
        {CustomServer, "CustomServer", QStringLiteral("自定义服务器"), FluentIcon::Tag},
    };
    for (const auto& tab : tabs)
        add_pivot_page(pivot, stackedWidget, tab.page, QString::fromLatin1(tab.key), tab.text, tab.icon);
    connect(pivot, &Pivot::currentItemChanged, this,
            [this](const QString& key) { show_pivot_page(stackedWidget, key); });
    stackedWidget->setCurrentWidget(FreeServer);

    frameLayout()->addWidget(pivot);
    frameLayout()->addWidget(stackedWidget);
}

void MangeServers::closeEvent(QCloseEvent* event) {
    emit closed_signal();
    SecondaryWindow::closeEvent(event);
}
