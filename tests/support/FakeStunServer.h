// An in-process classic STUN server for tests: four UDP sockets (two addresses, two ports each),
// each answered by a script. Qt-free and built only on host::UdpSocket, so the Windows build of the
// tests can use it as well. Its wire encoding is written independently of the product's.
#pragma once

#include "host/host.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakestun {

using TransactionId = std::array<std::uint8_t, 16>;

// Socket indexes: where a request arrived and where a reply leaves from. The server's own address
// is FirstIpFirstPort; the address it offers for changes (CHANGED-ADDRESS) is SecondIpSecondPort.
enum Socket : std::size_t {
    FirstIpFirstPort = 0,
    FirstIpSecondPort = 1,
    SecondIpFirstPort = 2,
    SecondIpSecondPort = 3
};

struct Layout {
    std::string first_ip = "127.0.0.1";
    std::string second_ip = "127.0.0.2";
    std::uint16_t first_port = 34780;
    std::uint16_t second_port = 34781;

    host::Endpoint endpoint(Socket socket) const;
};

struct Request {
    Socket socket;
    host::Endpoint from;
    std::vector<std::uint8_t> bytes;

    std::uint16_t type() const;
    TransactionId transaction_id() const;
    // The CHANGE-REQUEST flags, when the request carries that attribute.
    std::optional<std::uint32_t> change_flags() const;
};

struct Reply {
    Socket from;
    std::vector<std::uint8_t> bytes;
};

// Called for every datagram, one at a time; the replies go back to the request's sender.
using Script = std::function<std::vector<Reply>(const Request&)>;

class FakeStunServer {
public:
    // Throws host::NetError when a socket cannot be bound.
    explicit FakeStunServer(Script script, Layout layout = {});
    ~FakeStunServer();
    FakeStunServer(const FakeStunServer&) = delete;
    FakeStunServer& operator=(const FakeStunServer&) = delete;

    const Layout& layout() const { return layout_; }
    std::vector<Request> requests() const;
    // True once at least count requests have arrived, false when the wait ran out.
    bool wait_for_requests(std::size_t count, double timeout_seconds) const;

private:
    void serve(Socket socket);

    Script script_;
    Layout layout_;
    std::array<host::UdpSocket, 4> sockets_;
    std::atomic<bool> running_{true};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;
    std::vector<std::thread> threads_;
};

// ---- Message building --------------------------------------------------------------------

std::vector<std::uint8_t> message(std::uint16_t type, const TransactionId& id,
                                  const std::vector<std::uint8_t>& attributes = {});
std::vector<std::uint8_t> address_attribute(std::uint16_t type, const host::Endpoint& where);
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right);

inline constexpr std::uint16_t kBindingResponse = 0x0101;
inline constexpr std::uint16_t kBindingErrorResponse = 0x0111;
inline constexpr std::uint16_t kMappedAddress = 0x0001;
inline constexpr std::uint16_t kSourceAddress = 0x0004;
inline constexpr std::uint16_t kChangedAddress = 0x0005;

// ---- A classic server --------------------------------------------------------------------

// What a classic server reports for each of the probe's four tests: the mapped address it claims
// to see, or nothing to stay silent. Test 1 arrives at FirstIpFirstPort and is answered from there;
// Test 2 asks for another address and port (answered from SecondIpSecondPort); the second Test 1
// goes to SecondIpSecondPort; Test 3 asks it for another port (answered from SecondIpFirstPort).
struct ClassicBehaviour {
    std::optional<host::Endpoint> test1;
    std::optional<host::Endpoint> test2;
    std::optional<host::Endpoint> test1_changed;
    std::optional<host::Endpoint> test3;
    bool sends_changed_address = true;
    // What the server does with CHANGE-REQUEST: honours it as above; ignores it and answers from
    // where it was asked (RFC 5389-only servers); refuses it with a Binding Error Response (coturn
    // without RFC 5780).
    enum class Change { Honoured, Ignored, Refused } change = Change::Honoured;
    // The address named as CHANGED-ADDRESS instead of SecondIpSecondPort.
    std::optional<host::Endpoint> changed_address;
    // Put before the address attributes of every response (say, an odd-length SOFTWARE).
    std::vector<std::uint8_t> leading_attributes;
};

Script classic(ClassicBehaviour behaviour, Layout layout = {});

} // namespace fakestun
