#include "pages/UpdateCheckWorker.h"

#include "util/DiagnosticLine.h"

UpdateCheckWorker::UpdateCheckWorker(Check check) : check_(std::move(check)) {}

void UpdateCheckWorker::run() {
    try {
        if (const auto record = check_())
            emit showUpdateSignal(*record);
        else
            emit show_info_signal(QStringLiteral("已是最新"), true);
    } catch (...) {
        // Offline, the check must not pass for "up to date".
        const std::string reason = current_exception_text();
        write_diagnostic_line(reason);
        emit show_info_signal(QStringLiteral("检查更新失败：") + QString::fromStdString(reason), false);
    }
    emit update_update_btn_signal(true);
}
