#include "pages/UpdateCheckWorker.h"

#include "util/DiagnosticLine.h"

UpdateCheckWorker::UpdateCheckWorker(Check check) : check_(std::move(check)) {}

void UpdateCheckWorker::run() {
    try {
        // A failed check also gives no offer, so it reads as "已是最新" too; only a fault of the
        // worker itself gives "检测失败".
        if (const auto record = check_())
            emit showUpdateSignal(*record);
        else
            emit show_info_signal(QStringLiteral("已是最新"), true);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
        emit show_info_signal(QStringLiteral("检测失败"), false);
    }
    emit update_update_btn_signal(true);
}
