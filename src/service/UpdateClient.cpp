#include "service/UpdateClient.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"

#include "config/settings.h"
#include "service/DeviceRecord.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include <QUrl>

#include <stdexcept>

namespace {

// The service answers with the record itself or with an array whose first element is the record.
nlohmann::ordered_json answer_record(const HttpReply& reply) {
    if (reply.status >= 400)
        throw std::runtime_error("HTTP status " + std::to_string(reply.status));
    auto value = nlohmann::ordered_json::parse(reply.body.constBegin(), reply.body.constEnd());
    if (value.is_array() && !value.empty())
        value = nlohmann::ordered_json(value.front());
    if (!value.is_object())
        throw std::runtime_error("JSON 结构异常");
    return value;
}

} // namespace

std::optional<ServiceRecord> fetch_update_offer() {
    const auto record = answer_record(http_get(QUrl(service_address(CONFIG::CHECK_UPDATE_URL))));
    const auto ver = record.value("ver", nlohmann::ordered_json(""));
    if (ver.is_string() && ver.get<std::string>() == CONFIG::APP_VER)
        return std::nullopt;
    return ServiceRecord{record};
}

std::optional<ServiceRecord> check_update() {
    try {
        return fetch_update_offer();
    } catch (...) {
        write_diagnostic_line("更新出错 " + current_exception_text());
        return std::nullopt;
    }
}

std::optional<ServiceRecord> check_notice() {
    try {
        const QByteArray data = encrypt_info(getInfo()).toLatin1();
        const QByteArray form = "data=" + QUrl::toPercentEncoding(QString::fromLatin1(data));
        const auto record =
            answer_record(http_post_form(QUrl(service_address(CONFIG::CHECK_NOTICE_URL)), form));
        if (record.value("ver", nlohmann::ordered_json("")) == readSetting("Notice", ""))
            return std::nullopt;
        return ServiceRecord{record};
    } catch (...) {
        write_diagnostic_line("获取公告出错 " + current_exception_text());
        return std::nullopt;
    }
}
