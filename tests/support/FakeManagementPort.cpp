#include "support/FakeManagementPort.h"

#include "support/EdgeFixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

std::vector<std::string> management_fixture(const std::string& name) {
    const std::string bytes = fixture_bytes("management/" + name);
    const std::string separator = "\n----8<----\n";
    std::vector<std::string> datagrams;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        datagrams.push_back(bytes.substr(start, at - start));
    return datagrams;
}

std::string generated_member_address(int i) {
    return "10.66." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 2);
}

std::string generated_member_mac(int i) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "CA:FC:9F:BF:%02X:%02X", (i / 256) % 256, i % 256);
    return mac;
}

std::vector<std::string> generated_edges_reply(int members, std::size_t pad_to) {
    std::vector<std::string> datagrams = {R"({"_tag":"1","_type":"begin","cmd":"edges"})"};
    for (int i = 0; i < members; ++i) {
        const bool relayed = i % 2 == 0;
        std::string row = std::string(R"({"_tag":"1","_type":"row","mode":")") + (relayed ? "pSp" : "p2p") +
                          R"(","ip4addr":")" + (relayed ? generated_member_address(i) + "/16" : "") +
                          R"(","purgeable":0,"local":0,"macaddr":")" + generated_member_mac(i) +
                          R"(","sockaddr":"192.0.2.)" + std::to_string(i % 250 + 2) + R"(:40780","desc":")" +
                          (relayed ? "pc-" + std::to_string(i) : "") +
                          "\",\"last_p2p\":0,\n\"last_sent_query\":1797234721,\n\"last_seen\":1797234726";
        if (row.size() + 12 < pad_to)
            row += R"(,"pad":")" + std::string(pad_to - row.size() - 12, 'x') + "\"";
        datagrams.push_back(row + "}\n");
    }
    datagrams.push_back(R"({"_tag":"1","_type":"end","cmd":"edges"})");
    return datagrams;
}

namespace {

int loopback_socket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        throw std::runtime_error(std::string("fake management port: ") + std::strerror(errno));
    return fd;
}

// The recorded "_tag":"…" replaced with the request's tag; edge writes its rows as fast as it can,
// and so must the stand-in, or a burst would never be a burst.
std::string with_tag(const std::string& datagram, const std::string& tag) {
    static const std::string key = "\"_tag\":\"";
    const std::size_t start = datagram.find(key);
    const std::size_t end = start == std::string::npos ? start : datagram.find('"', start + key.size());
    if (end == std::string::npos)
        return datagram;
    return datagram.substr(0, start + key.size()) + tag + datagram.substr(end);
}

} // namespace

FakeManagementPort::FakeManagementPort(std::map<std::string, ManagementScript> scripts)
    : scripts_(std::move(scripts)), fd_(loopback_socket()), stranger_fd_(loopback_socket()) {
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeManagementPort::~FakeManagementPort() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
    ::close(stranger_fd_);
}

std::vector<std::string> FakeManagementPort::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeManagementPort::serve() {
    char buffer[2048];
    while (!stop_) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t from_size = sizeof(from);
        const ssize_t got =
            ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < 0)
            continue;
        const std::string request(buffer, static_cast<std::size_t>(got));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::istringstream words(request);
        std::string kind, tag, command;
        words >> kind >> tag >> command;
        const auto script = scripts_.find(command);
        if (kind != "r" || script == scripts_.end() || script->second.silent)
            continue;
        const int sender = script->second.from_another_port ? stranger_fd_ : fd_;
        auto send = [&](const std::string& datagram) {
            ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     from_size);
        };
        for (const std::string& datagram : script->second.foreign)
            send(datagram);
        for (std::size_t i = 0; i < script->second.datagrams.size(); ++i)
            if (!script->second.lost.count(i))
                send(with_tag(script->second.datagrams[i], tag));
    }
}
