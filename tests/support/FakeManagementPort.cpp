#include "support/FakeManagementPort.h"

#include "support/EdgeFixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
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

FakeManagementPort::FakeManagementPort(std::map<std::string, ManagementScript> scripts)
    : scripts_(std::move(scripts)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(local);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        throw std::runtime_error(std::string("fake management port: ") + std::strerror(errno));
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeManagementPort::~FakeManagementPort() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::string> FakeManagementPort::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeManagementPort::serve() {
    static const std::regex recorded_tag(R"re("_tag":"[^"]*")re");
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
        auto send = [&](const std::string& datagram) {
            ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
        };
        for (const std::string& datagram : script->second.foreign)
            send(datagram);
        for (std::size_t i = 0; i < script->second.datagrams.size(); ++i)
            if (!script->second.lost.count(i))
                send(std::regex_replace(script->second.datagrams[i], recorded_tag,
                                        "\"_tag\":\"" + tag + "\""));
    }
}
