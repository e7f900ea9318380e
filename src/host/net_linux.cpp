// Linux sockets behind the host network operations: the ICMP echo, the STUN probe's UDP socket, the
// exchange with edge's management port and the source-address query.
#include "host/host.h"

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace host {

namespace {

// Owns one descriptor for the length of a call.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList() {
        if (head)
            freeaddrinfo(head);
    }
};

bool resolve(const std::string& host, const char* service, int family, AddrInfoList& out) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    return !host.empty() && getaddrinfo(host.c_str(), service, &hints, &out.head) == 0 && out.head;
}

std::string system_message(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Whether a datagram is waiting within seconds (at most a day).
bool wait_readable(int fd, double seconds) {
    pollfd ready{fd, POLLIN, 0};
    const auto ms = static_cast<int>(std::ceil(std::clamp(seconds, 0.0, 86400.0) * 1000.0));
    int polled;
    do {
        polled = ::poll(&ready, 1, ms);
    } while (polled < 0 && errno == EINTR);
    return polled > 0;
}

// ---- ICMP echo ---------------------------------------------------------------------------

std::uint16_t random_u16() {
    std::random_device device;
    return static_cast<std::uint16_t>(device());
}

// Raw sockets see every echo reply on the machine, so our requests carry an identifier of this
// process and a sequence number no other echo of this process uses at the same time.
const std::uint16_t process_ident = random_u16();
std::atomic<std::uint16_t> next_sequence{random_u16()};

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kPayloadSize = 48;

struct EchoSocket {
    Fd fd;
    bool raw;
};

// Datagram ICMP sockets need no privilege but are refused unless the process's group lies in
// net.ipv4.ping_group_range; raw sockets work for root (the application's normal case).
EchoSocket open_echo_socket(int family) {
    const int protocol = family == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
    const int dgram = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (dgram >= 0)
        return {Fd(dgram), false};
    EchoSocket raw{Fd(::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol)), true};
    if (!raw.fd.valid())
        return raw;
    if (family == AF_INET) {
        icmp_filter filter{};
        filter.data = ~(1U << ICMP_ECHOREPLY);
        setsockopt(raw.fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof(filter));
    } else {
        icmp6_filter filter{};
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        setsockopt(raw.fd.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
    }
    return raw;
}

std::uint16_t internet_checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

using EchoMessage = std::array<std::uint8_t, kHeaderSize + kPayloadSize>;

EchoMessage build_request(int family, std::uint16_t ident, std::uint16_t sequence, std::uint64_t nonce) {
    EchoMessage message{};
    message[0] = family == AF_INET ? ICMP_ECHO : ICMP6_ECHO_REQUEST;
    put16(&message[4], ident);
    put16(&message[6], sequence);
    for (std::size_t i = 0; i < 8; ++i)
        message[kHeaderSize + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
    for (std::size_t i = 8; i < kPayloadSize; ++i)
        message[kHeaderSize + i] = static_cast<std::uint8_t>(i);
    // The kernel fills the checksum for ICMPv6 and for datagram sockets; only raw IPv4 needs it,
    // and computing it always is harmless.
    if (family == AF_INET)
        put16(&message[2], internet_checksum(message.data(), message.size()));
    return message;
}

bool same_address(const sockaddr_storage& from, const sockaddr* target) {
    if (from.ss_family != target->sa_family)
        return false;
    if (target->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(target)->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(target)->sin6_addr, sizeof(in6_addr)) == 0;
}

// Is this datagram the reply to our request? Raw IPv4 sockets deliver the IP header in front of
// the ICMP message; the others deliver the message alone. A datagram socket's identifier is the
// kernel's own, and only replies carrying it reach the socket, so it is not compared there.
bool is_our_reply(const std::uint8_t* data, std::size_t size, int family, bool raw,
                  const EchoMessage& request) {
    if (family == AF_INET && raw) {
        if (size < 20)
            return false;
        const std::size_t ip_header = static_cast<std::size_t>(data[0] & 0x0F) * 4;
        if (ip_header < 20 || size < ip_header)
            return false;
        data += ip_header;
        size -= ip_header;
    }
    const std::uint8_t reply_type = family == AF_INET ? ICMP_ECHOREPLY : ICMP6_ECHO_REPLY;
    if (size < request.size() || data[0] != reply_type || data[1] != 0)
        return false;
    if (raw && get16(data + 4) != get16(&request[4]))
        return false;
    return get16(data + 6) == get16(&request[6]) &&
           std::memcmp(data + kHeaderSize, &request[kHeaderSize], kPayloadSize) == 0;
}

} // namespace

std::optional<double> icmp_echo(const std::string& host, double timeout_seconds) {
    AddrInfoList target;
    if (!resolve(host, nullptr, AF_UNSPEC, target))
        return std::nullopt;
    const int family = target.head->ai_family;
    if (family != AF_INET && family != AF_INET6)
        return std::nullopt;
    EchoSocket socket = open_echo_socket(family);
    if (!socket.fd.valid())
        return std::nullopt;

    std::random_device device;
    const std::uint64_t nonce = static_cast<std::uint64_t>(device()) << 32 | device();
    const EchoMessage request = build_request(family, process_ident, next_sequence.fetch_add(1), nonce);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, timeout_seconds)));
    if (::sendto(socket.fd.get(), request.data(), request.size(), 0, target.head->ai_addr,
                 target.head->ai_addrlen) < 0)
        return std::nullopt;

    std::array<std::uint8_t, 1500> buffer{};
    for (;;) {
        const auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd waiting{socket.fd.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::ceil(left)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        sockaddr_storage from{};
        socklen_t from_size = sizeof(from);
        const ssize_t got = ::recvfrom(socket.fd.get(), buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        if (same_address(from, target.head->ai_addr) &&
            is_our_reply(buffer.data(), static_cast<std::size_t>(got), family, socket.raw, request))
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
}

// ---- UDP socket --------------------------------------------------------------------------

UdpSocket::UdpSocket() : fd_(-1) {}

UdpSocket::~UdpSocket() {
    close();
}

void UdpSocket::open(const std::string& local_address, std::uint16_t local_port, double timeout_seconds) {
    close();
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw NetError(system_message("socket", errno));
    const int on = 1;
    if (setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        throw NetError(system_message("SO_REUSEADDR", errno));
    const double seconds = std::max(0.0, timeout_seconds);
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timeout.tv_sec)) * 1e6);
    // A zero timeval would mean "wait forever"; the smallest real time-out is the closest meaning.
    if (timeout.tv_sec == 0 && timeout.tv_usec == 0)
        timeout.tv_usec = 1;
    if (setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0 ||
        setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0)
        throw NetError(system_message("socket time-out", errno));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(local_port);
    if (inet_pton(AF_INET, local_address.c_str(), &local.sin_addr) != 1)
        throw NetError("bind: not an IPv4 address: " + local_address);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
        throw NetError(system_message("bind", errno));
    fd_ = fd.release();
}

