#include "pages/SettingCard.h"

#include "util/Config.h"
#include "util/DetachedWorker.h"
#include "util/DiagnosticLine.h"

#include "host/host.h"

#include "config/qt_text.h"
#include "config/settings.h"
#include "service/UpdateClient.h"

#include "widgets/Buttons.h"
#include "widgets/InfoBar.h"
#include "widgets/SavedSwitch.h"
#include "widgets/SwitchButton.h"
#include "widgets/Theme.h"

#include "pages/FocusTextEdit.h"
#include "pages/Prompts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString link(std::string_view address, const QString& text) {
    return QStringLiteral("<a style=\"color: %1; text-decoration: none;\" href=\"%2\">%3</a>")
        .arg(Theme::kThemeColor.name(), qstr(address).toHtmlEscaped(), text);
}

} // namespace

SettingCard::SettingCard(QWidget* parent) : GroupedSettingCard(QStringLiteral("软件设置"), parent) {
    setHeaderVisible(false);
    // A click on an empty part of the card takes the focus from the editor, which saves it.
    setFocusPolicy(Qt::StrongFocus);
    update_check = fetch_update_offer;

    // Initial states are set before the handlers are connected, so building the page writes nothing.
    AutoRun_CheckBox = make_switch(host::is_autostart_enabled());
    WatchDog_CheckBox = make_switch(readBoolSetting("WatchDog"));
    PreventSleep_CheckBox = make_switch(readBoolSetting("PreventSleep"));
    MemberNotice_CheckBox = make_switch(member_notices_enabled());
    CheckUpdate_Btn = new TransparentPushButton(FluentIcon::Sync, QStringLiteral("检查"), this);
    MoreParam = new FocusTextEdit(this);

    addGroup(FluentIcon::CheckBox, QStringLiteral("跟随系统启动"),
             QStringLiteral("系统启动后，将调用最后一次连接配置最小化启动"), AutoRun_CheckBox);
    addGroup(FluentIcon::Minimize, QStringLiteral("进程守护"),
             QStringLiteral("客户端异常退出时，将自动重新连接"), WatchDog_CheckBox);
    addGroup(FluentIcon::QuietHours, QStringLiteral("阻止系统睡眠"),
             QStringLiteral("软件将阻止系统因空闲进入睡眠状态"), PreventSleep_CheckBox);
    addGroup(FluentIcon::People, QStringLiteral("成员上线提醒"),
             QStringLiteral("有成员加入或离开网络时，在托盘弹出提醒"), MemberNotice_CheckBox);

    SettingRow* updateRow =
        addGroup(FluentIcon::Sync, QStringLiteral("检查更新"), QString(), CheckUpdate_Btn);
    QLabel* version = updateRow->descriptionLabel();
    version->setTextFormat(Qt::RichText);
    version->setText(QStringLiteral("当前版本：%1&nbsp;&nbsp;%2（页面最下方评论区）")
                         .arg(qstr(CONFIG::APP_VER).toHtmlEscaped(),
                              link(CONFIG::FEEDBACK_URL, QStringLiteral("问题反馈"))));
    version->setTextInteractionFlags(Qt::TextBrowserInteraction);
    version->setOpenExternalLinks(true);
    version->setFocusPolicy(Qt::NoFocus);

    SettingRow* paramRow =
        addGroup(FluentIcon::CommandPrompt, link(CONFIG::PARAM_HELP_URL, QStringLiteral("附加参数")),
                 QStringLiteral("一行一个，无效参数可能导致无法启动\n已预设联机相关-I、-E、%1、-r参数")
                     .arg(qstr(seeded_system_option())),
                 MoreParam, 2);
    paramRow->titleLabel()->setTextFormat(Qt::RichText);
    paramRow->titleLabel()->setOpenExternalLinks(true);

    // Six rows share the 400 px high window with the tab bar, so they sit closer than usual and the
    // editor may shrink to about three lines.
    for (SettingRow* row : rows())
        row->rowLayout()->setContentsMargins(20, 4, 20, 4);
    MoreParam->setMinimumHeight(56);

    connect(AutoRun_CheckBox, &SwitchButton::checkedChanged, this, &SettingCard::on_AutoRun_changed);
    connect(WatchDog_CheckBox, &SwitchButton::checkedChanged, this, &SettingCard::on_WatchDog_changed);
    connect(PreventSleep_CheckBox, &SwitchButton::checkedChanged, this,
            &SettingCard::on_PreventSleep_changed);
    connect(MemberNotice_CheckBox, &SwitchButton::checkedChanged, this,
            &SettingCard::on_MemberNotice_changed);
    connect(CheckUpdate_Btn, &QPushButton::clicked, this, &SettingCard::on_CheckUpdate_changed);
    connect(MoreParam, &FocusTextEdit::focusOutSignal, this, &SettingCard::save_more_param);

    connect(this, &SettingCard::show_info_signal, this,
            [this](const QString& text, bool success) { show_info_bar(window(), text, success); });
    connect(this, &SettingCard::update_update_btn_signal, CheckUpdate_Btn, &QWidget::setEnabled);
    connect(this, &SettingCard::showUpdateSignal, this, &SettingCard::show_update_message);

    load_config();
}

