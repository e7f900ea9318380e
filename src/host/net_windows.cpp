// Windows network operations: the ICMP echo and the UDP socket table through the IP helper API, the
// STUN probe's UDP socket, the exchange with edge's management port and the source-address query
// through Winsock.

// Winsock comes before anything that includes windows.h, and the IP helper headers after it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <icmpapi.h>
#include <mswsock.h>
#include <objbase.h>

#include "host/host.h"
#include "host/windows_util.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <vector>
// clang-format on

namespace host {

namespace {

// Winsock must be started once per process before the first socket; it is never cleaned up,
// because sockets may still be in use on other threads while the application ends.
void start_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

struct AddrInfoList {
    ADDRINFOW* head = nullptr;
    ~AddrInfoList() {
        if (head)
            FreeAddrInfoW(head);
    }
};

bool resolve(const std::string& host, int family, AddrInfoList& out) {
    if (host.empty())
        return false;
    ADDRINFOW hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    return GetAddrInfoW(win::widen(host).c_str(), nullptr, &hints, &out.head) == 0 && out.head;
}

std::string socket_message(const char* what, int error) {
    return std::string(what) + ": " + win::system_message(static_cast<DWORD>(error));
}

DWORD timeout_ms(double seconds) {
    return static_cast<DWORD>(std::max(1.0, std::ceil(seconds * 1000.0)));
}

class IcmpHandle {
public:
    explicit IcmpHandle(HANDLE handle) : handle_(handle) {}
    ~IcmpHandle() {
        if (valid())
            IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

constexpr WORD kPayloadSize = 32;

// The IP helper's IPv6 echo reply, which mingw-w64's headers lack; its address part is packed.
#pragma pack(push, 1)
struct Ipv6AddressEx {
    USHORT port;
    ULONG flow_info;
    USHORT address[8];
    ULONG scope_id;
};
#pragma pack(pop)
struct Icmpv6EchoReply {
    Ipv6AddressEx address;
    ULONG status;
    unsigned int round_trip_time;
};
static_assert(offsetof(Icmpv6EchoReply, status) == 28);

} // namespace

// The round trip is timed here rather than taken from the reply, which counts whole milliseconds
// and says 0 for nearly every answer on a LAN.
std::optional<double> icmp_echo(const std::string& host, double timeout_seconds) {
    start_winsock();
    AddrInfoList addresses;
    if (!resolve(host, AF_UNSPEC, addresses))
        return std::nullopt;
    char payload[kPayloadSize];
    std::fill(std::begin(payload), std::end(payload), 'E');
    const DWORD timeout = timeout_ms(timeout_seconds);
    std::vector<unsigned char> reply(sizeof(Icmpv6EchoReply) + sizeof(ICMP_ECHO_REPLY) + kPayloadSize + 64);
    const ADDRINFOW& target = *addresses.head;
    const auto start = std::chrono::steady_clock::now();
    if (target.ai_family == AF_INET) {
        IcmpHandle icmp(IcmpCreateFile());
        if (!icmp.valid())
            return std::nullopt;
        const auto* destination = reinterpret_cast<const sockaddr_in*>(target.ai_addr);
        const DWORD replies =
            IcmpSendEcho2(icmp.get(), nullptr, {}, nullptr, destination->sin_addr.s_addr, payload,
                          kPayloadSize, nullptr, reply.data(), static_cast<DWORD>(reply.size()), timeout);
        if (replies == 0 || reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data())->Status != IP_SUCCESS)
            return std::nullopt;
    } else if (target.ai_family == AF_INET6) {
        IcmpHandle icmp(Icmp6CreateFile());
        if (!icmp.valid())
            return std::nullopt;
        sockaddr_in6 source{};
        source.sin6_family = AF_INET6;
        sockaddr_in6 destination = *reinterpret_cast<const sockaddr_in6*>(target.ai_addr);
        const DWORD replies =
            Icmp6SendEcho2(icmp.get(), nullptr, {}, nullptr, &source, &destination, payload, kPayloadSize,
                           nullptr, reply.data(), static_cast<DWORD>(reply.size()), timeout);
        if (replies == 0 || reinterpret_cast<const Icmpv6EchoReply*>(reply.data())->status != IP_SUCCESS)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

UdpSocket::UdpSocket() : fd_(static_cast<std::intptr_t>(INVALID_SOCKET)) {}

UdpSocket::~UdpSocket() {
    close();
}

void UdpSocket::open(const std::string& local_address, std::uint16_t local_port, double timeout_seconds) {
    start_winsock();
    close();
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET)
        throw NetError(socket_message("socket", WSAGetLastError()));
    fd_ = static_cast<std::intptr_t>(handle);
    const BOOL reuse = TRUE;
    const DWORD timeout = timeout_ms(timeout_seconds);
    // Without this, an ICMP "port unreachable" for an earlier datagram makes the next receive fail at
    // once instead of waiting its time-out, which other systems never do to unconnected sockets.
    BOOL report_reset = FALSE;
    DWORD returned = 0;
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report_reset, sizeof(report_reset), nullptr, 0, &returned, nullptr,
             nullptr);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(local_port);
    if (setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse)) !=
            0 ||
        setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof(timeout)) != 0 ||
        setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof(timeout)) != 0) {
        const int error = WSAGetLastError();
        close();
        throw NetError(socket_message("setsockopt", error));
    }
    if (InetPtonW(AF_INET, win::widen(local_address).c_str(), &local.sin_addr) != 1) {
        close();
        throw NetError("bind: not an IPv4 address: " + local_address);
    }
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int error = WSAGetLastError();
        close();
        throw NetError(socket_message("bind", error));
    }
}

