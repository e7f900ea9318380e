#include "service/UpdateClient.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"

#include "config/settings.h"
#include "service/DeviceRecord.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include <QJsonDocument>
#include <QUrl>

#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// The service answers with the record itself or with an array whose first element is the record.
Json answer_record(const HttpReply& reply) {
    if (reply.status >= 400)
        throw std::runtime_error("HTTP status " + std::to_string(reply.status));
    Json value = Json::parse(reply.body.constBegin(), reply.body.constEnd());
    if (value.is_array() && !value.empty())
        value = Json(value.front());
    if (!value.is_object())
        throw std::runtime_error("JSON 结构异常");
    return value;
}

QJsonObject to_qt(const Json& record) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(record.dump())).object();
}

Json member_or_empty_text(const Json& record, const char* name) {
    const auto it = record.find(name);
    return it == record.end() ? Json("") : *it;
}

} // namespace

std::optional<QJsonObject> fetch_update_offer() {
    const Json record = answer_record(http_get(QUrl(service_address(CONFIG::CHECK_UPDATE_URL))));
    const Json ver = member_or_empty_text(record, "ver");
    if (ver.is_string() && ver.get<std::string>() == CONFIG::APP_VER)
        return std::nullopt;
    return to_qt(record);
}

std::optional<QJsonObject> check_update() {
    try {
        return fetch_update_offer();
    } catch (...) {
        write_diagnostic_line("更新出错 " + current_exception_text());
        return std::nullopt;
    }
}

std::optional<QJsonObject> check_notice() {
    try {
        const QByteArray data = encrypt_info(getInfo()).toLatin1();
        const QByteArray form = "data=" + QUrl::toPercentEncoding(QString::fromLatin1(data));
        const Json record =
            answer_record(http_post_form(QUrl(service_address(CONFIG::CHECK_NOTICE_URL)), form));
        if (member_or_empty_text(record, "ver") == readSetting("Notice", ""))
            return std::nullopt;
        return to_qt(record);
    } catch (...) {
        write_diagnostic_line("获取公告出错 " + current_exception_text());
        return std::nullopt;
    }
}