SwitchButton* SettingCard::make_switch(bool checked) {
    auto* button = new SwitchButton(this);
    button->setOnText(QString());
    button->setOffText(QString());
    button->setChecked(checked);
    return button;
}

void SettingCard::on_AutoRun_changed(bool state) {
    // The switch stays where the user put it even when the write fails; the next start shows the
    // real state.
    host::set_autostart(state);
}

void SettingCard::on_WatchDog_changed(bool state) {
    save_or_put_back(WatchDog_CheckBox, state, [state] { saveSetting("WatchDog", state); });
}

void SettingCard::on_PreventSleep_changed(bool state) {
    save_or_put_back(PreventSleep_CheckBox, state, [state] { saveSetting("PreventSleep", state); });
}

void SettingCard::on_MemberNotice_changed(bool state) {
    save_or_put_back(MemberNotice_CheckBox, state, [state] { saveSetting(member_notices_key, state); });
}

void SettingCard::on_CheckUpdate_changed() {
    emit update_update_btn_signal(false);
    auto worker = std::make_unique<UpdateCheckWorker>(update_check);
    connect(worker.get(), &UpdateCheckWorker::showUpdateSignal, this, &SettingCard::showUpdateSignal,
            Qt::QueuedConnection);
    connect(worker.get(), &UpdateCheckWorker::show_info_signal, this, &SettingCard::show_info_signal,
            Qt::QueuedConnection);
    connect(worker.get(), &UpdateCheckWorker::update_update_btn_signal, this,
            &SettingCard::update_update_btn_signal, Qt::QueuedConnection);
    try {
        start_detached(std::move(worker));
    } catch (...) {
        write_diagnostic_line(current_exception_text());
        emit show_info_signal(QStringLiteral("检测失败"), false);
        emit update_update_btn_signal(true);
    }
}

void SettingCard::show_update_message(const ServiceRecord& record) {
    show_update_prompt(window(), record);
}

void SettingCard::load_config() {
    config = user_options(readConf());
    user_keys.clear();
    for (const auto& [option, value] : config)
        user_keys.insert(option);
    config_text = qstr(conf_text(config));
    MoreParam->setPlainText(config_text);
}

void SettingCard::save_more_param() {
    const QString text = MoreParam->toPlainText().trimmed();
    if (text == config_text)
        return;
    try {
        setConfAll(editor_changes(readConf(), user_keys, parse_conf_text(text.toStdString())));
    } catch (...) {
        // The file holds none of the changes and the user's text stays in the editor, so the next
        // focus loss tries again.
        const std::string reason = current_exception_text();
        write_diagnostic_line(reason);
        emit show_info_signal(QStringLiteral("保存失败：%1").arg(qstr(reason)), false);
        return;
    }
    emit show_info_signal(QStringLiteral("已保存"), true);
    load_config();
}
