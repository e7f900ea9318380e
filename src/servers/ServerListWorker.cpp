#include "servers/ServerListWorker.h"

#include "util/DiagnosticLine.h"

ServerListWorker::ServerListWorker(Job job) : job_(std::move(job)) {}

void ServerListWorker::run() {
    try {
        const FetchOutcome outcome = job_();
        if (outcome.servers)
            emit update_list_signal(outcome.servers->join(u'\n'));
        if (!outcome.message.isEmpty())
            emit show_info_signal(outcome.message, outcome.success);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
    }
    emit update_btn_signal(true);
}
