#include "edge/Card_Buttons.h"

#include "util/IntervalScheduler.h"

#include "config/edge_conf.h"
#include "config/paths.h"
#include "edge/EdgeRunner.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"
#include "widgets/TextEdits.h"

#include "diagnostics/Interface_Tool.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

struct Card_Buttons::Shared {
    // Guards the references below. They are resolved on the GUI thread by RunN2N and cleared when
    // the card is destroyed; reader and worker threads use them only while holding the lock.
    std::mutex mutex;
    Card_Buttons* card = nullptr;
    std::atomic<IntervalScheduler*>* scheduler = nullptr;
    std::atomic_bool* manual_stop = nullptr;
    Interface_Log* log_page = nullptr;
    MainWindow* window = nullptr;

    EdgeOutputRules Logs;
};

namespace {

constexpr auto kSettleTime = std::chrono::milliseconds(300);
const char* const kClockJob = "MainClockTask";

void diagnostic(const std::string& line) {
    std::cout << line + "\n" << std::flush;
}

// Runs f with the card and the references it reaches, unless the card is gone.
template <class F> void with_card(const std::shared_ptr<Card_Buttons::Shared>& shared, F&& f) {
    std::lock_guard lock(shared->mutex);
    if (shared->card)
        f(*shared->card, *shared);
}

IntervalScheduler& attached_scheduler(const std::atomic<IntervalScheduler*>* slot) {
    IntervalScheduler* scheduler = slot ? slot->load() : nullptr;
    if (!scheduler)
        throw std::runtime_error("no scheduler attached");
    return *scheduler;
}

} // namespace

Card_Buttons::Card_Buttons(::Card_Server* server, ::Card_LanIP* lanip, ::Card_GroupName* group,
                           QWidget* parent)
    : HeaderCard(QString(), parent), shared_(std::make_shared<Shared>()), serverCard(server), serverIP(lanip),
      serverGroup(group), Logs(shared_->Logs) {
    shared_->card = this;
    setHeaderVisible(false);
    setBorderRadius(8);
    bodyLayout()->setContentsMargins(14, 14, 14, 14);

    start_btn = new PrimaryPushButton(FluentIcon::Play, QStringLiteral("启动"), this);
    // The first clock tick enables it, once the real state of edge is known.
    start_btn->setEnabled(false);
    test_btn = new PushButton(QStringLiteral("测试工具"), this);
    test_btn->setIcon(QIcon(QString::fromStdString(resource_path("Resource/icon/Lanvoy.png"))));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 20, 0, 5);
    row->addWidget(start_btn, 4);
    row->addWidget(new QWidget(this), 3);
    row->addWidget(new QWidget(this), 3);
    row->addWidget(test_btn, 4);
    bodyLayout()->addLayout(row);

    connect(this, &Card_Buttons::update_btn_signal, start_btn, &QWidget::setEnabled);
    connect(this, &Card_Buttons::update_dhcp_btn_signal, serverIP->make_dhcp_btn, &QWidget::setEnabled);
    connect(this, &Card_Buttons::update_start_button_signal, this, &Card_Buttons::on_update_start_button);
    connect(this, &Card_Buttons::update_runstatusicon_signal, serverCard->run_status, &QWidget::setVisible);
    connect(this, &Card_Buttons::show_info_signal, this,
            [this](const QString& message, bool success) { show_info_bar(window(), message, success); });
    connect(this, &Card_Buttons::update_vlanip_signal, serverIP->vlanip_edit, &QLineEdit::setText);

    connect(start_btn, &QPushButton::clicked, this, &Card_Buttons::RunN2N);
    connect(test_btn, &QPushButton::clicked, this, &Card_Buttons::open_testtools_window);
}

Card_Buttons::~Card_Buttons() {
    std::lock_guard lock(shared_->mutex);
    shared_->card = nullptr;
    shared_->scheduler = nullptr;
    shared_->manual_stop = nullptr;
    shared_->log_page = nullptr;
    shared_->window = nullptr;
}

void Card_Buttons::RunN2N() {
    emit update_btn_signal(false);
    const QString label = start_btn->text();

    auto* page = qobject_cast<Interface_Main*>(parentWidget());
    std::atomic<IntervalScheduler*>* scheduler = page ? &page->scheduler : nullptr;
    try {
        attached_scheduler(scheduler).pause_job(kClockJob);
    } catch (const std::exception& e) {
        diagnostic(std::string("Pause MainClockTask failed: ") + e.what());
    }

    const StartInputs inputs{
        serverCard->Server_Edit->currentText().toStdString(), serverIP->make_dhcp_btn->isChecked(),
        serverIP->vlanip_edit->text().toStdString(), serverGroup->groupname_edit->text().toStdString()};
    auto* main = qobject_cast<MainWindow*>(window());
    {
        std::lock_guard lock(shared_->mutex);
        shared_->scheduler = scheduler;
        shared_->window = main;
        shared_->manual_stop = main ? &main->ManualStop : nullptr;
        shared_->log_page = main ? main->Log_Interface : nullptr;
    }

    if (label == QStringLiteral("启动"))
        std::thread(start_worker, shared_, inputs).detach();
    else
        std::thread(stop_worker, shared_).detach();
}