void UdpSocket::close() {
    if (fd_ >= 0)
        ::close(static_cast<int>(fd_));
    fd_ = -1;
}

bool UdpSocket::send_to(const std::string& host, std::uint16_t port, const std::vector<std::uint8_t>& data,
                        Endpoint* target) {
    if (fd_ < 0)
        throw NetError("sendto: socket not open");
    AddrInfoList resolved;
    if (!resolve(host, std::to_string(port).c_str(), AF_INET, resolved))
        return false;
    if (target) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(resolved.head->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
        *target = {text, ntohs(address->sin_port)};
    }
    for (;;) {
        if (::sendto(static_cast<int>(fd_), data.data(), data.size(), 0, resolved.head->ai_addr,
                     resolved.head->ai_addrlen) >= 0)
            return true;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            throw NetTimeout(system_message("sendto", error));
        throw NetError(system_message("sendto", error));
    }
}

std::optional<std::vector<std::uint8_t>> UdpSocket::receive(std::size_t max_size, Endpoint* sender,
                                                            std::optional<double> wait_seconds) {
    if (fd_ < 0)
        return std::nullopt;
    int flags = 0;
    if (wait_seconds) {
        if (!wait_readable(static_cast<int>(fd_), *wait_seconds))
            return std::nullopt;
        flags = MSG_DONTWAIT;
    }
    std::vector<std::uint8_t> buffer(max_size);
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    ssize_t got;
    do {
        got = ::recvfrom(static_cast<int>(fd_), buffer.data(), buffer.size(), flags,
                         reinterpret_cast<sockaddr*>(&from), &from_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(got));
    if (sender) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        sender->address = text;
        sender->port = ntohs(from.sin_port);
    }
    return buffer;
}

// ---- Loopback exchange -------------------------------------------------------------------

namespace {

// Room for a thousand-row answer of edge with the kernel's per-datagram overhead to spare.
constexpr int exchange_buffer_bytes = 4 << 20;

// A process with CAP_NET_ADMIN may go beyond the system's limit for ordinary sockets; everyone else
// gets as much of the wish as that limit allows.
void enlarge_receive_buffer(int fd) {
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &exchange_buffer_bytes, sizeof(exchange_buffer_bytes)) !=
        0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &exchange_buffer_bytes, sizeof(exchange_buffer_bytes));
}

} // namespace