void UdpSocket::close() {
    if (static_cast<SOCKET>(fd_) != INVALID_SOCKET)
        ::closesocket(static_cast<SOCKET>(fd_));
    fd_ = static_cast<std::intptr_t>(INVALID_SOCKET);
}

bool UdpSocket::send_to(const std::string& host, std::uint16_t port, const std::vector<std::uint8_t>& data,
                        Endpoint* target) {
    if (static_cast<SOCKET>(fd_) == INVALID_SOCKET)
        throw NetError("sendto: socket not open");
    AddrInfoList addresses;
    if (!resolve(host, AF_INET, addresses))
        return false;
    sockaddr_in destination = *reinterpret_cast<const sockaddr_in*>(addresses.head->ai_addr);
    destination.sin_port = htons(port);
    if (target) {
        wchar_t text[INET_ADDRSTRLEN] = {};
        InetNtopW(AF_INET, &destination.sin_addr, text, INET_ADDRSTRLEN);
        *target = {win::narrow(text), port};
    }
    const int sent = ::sendto(static_cast<SOCKET>(fd_), reinterpret_cast<const char*>(data.data()),
                              static_cast<int>(data.size()), 0,
                              reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    if (sent == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK)
            throw NetTimeout(socket_message("sendto", error));
        throw NetError(socket_message("sendto", error));
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> UdpSocket::receive(std::size_t max_size, Endpoint* sender,
                                                            std::optional<double> wait_seconds) {
    if (static_cast<SOCKET>(fd_) == INVALID_SOCKET)
        return std::nullopt;
    if (wait_seconds) {
        // A datagram is waiting once select reports the socket readable, so the blocking receive
        // below returns at once.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<SOCKET>(fd_), &readable);
        const DWORD ms = timeout_ms(std::max(0.0, *wait_seconds));
        timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0)
            return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(max_size);
    sockaddr_in from{};
    int from_size = sizeof(from);
    int got = ::recvfrom(static_cast<SOCKET>(fd_), reinterpret_cast<char*>(buffer.data()),
                         static_cast<int>(max_size), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    // Windows reports a datagram longer than the buffer as an error, but the buffer holds its start,
    // which is what other systems hand over.
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        got = static_cast<int>(max_size);
    if (got == SOCKET_ERROR)
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(got));
    if (sender) {
        wchar_t text[INET_ADDRSTRLEN] = {};
        InetNtopW(AF_INET, &from.sin_addr, text, INET_ADDRSTRLEN);
        sender->address = win::narrow(text);
        sender->port = ntohs(from.sin_port);
    }
    return buffer;
}

// ---- Loopback exchange -------------------------------------------------------------------

namespace {

// Room for a thousand-row answer of edge; Windows grants a socket this much on request.
constexpr int exchange_buffer_bytes = 4 << 20;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

LoopbackExchange::LoopbackExchange(std::uint16_t port) : fd_(static_cast<std::intptr_t>(INVALID_SOCKET)) {
    start_winsock();
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET)
        throw NetError(socket_message("socket", WSAGetLastError()));
    fd_ = static_cast<std::intptr_t>(handle);
    BOOL report_reset = FALSE;
    DWORD returned = 0;
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report_reset, sizeof(report_reset), nullptr, 0, &returned, nullptr,
             nullptr);
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&exchange_buffer_bytes),
               sizeof(exchange_buffer_bytes));
    const sockaddr_in local = loopback(0);
    const sockaddr_in remote = loopback(port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        ::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        const int error = WSAGetLastError();
        ::closesocket(handle);
        throw NetError(socket_message("connect", error));
    }
}

