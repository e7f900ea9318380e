// The NAT-type probe against an in-process classic STUN server on 127.0.0.1 and 127.0.0.2.
// Each case also checks the trail of requests the server saw: where each transaction went, with
// which change flags and how many times it was sent.
#include "diagnostics/stun.h"

#include "support/FakeStunServer.h"
#include "support/IsolatedNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>

namespace {

using fakestun::ClassicBehaviour;
using fakestun::FakeStunServer;
using fakestun::Request;
using host::Endpoint;
using Clock = std::chrono::steady_clock;

const fakestun::Layout kLayout;
const Endpoint kNat = {"198.51.100.7", 1000};
const Endpoint kLocal = {"127.0.0.1", 1111};

Endpoint port(Endpoint endpoint, std::uint16_t value) {
    endpoint.port = value;
    return endpoint;
}

stun::ProbeOptions fast_options(std::vector<std::string> fallback = {}) {
    stun::ProbeOptions options;
    options.timeout_seconds = 0.25;
    options.fallback_servers = std::move(fallback);
    return options;
}

stun::IpInfo probe(const std::string& host, const stun::ProbeOptions& options = fast_options()) {
    std::atomic<bool> stop{false};
    return stun::get_ip_info(host, kLayout.first_port, stop, options);
}

// "S0 S0/6x4 S3": one entry per transaction, in order: the socket it reached, its change flags,
// and how often it was sent when more than once.
std::string trail(const std::vector<Request>& requests) {
    std::string out;
    for (std::size_t i = 0; i < requests.size();) {
        std::size_t same = i + 1;
        while (same < requests.size() && requests[same].transaction_id() == requests[i].transaction_id())
            ++same;
        out += (out.empty() ? "S" : " S") + std::to_string(requests[i].socket);
        if (const auto flags = requests[i].change_flags())
            out += "/" + std::to_string(*flags);
        if (same - i > 1)
            out += "x" + std::to_string(same - i);
        i = same;
    }
    return out;
}

struct Expected {
    std::string nat_type;
    std::optional<std::string> ip;
    std::optional<int> port;
};

void expect_info(const stun::IpInfo& info, const Expected& expected) {
    EXPECT_EQ(info.nat_type, expected.nat_type);
    EXPECT_EQ(info.external_ip, expected.ip);
    EXPECT_EQ(info.external_port, expected.port);
}

TEST(StunProbe, ClassifiesEveryKindOfNat) {
    const std::nullopt_t silent = std::nullopt;
    const struct {
        const char* name;
        ClassicBehaviour server;
        Expected expected;
        const char* trail;
    } cases[] = {
        {"own address, change honoured",
         {kLocal, port(kLocal, 2222)},
         {"Open Internet", "127.0.0.1", 2222},
         "S0 S0/6"},
        {"own address, change refused", {kLocal, silent}, {"Symmetric UDP Firewall", {}, {}}, "S0 S0/6x4"},
        {"NAT, change honoured", {kNat, port(kNat, 2000)}, {"Full Cone", "198.51.100.7", 2000}, "S0 S0/6"},
        {"NAT, changed address silent",
         {kNat, silent, silent},
         {"Meet an error, when do Test1 on Changed IP and Port", {}, {}},
         "S0 S0/6x4 S3x4"},
        {"NAT, same mapping, port change honoured",
         {kNat, silent, kNat, port(kNat, 3000)},
         {"Restric NAT", "198.51.100.7", 3000},
         "S0 S0/6x4 S3 S3/2"},
        {"NAT, same mapping, port change refused",
         {kNat, silent, kNat, silent},
         {"Restric Port NAT", {}, {}},
         "S0 S0/6x4 S3 S3/2x4"},
        {"NAT, new port toward the changed address",
         {kNat, silent, port(kNat, 1001), kNat},
         {"Symmetric NAT", "198.51.100.7", 1001},
         "S0 S0/6x4 S3"},
        {"NAT, new address toward the changed address",
         {kNat, silent, Endpoint{"203.0.113.9", 1000}, kNat},
         {"Symmetric NAT", "203.0.113.9", 1000},
         "S0 S0/6x4 S3"},
        {"nothing answers", {}, {"Blocked", {}, {}}, "S0x4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer server(fakestun::classic(c.server, kLayout), kLayout);
        expect_info(probe(kLayout.first_ip), c.expected);
        EXPECT_EQ(trail(server.requests()), c.trail);
    }
}

using Change = ClassicBehaviour::Change;
using Bytes = std::vector<std::uint8_t>;

// Datagrams that are no answer to the request at hand, sent ahead of the server's own replies.
enum class Stray { OtherTransaction, OtherTransactionsError, UnknownType, OneByte };

Bytes stray_bytes(Stray stray, const Request& request) {
    fakestun::TransactionId other = request.transaction_id();
    other[0] ^= 0xFF;
    switch (stray) {
    case Stray::OtherTransaction:
        return fakestun::message(fakestun::kBindingResponse, other,
                                 fakestun::address_attribute(fakestun::kMappedAddress, kNat));
    case Stray::OtherTransactionsError:
        return fakestun::message(fakestun::kBindingErrorResponse, other);
    case Stray::UnknownType:
        return fakestun::message(0x0200, request.transaction_id());
    case Stray::OneByte:
        return {0x01};
    }
    return {};
}

// Before every reply of the inner script, `copies` of each stray from the socket the request
// reached.
fakestun::Script with_strays(std::vector<Stray> strays, int copies, fakestun::Script inner) {
    return [=](const Request& request) {
        std::vector<fakestun::Reply> replies;
        for (int i = 0; i < copies; ++i)
            for (Stray stray : strays)
                replies.push_back({request.socket, stray_bytes(stray, request)});
        for (fakestun::Reply& reply : inner(request))
            replies.push_back(std::move(reply));
        return replies;
    };
}

// Every reply of the inner script leaves from another socket than the one it should.
fakestun::Script from_wrong_socket(fakestun::Script inner) {
    return [=](const Request& request) {
        std::vector<fakestun::Reply> replies = inner(request);
        for (fakestun::Reply& reply : replies)
            reply.from = reply.from == fakestun::FirstIpSecondPort ? fakestun::FirstIpFirstPort
                                                                   : fakestun::FirstIpSecondPort;
        return replies;
    };
}

// SOFTWARE "abc": three bytes and one of padding.
const Bytes kOddSoftware = {0x80, 0x22, 0x00, 0x03, 'a', 'b', 'c', 0x00};

// Servers that cannot or will not run the tests, and strays around the answers: never a type that
// was not measured, never more datagrams than a transaction's four sends.
TEST(StunProbe, ServersThatCannotTestAndStrayDatagrams) {
    const std::nullopt_t silent = std::nullopt;
    const Expected unsupported_nat = {"服务器不支持NAT类型检测", "198.51.100.7", 1000};
    const struct {
        const char* name;
        fakestun::Script script;
        Expected expected;
        const char* trail;
    } cases[] = {
        {"change requests ignored, answered from where they went",
         fakestun::classic({.test1 = kNat, .test2 = port(kNat, 2000), .change = Change::Ignored}, kLayout),
         unsupported_nat, "S0 S0/6"},
        {"change requests ignored by a server the host reaches without NAT",
         fakestun::classic({.test1 = kLocal, .test2 = kLocal, .change = Change::Ignored}, kLayout),
         {"服务器不支持NAT类型检测", "127.0.0.1", 1111},
         "S0 S0/6"},
        {"only the port change ignored",
         fakestun::classic({.test1 = kNat, .test1_changed = kNat, .test3 = kNat, .change = Change::Ignored},
                           kLayout),
         unsupported_nat, "S0 S0/6x4 S3 S3/2"},
        {"change requests refused with an error response",
         fakestun::classic({.test1 = kNat, .test2 = kNat, .change = Change::Refused}, kLayout),
         unsupported_nat, "S0 S0/6"},
        {"every request refused with an error response",
         [](const Request& r) {
             return std::vector<fakestun::Reply>{
                 {r.socket, fakestun::message(fakestun::kBindingErrorResponse, r.transaction_id())}};
         },
         {"服务器不支持NAT类型检测", {}, {}},
         "S0"},
        {"no CHANGED-ADDRESS", fakestun::classic({.test1 = kNat, .sends_changed_address = false}, kLayout),
         unsupported_nat, "S0"},
        {"CHANGED-ADDRESS naming the server's own address",
         fakestun::classic(
             {.test1 = kNat, .test2 = kNat, .changed_address = kLayout.endpoint(fakestun::FirstIpFirstPort)},
             kLayout),
         unsupported_nat, "S0"},
        {"CHANGED-ADDRESS with another port only",
         fakestun::classic(
             {.test1 = kNat, .test2 = kNat, .changed_address = kLayout.endpoint(fakestun::FirstIpSecondPort)},
             kLayout),
         unsupported_nat, "S0"},
        {"an empty response",
         [](const Request& r) {
             return std::vector<fakestun::Reply>{
                 {r.socket, fakestun::message(fakestun::kBindingResponse, r.transaction_id())}};
         },
         {"服务器不支持NAT类型检测", {}, {}},
         "S0"},
        {"strays of every kind before each answer",
         with_strays(
             {Stray::OtherTransaction, Stray::OtherTransactionsError, Stray::UnknownType, Stray::OneByte}, 1,
             fakestun::classic({kNat, silent, kNat, port(kNat, 3000)}, kLayout)),
         {"Restric NAT", "198.51.100.7", 3000},
         "S0 S0/6x4 S3 S3/2"},
        {"a spray of other transactions' responses and no answer",
         with_strays({Stray::OtherTransaction}, 200,
                     [](const Request&) { return std::vector<fakestun::Reply>{}; }),
         {"Blocked", {}, {}},
         "S0x4"},
        {"a spray of other transactions' responses before each answer",
         with_strays({Stray::OtherTransaction}, 200, fakestun::classic({kNat, port(kNat, 2000)}, kLayout)),
         {"Full Cone", "198.51.100.7", 2000},
         "S0 S0/6"},
        {"answers from an address nobody asked",
         from_wrong_socket(fakestun::classic({kNat, port(kNat, 2000)}, kLayout)),
         {"Blocked", {}, {}},
         "S0x4"},
        {"odd-length attributes before the addresses",
         fakestun::classic(
             {.test1 = kNat, .test1_changed = port(kNat, 1001), .leading_attributes = kOddSoftware}, kLayout),
         {"Symmetric NAT", "198.51.100.7", 1001},
         "S0 S0/6x4 S3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer server(c.script, kLayout);
        const stun::IpInfo info = probe(kLayout.first_ip);
        expect_info(info, c.expected);
        const auto requests = server.requests();
        EXPECT_EQ(trail(requests), c.trail);
        EXPECT_EQ(info.requests_sent, static_cast<int>(requests.size()));
    }
}

// A server that answers each transaction only at its last send stretches every test to its limit;
// the probe still ends within its own time and says it ran out of it rather than guess.
TEST(StunProbe, TheWholeProbeEndsWithinItsTime) {
    auto sends = std::make_shared<std::map<fakestun::TransactionId, int>>();
    const fakestun::Script classic = fakestun::classic({kNat, std::nullopt, kNat, std::nullopt}, kLayout);
    FakeStunServer server(
        [=](const Request& request) {
            return ++(*sends)[request.transaction_id()] == stun::SendsPerTransaction
                       ? classic(request)
                       : std::vector<fakestun::Reply>{};
        },
        kLayout);
    const stun::ProbeOptions options = fast_options();
    const auto start = Clock::now();
    EXPECT_THROW(probe(kLayout.first_ip, options), stun::TimeoutError);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LE(elapsed, (stun::ProbeTimeouts + 1) * options.timeout_seconds);
    const auto requests = server.requests();
    EXPECT_EQ(trail(requests).rfind("S0x4 S0/6x4 S", 0), 0u) << trail(requests);
    EXPECT_LE(requests.size(), std::size_t{4 * stun::SendsPerTransaction});
}

TEST(StunProbe, TheFallbackListStopsAtThirtyDatagrams) {
    FakeStunServer server(
        fakestun::classic({.test1 = kNat, .test2 = kNat, .change = Change::Refused}, kLayout), kLayout);
    const stun::IpInfo info = probe("", fast_options(std::vector<std::string>(40, kLayout.first_ip)));
    expect_info(info, {"服务器不支持NAT类型检测", "198.51.100.7", 1000});
    EXPECT_EQ(server.requests().size(), std::size_t{stun::MaxDatagramsPerProbe});
    EXPECT_EQ(info.requests_sent, stun::MaxDatagramsPerProbe);
}

TEST(StunProbe, AStopFlagEndsTheProbeBeforeItsNextSend) {
    FakeStunServer server([](const Request&) { return std::vector<fakestun::Reply>{}; }, kLayout);
    std::atomic<bool> stop{false};
    stun::ProbeOptions options = fast_options();
    options.timeout_seconds = 2.0;
    auto running = std::async(std::launch::async, [&] {
        return stun::get_ip_info(kLayout.first_ip, kLayout.first_port, stop, options);
    });
    ASSERT_TRUE(server.wait_for_requests(1, 5.0));
    stop = true;
    ASSERT_EQ(running.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the probe must stop";
    running.get();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(StunProbe, AStopFlagSetBeforehandSendsNothing) {
    FakeStunServer server(fakestun::classic({kNat, port(kNat, 2000)}, kLayout), kLayout);
    std::atomic<bool> stop{true};
    EXPECT_EQ(stun::get_ip_info(kLayout.first_ip, kLayout.first_port, stop, fast_options()).nat_type,
              "Blocked");
    EXPECT_TRUE(server.requests().empty());
}

TEST(StunProbe, AMalformedAnswerEndsTheProbeWithAnError) {
    FakeStunServer server(
        [](const Request& r) {
            auto cut = fakestun::message(fakestun::kBindingResponse, r.transaction_id(),
                                         fakestun::address_attribute(fakestun::kMappedAddress, kNat));
            cut.resize(cut.size() - 3);
            return std::vector<fakestun::Reply>{{r.socket, cut}};
        },
        kLayout);
    EXPECT_THROW(probe(kLayout.first_ip), stun::ProbeError);
}

TEST(StunProbe, ABindFailureIsNotATimeOut) {
    stun::ProbeOptions options = fast_options();
    options.local_address = "203.0.113.5";
    try {
        probe(kLayout.first_ip, options);
        FAIL() << "binding to an address of another machine must fail";
    } catch (const stun::TimeoutError&) {
        FAIL() << "reported as a time-out";
    } catch (const std::exception&) {
    }
}

// Two probes at once would share the fixed local port, and one would take the other's replies.
TEST(StunProbe, ProbesStartedTogetherTakeTheLocalPortInTurn) {
    const Endpoint own{"127.0.0.1", stun::ProbeOptions().local_port};
    fakestun::FakeStunServer server(fakestun::classic({own, own}, kLayout), kLayout);
    auto first = std::async(std::launch::async, [] { return probe(kLayout.first_ip); });
    auto second = std::async(std::launch::async, [] { return probe(kLayout.first_ip); });
    for (auto* result : {&first, &second})
        expect_info(result->get(), {"Open Internet", own.address, own.port});
}

class TraceCapture {
public:
    TraceCapture() {
        stun::set_trace_sink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~TraceCapture() { stun::set_trace_sink({}); }
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& line : lines_)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(StunProbe, WithoutAHostTheFallbackServersAreTriedInOrder) {
    using Hosts = std::vector<std::string>;
    // Nothing listens on 127.0.0.3 or 127.0.0.4.
    const struct {
        const char* name;
        Hosts fallback;
        Expected expected;
        Hosts tried;
        const char* trail;
    } cases[] = {
        {"the second answers",
         {"127.0.0.3", "127.0.0.1", "127.0.0.2"},
         {"Full Cone", "198.51.100.7", 2000},
         {"127.0.0.3", "127.0.0.1"},
         "S0 S0/6"},
        {"none answers", {"127.0.0.3", "127.0.0.4"}, {"Blocked", {}, {}}, {"127.0.0.3", "127.0.0.4"}, ""},
        {"an empty list", {}, {"Blocked", {}, {}}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer server(fakestun::classic({kNat, port(kNat, 2000)}, kLayout), kLayout);
        TraceCapture trace;
        expect_info(probe("", fast_options(c.fallback)), c.expected);
        EXPECT_EQ(trace.starting_with("Trying STUN host: "), c.tried);
        EXPECT_EQ(trail(server.requests()), c.trail);
    }
}

TEST(StunProbe, OnTheFallbackListAServerThatCannotTestGivesWayToTheNext) {
    const fakestun::Layout next_layout{"127.0.0.3", "127.0.0.4", 34780, 34781};
    const struct {
        const char* name;
        ClassicBehaviour next;
        Expected expected;
    } cases[] = {
        {"the next one can test", {port(kNat, 1500), port(kNat, 2000)}, {"Full Cone", "198.51.100.7", 2000}},
        // The first server's Test 1 is what is reported.
        {"neither can test",
         {.test1 = port(kNat, 1500), .test2 = kNat, .change = Change::Refused},
         {"服务器不支持NAT类型检测", "198.51.100.7", 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer first(
            fakestun::classic({.test1 = kNat, .test2 = kNat, .change = Change::Refused}, kLayout), kLayout);
        FakeStunServer next(fakestun::classic(c.next, next_layout), next_layout);
        expect_info(probe("", fast_options({kLayout.first_ip, next_layout.first_ip})), c.expected);
        EXPECT_EQ(trail(first.requests()), "S0 S0/6");
        EXPECT_EQ(trail(next.requests()), "S0 S0/6");
    }
}

// A name that does not resolve says nothing about the user's NAT: the next server is tried at once,
// and with none left the probe fails about the server instead of naming a NAT type.
TEST(StunProbe, UnresolvableNamesAreSkippedAndNeverAVerdict) {
    const netns::Outcome outcome = netns::run_isolated({}, [] {
        // The namespace has no resolver, so any name fails to resolve straight away.
        FakeStunServer server(fakestun::classic({kNat, port(kNat, 2000)}, kLayout), kLayout);
        std::string out;
        const auto run = [&](const std::string& name, const std::string& host,
                             std::vector<std::string> fallback) {
            const auto start = Clock::now();
            std::string result;
            try {
                result = probe(host, fast_options(std::move(fallback))).nat_type;
            } catch (const stun::UnresolvedServer&) {
                result = "unresolved";
            }
            const bool quick = Clock::now() - start < std::chrono::milliseconds(150);
            out += name + "=" + result + (quick ? " quick" : " slow") + "\n";
        };
        run("host", "no-such-host.invalid", {});
        run("fallback", "", {"no-such-host.invalid", "127.0.0.1"});
        run("no fallback resolves", "", {"no-such-host.invalid", "other.invalid"});
        return out + "requests=" + trail(server.requests()) + "\n";
    });
    if (outcome.status == netns::Outcome::Status::Unavailable)
        GTEST_SKIP() << "network namespaces are not available here";
    ASSERT_EQ(outcome.status, netns::Outcome::Status::Ran) << outcome.output;
    EXPECT_EQ(outcome.output, "host=unresolved quick\nfallback=Full Cone quick\n"
                              "no fallback resolves=unresolved quick\nrequests=S0 S0/6\n");
}

} // namespace