LoopbackExchange::LoopbackExchange(std::uint16_t port) : fd_(-1) {
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw NetError(system_message("socket", errno));
    enlarge_receive_buffer(fd.get());
    const int on = 1;
    if (setsockopt(fd.get(), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on)) != 0)
        throw NetError(system_message("SO_RXQ_OVFL", errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw NetError(system_message("bind", errno));
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw NetError(system_message("connect", errno));
    fd_ = fd.release();
}

LoopbackExchange::~LoopbackExchange() {
    ::close(static_cast<int>(fd_));
}

void LoopbackExchange::send(std::string_view datagram) {
    ssize_t sent;
    do {
        sent = ::send(static_cast<int>(fd_), datagram.data(), datagram.size(), 0);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        throw NetError(system_message("send", errno));
}

namespace {

// Datagrams read with one system call: a member list of a thousand rows arrives as a thousand
// datagrams, and a call per datagram cost more than reading them.
constexpr unsigned kBatch = 32;
// Long enough for a sender on loopback to queue a batch, short beside any wait for an answer.
constexpr auto kGatherPause = std::chrono::microseconds(200);

struct ReceiveBatch {
    std::vector<char> bytes;
    std::array<iovec, kBatch> parts{};
    std::array<mmsghdr, kBatch> messages{};
    // Room for the SO_RXQ_OVFL count that comes with each datagram.
    std::array<std::array<char, CMSG_SPACE(sizeof(std::uint32_t))>, kBatch> controls{};

    void prepare(std::size_t max_size) {
        bytes.resize(max_size * kBatch);
        for (unsigned i = 0; i < kBatch; ++i) {
            parts[i] = {bytes.data() + i * max_size, max_size};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i].data();
            messages[i].msg_hdr.msg_controllen = controls[i].size();
        }
    }
};

// The datagrams queued now, without waiting, into the batch from slot `from` on; their count, or -1
// with errno set.
int read_queued(int fd, ReceiveBatch& batch, unsigned from = 0) {
    int got;
    do {
        got = ::recvmmsg(fd, batch.messages.data() + from, kBatch - from, MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::uint64_t drop_count(msghdr& message) {
    std::uint64_t dropped = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t count = 0;
            std::memcpy(&count, CMSG_DATA(header), sizeof(count));
            dropped = std::max<std::uint64_t>(dropped, count);
        }
    }
    return dropped;
}

} // namespace

// A burst is mostly read from the queue without waiting; poll is asked only once it is empty.
bool LoopbackExchange::receive(std::size_t max_size, double wait_seconds,
                               const std::function<void(std::string_view)>& take) {
    const int fd = static_cast<int>(fd_);
    // Kept between calls: a burst of a thousand rows would otherwise allocate for every read.
    thread_local ReceiveBatch batch;
    batch.prepare(max_size);
    int got = read_queued(fd, batch);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_readable(fd, wait_seconds))
            return false;
        got = read_queued(fd, batch);
    }
    // A refused earlier send (nobody on the port) surfaces here as a failed receive.
    if (got <= 0)
        return false;
    // A batch that did not fill means the reading keeps pace with the sender, a call a datagram or
    // two. A moment's pause lets the rest of a burst gather, to be read a batch a call.
    if (static_cast<unsigned>(got) < kBatch) {
        std::this_thread::sleep_for(kGatherPause);
        got += std::max(0, read_queued(fd, batch, static_cast<unsigned>(got)));
    }
    for (int i = 0; i < got; ++i) {
        mmsghdr& message = batch.messages[static_cast<std::size_t>(i)];
        dropped_ = std::max(dropped_, drop_count(message.msg_hdr));
        take(std::string_view(static_cast<const char*>(message.msg_hdr.msg_iov->iov_base),
                              std::min<std::size_t>(message.msg_len, max_size)));
    }
    return true;
}

std::optional<std::string> local_address_toward(const std::string& host, std::uint16_t port) {
    AddrInfoList target;
    if (!resolve(host, std::to_string(port).c_str(), AF_INET, target))
        return std::nullopt;
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), target.head->ai_addr, target.head->ai_addrlen) != 0)
        return std::nullopt;
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)))
        return std::nullopt;
    return std::string(text);
}

// The ARP table: "IP address  HW type  Flags  HW address  Mask  Device", one entry a line. Entries
// still being resolved carry no complete-flag (0x2) and an all-zero address. The calling thread's
// view, since /proc/net follows the main thread's network namespace.
std::vector<Neighbour> neighbour_table(const std::string& interface_name) {
    std::vector<Neighbour> table;
    std::ifstream arp("/proc/thread-self/net/arp");
    if (!arp)
        arp.open("/proc/net/arp");
    std::string line;
    std::getline(arp, line);
    while (std::getline(arp, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac, mask, device;
        if (!(fields >> ip >> type >> flags >> mac >> mask >> device))
            continue;
        const unsigned long flag_bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (!(flag_bits & 0x2) || mac.size() != 17 || (!interface_name.empty() && device != interface_name))
            continue;
        std::transform(mac.begin(), mac.end(), mac.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        table.push_back({ip, mac});
    }
    return table;
}

} // namespace host