LoopbackExchange::~LoopbackExchange() {
    ::closesocket(static_cast<SOCKET>(fd_));
}

void LoopbackExchange::send(std::string_view datagram) {
    if (::send(static_cast<SOCKET>(fd_), datagram.data(), static_cast<int>(datagram.size()), 0) ==
        SOCKET_ERROR)
        throw NetError(socket_message("send", WSAGetLastError()));
}

bool LoopbackExchange::receive(std::size_t max_size, double wait_seconds,
                               const std::function<void(std::string_view)>& take) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(fd_), &readable);
    const DWORD ms = timeout_ms(std::max(0.0, wait_seconds));
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0)
        return false;
    thread_local std::vector<char> buffer;
    buffer.resize(max_size);
    int got = ::recv(static_cast<SOCKET>(fd_), buffer.data(), static_cast<int>(max_size), 0);
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        got = static_cast<int>(max_size);
    if (got == SOCKET_ERROR)
        return false;
    take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    return true;
}

// The system's table of UDP sockets names each one's process.
bool udp_port_held_by(std::uint16_t port, std::int64_t owner_pid) {
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        status = GetExtendedUdpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                     UDP_TABLE_OWNER_PID, 0);
    }
    if (status != NO_ERROR)
        return false;
    const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
    bool held = false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_UDPROW_OWNER_PID& row = table->table[i];
        const bool reaches =
            row.dwLocalAddr == htonl(INADDR_LOOPBACK) || row.dwLocalAddr == htonl(INADDR_ANY);
        if (!reaches || ntohs(static_cast<u_short>(row.dwLocalPort)) != port)
            continue;
        if (static_cast<std::int64_t>(row.dwOwningPid) != owner_pid)
            return false;
        held = true;
    }
    return held;
}

std::optional<std::string> local_address_toward(const std::string& host, std::uint16_t port) {
    start_winsock();
    AddrInfoList addresses;
    if (!resolve(host, AF_INET, addresses))
        return std::nullopt;
    sockaddr_in destination = *reinterpret_cast<const sockaddr_in*>(addresses.head->ai_addr);
    destination.sin_port = htons(port);
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET)
        return std::nullopt;
    sockaddr_in local{};
    int local_size = sizeof(local);
    const bool known =
        ::connect(handle, reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) == 0 &&
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &local_size) == 0;
    ::closesocket(handle);
    if (!known)
        return std::nullopt;
    wchar_t text[INET_ADDRSTRLEN] = {};
    InetNtopW(AF_INET, &local.sin_addr, text, INET_ADDRSTRLEN);
    return win::narrow(text);
}

// The interface name is the adapter's alias ("以太网 2"), the name edge's "-d" takes on Windows.
namespace {

// Edge's "-d" names its adapter by connection name or by "{GUID}", and either may be what the
// parameter file holds. GUIDs are compared without regard to case.
bool is_named_interface(const NET_LUID& luid, const std::string& wanted) {
    wchar_t alias[IF_MAX_STRING_SIZE + 1] = {};
    if (ConvertInterfaceLuidToAlias(&luid, alias, IF_MAX_STRING_SIZE + 1) == NO_ERROR &&
        win::narrow(alias) == wanted)
        return true;
    GUID guid;
    wchar_t text[40] = {};
    if (ConvertInterfaceLuidToGuid(&luid, &guid) != NO_ERROR || StringFromGUID2(guid, text, 40) == 0)
        return false;
    const std::string braced = win::narrow(text);
    return braced.size() == wanted.size() &&
           std::equal(braced.begin(), braced.end(), wanted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::vector<Neighbour> neighbour_table(const std::string& interface_name) {
    std::vector<Neighbour> table;
    MIB_IPNET_TABLE2* rows = nullptr;
    if (GetIpNetTable2(AF_INET, &rows) != NO_ERROR || !rows)
        return table;
    for (ULONG i = 0; i < rows->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = rows->Table[i];
        if (row.PhysicalAddressLength != 6 || row.State == NlnsUnreachable || row.State == NlnsIncomplete)
            continue;
        if (!interface_name.empty() && !is_named_interface(row.InterfaceLuid, interface_name))
            continue;
        wchar_t ip[INET_ADDRSTRLEN] = {};
        InetNtopW(AF_INET, &row.Address.Ipv4.sin_addr, ip, INET_ADDRSTRLEN);
        char mac[18] = {};
        const UCHAR* b = row.PhysicalAddress;
        std::snprintf(mac, sizeof(mac), "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        table.push_back({win::narrow(ip), mac});
    }
    FreeMibTable(rows);
    return table;
}

} // namespace host
