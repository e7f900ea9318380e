#include "service/ServiceAddress.h"

#include "util/Config.h"

#include "config/qt_text.h"

#include <mutex>
#include <stdexcept>

namespace {

std::mutex base_mutex;
QString base_override;

} // namespace

void set_service_base_url(const QString& base) {
    std::lock_guard lock(base_mutex);
    base_override = base;
}

QString service_base_url() {
    std::lock_guard lock(base_mutex);
    return base_override.isEmpty() ? qstr(CONFIG::SERVICE_URL) : base_override;
}

QString service_address(std::string_view config_address) {
    if (!config_address.starts_with(CONFIG::SERVICE_URL))
        throw std::logic_error("address is not below the service base");
    const std::string_view path = config_address.substr(CONFIG::SERVICE_URL.size());
    return service_base_url() + qstr(path);
}
