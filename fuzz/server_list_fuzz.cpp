// A server list as a web answer: any body parses to a status without escaping exceptions, and no
// accepted entry is too long for edge's parameter file.
#include "config/edge_conf.h"

#include "servers/ServerListFetch.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ParsedServerList parsed = parse_server_list(body);
    if (parsed.status != ServerListParse::Ok && !parsed.servers.isEmpty())
        std::abort();
    for (const QString& server : parsed.servers) {
        if (!conf_line_fits("-l", server.toStdString()))
            std::abort();
    }
    return 0;
}
