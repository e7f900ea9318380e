#include "servers/ServerListFetch.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"
#include "util/json_text.h"

#include "config/edge_conf.h"
#include "config/settings.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

ParsedServerList wrong_shape(std::string why) {
    return {ServerListParse::WrongShape, {}, std::move(why)};
}

// Text as it stands, numbers in decimal; anything else cannot name a server or a port.
std::optional<QString> plain_text(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return std::nullopt;
}

const QRegularExpression& line_break() {
    static const QRegularExpression pattern(QStringLiteral("\r\n|\r|\n"));
    return pattern;
}

QString trimmed_body(const HttpReply& reply) {
    return QString::fromUtf8(reply.body).trimmed();
}

void store_servers(const char* key, const ParsedServerList& parsed) {
    if (parsed.refused > 0)
        write_diagnostic_line(std::string(key) + ": " + std::to_string(parsed.refused) +
                              " server entries too long for edge's parameter file were left out");
    saveSetting(key, parsed.servers.join(',').toStdString());
}

} // namespace

ParsedServerList parse_server_list(const QByteArray& body) {
    const QByteArray text = body.trimmed();
    if (text.isEmpty())
        return {};
    if (!json_text::within_nesting_bound(std::string_view(text.constData(), text.size())))
        return {ServerListParse::NotJson, {}, "server list nests too deep"};
    Json value;
    try {
        value = Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& e) {
        return {ServerListParse::NotJson, {}, e.what()};
    }
    if (value.is_object() && value.empty())
        return {};
    if (!value.is_array())
        return wrong_shape("server list is not an array");

    ParsedServerList parsed;
    for (const Json& item : value) {
        if (!item.is_object())
            return wrong_shape("server list entry is not an object");
        const auto server = item.find("server");
        const auto port = item.find("port");
        if (server == item.end() || port == item.end())
            return wrong_shape("server list entry without server or port");
        const auto server_text = plain_text(*server);
        const auto port_text = plain_text(*port);
        if (!server_text || !port_text)
            return wrong_shape("server list entry with a server or port that is not text or a number");
        const QString entry = *server_text + ':' + *port_text;
        if (conf_line_fits(edge_option::supernode, entry.toStdString()))
            parsed.servers.append(entry);
        else
            ++parsed.refused;
    }
    return parsed;
}

std::optional<QString> accepted_free_password(const QString& typed) {
    const QString password = typed.trimmed();
    if (password.size() < 4 || password.size() > 8)
        return std::nullopt;
    for (const QChar c : password) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return password;
}

bool custom_servers_valid(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QStringList lines = trimmed.split(line_break());
    return std::all_of(lines.cbegin(), lines.cend(),
                       [](const QString& line) { return line.count(':') == 1; });
}

QString custom_servers_value(const QString& text) {
    return text.trimmed().replace(line_break(), QStringLiteral(","));
}

FetchOutcome fetch_free_servers(const QString& password) {
    const auto accepted = accepted_free_password(password);
    if (!accepted)
        return {};
    try {
        const HttpReply reply = http_get(QUrl(service_address(CONFIG::FREE_SERVER_URL) + *accepted));
        const QString body = trimmed_body(reply);
        if (body == QLatin1String("passwrong"))
            return {QStringLiteral("密码错误"), false, std::nullopt};
        const ParsedServerList parsed = parse_server_list(body.toUtf8());
        if (parsed.status == ServerListParse::NotJson)
            return {QStringLiteral("数据解析失败"), false, std::nullopt};
        if (parsed.status == ServerListParse::WrongShape)
            throw std::runtime_error(parsed.error);
        store_servers("FreeServer", parsed);
        return {QStringLiteral("获取成功"), true, parsed.servers};
    } catch (...) {
        // The password travels in the request path, and network errors quote the address.
        write_diagnostic_line(QString::fromStdString(current_exception_text())
                                  .replace(*accepted, QStringLiteral("***"))
                                  .toStdString());
        return {QStringLiteral("请求出错"), false, std::nullopt};
    }
}

FetchOutcome fetch_plus_servers(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return {QStringLiteral("请输入订阅链接"), false, std::nullopt};
    try {
        saveSetting("SubLink", trimmed.toStdString());
        // The link is the user's text: http_get opens nothing but http and https, so a file: or
        // similar link cannot read local data.
        const HttpReply reply = http_get(QUrl(trimmed));
        const QString body = trimmed_body(reply);
        if (body == QLatin1String("notfound"))
            return {QStringLiteral("订阅链接无效"), false, std::nullopt};
        const ParsedServerList parsed = parse_server_list(body.toUtf8());
        if (parsed.status == ServerListParse::NotJson)
            return {QStringLiteral("数据解析出错"), false, std::nullopt};
        if (parsed.status == ServerListParse::WrongShape)
            return {QStringLiteral("请求出错"), false, std::nullopt};
        store_servers("PlusServer", parsed);
        return {QStringLiteral("获取到 %1 台服务器").arg(parsed.servers.size()), true, parsed.servers};
    } catch (...) {
        return {QStringLiteral("请求出错"), false, std::nullopt};
    }
}
