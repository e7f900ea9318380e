#pragma once

#include <QString>

#include <string_view>

// The maker's web service base address (scheme and host), CONFIG::SERVICE_URL unless replaced.
// Tests replace it with the address of their local server.
void set_service_base_url(const QString& base);
QString service_base_url();

// A CONFIG address below the service base (CHECK_UPDATE_URL, FREE_SERVER_URL, ...) on the
// current base.
QString service_address(std::string_view config_address);