void Card_Buttons::start_worker(const std::shared_ptr<Shared>& shared, const StartInputs& inputs) {
    bool logs_reset = false;
    try {
        const bool adapter = check_available_tap();
        if (const auto refusal = start_refusal(adapter, inputs)) {
            with_card(shared, [&](Card_Buttons& card, Shared&) {
                emit card.show_info_signal(QString::fromStdString(*refusal), false);
            });
        } else {
            setConf("-l", inputs.server);
            setConf("-c", inputs.group);
            setConf("-a", inputs.auto_assign ? std::nullopt : std::optional<std::string>(inputs.ip));
            shared->Logs.reset();
            logs_reset = true;
            launch_edge(shared);
        }
    } catch (const std::exception& e) {
        diagnostic(std::string("启动失败： ") + e.what());
        with_card(shared, [](Card_Buttons& card, Shared&) {
            emit card.show_info_signal(QStringLiteral("启动失败"), false);
        });
    }
    with_card(shared, [](Card_Buttons&, Shared& links) {
        if (links.manual_stop)
            *links.manual_stop = false;
    });
    if (!logs_reset)
        shared->Logs.reset();
    std::this_thread::sleep_for(kSettleTime);
    with_card(shared, [](Card_Buttons& card, Shared&) { emit card.update_btn_signal(true); });
}

void Card_Buttons::launch_edge(const std::shared_ptr<Shared>& shared) {
    run_exe_with_output(
        edge_executable_path(), {writable_file("edge.conf")},
        [shared](const std::string& line) {
            with_card(shared, [&](Card_Buttons& card, Shared&) { card.on_output(line); });
        },
        [shared](bool started) {
            with_card(shared, [&](Card_Buttons& card, Shared&) { card.on_success(started); });
        },
        [shared](bool success, int status) {
            with_card(shared, [&](Card_Buttons& card, Shared&) { card.on_finished(success, status); });
        });
}

void Card_Buttons::stop_worker(const std::shared_ptr<Shared>& shared) {
    with_card(shared, [](Card_Buttons&, Shared& links) {
        if (links.manual_stop)
            *links.manual_stop = true;
    });
    try {
        // Where edge is asked to stop through its management port, the port is the one it was given.
        stop_edge_processes(edge_management_port(readConf().value("-t")));
    } catch (const std::exception& e) {
        diagnostic(e.what());
        with_card(shared, [](Card_Buttons& card, Shared&) {
            emit card.show_info_signal(QStringLiteral("停止失败"), false);
        });
    }
    shared->Logs.reset();
    std::this_thread::sleep_for(kSettleTime);
    with_card(shared, [](Card_Buttons& card, Shared& links) {
        emit card.update_start_button_signal(QStringLiteral("启动"), QStringLiteral("PLAY"));
        if (links.log_page)
            emit links.log_page->clear_log_signal(QString());
        emit card.update_btn_signal(true);
        if (links.window)
            emit links.window->update_tray_icon_signal(false);
    });
}

void Card_Buttons::on_output(const std::string& line) {
    const OutputEffects effects = Logs.on_line(line);
    if (!effects.shown)
        return;
    if (effects.connected) {
        emit show_info_signal(QStringLiteral("连接成功"), true);
        emit update_runstatusicon_signal(true);
    }
    if (effects.address_failure)
        emit show_info_signal(QStringLiteral("无法分配虚拟网卡IP"), false);
    if (!effects.assigned_address.empty())
        emit update_vlanip_signal(QString::fromStdString(effects.assigned_address));
    if (effects.unreachable) {
        emit show_info_signal(QStringLiteral("无法连接到服务器"), false);
        emit update_runstatusicon_signal(false);
    }
    if (shared_->log_page)
        emit shared_->log_page->append_log_signal(QString::fromStdString(effects.log_line));
}

void Card_Buttons::on_success(bool) {
    diagnostic("edge.exe 启动成功");
    try {
        emit update_start_button_signal(QStringLiteral("停止"), QStringLiteral("POWER_BUTTON"));
        attached_scheduler(shared_->scheduler).resume_job(kClockJob);
        emit update_dhcp_btn_signal(false);
    } catch (const std::exception& e) {
        diagnostic(std::string("Resume MainClockTask failed: ") + e.what());
    }
}

void Card_Buttons::on_finished(bool success, int exit_status) {
    emit update_runstatusicon_signal(false);
    diagnostic(success ? std::string("edge.exe 正常退出 (code=0)")
                       : "edge.exe 异常退出 (code=" + std::to_string(exit_status) + ")");
    // The check box is read on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (serverIP->make_dhcp_btn->isChecked())
                emit update_vlanip_signal(kAutoAssignPlaceholder);
        },
        Qt::QueuedConnection);
    try {
        attached_scheduler(shared_->scheduler).resume_job(kClockJob);
    } catch (const std::exception&) {
        // An edge launched before the clock exists has nothing to resume.
    }
}

void Card_Buttons::on_update_start_button(const QString& text, const QString& icon) {
    start_btn->setText(text);
    start_btn->setIcon(icon == QStringLiteral("POWER_BUTTON") ? FluentIcon::Power : FluentIcon::Play);
}

void Card_Buttons::open_testtools_window() {
    auto* tools = new TestTools(serverIP);
    TestToolsWindow = tools;
    restyle_log_view_for_secondary_window(this);
    tools->show();
    tools->raise();
}
