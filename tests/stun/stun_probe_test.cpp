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

// Answers a transaction's first sends with the given decoys, then as a classic server would.
enum class Decoy { Silence, ErrorResponse, OtherTransaction };

fakestun::Script after_decoys(std::vector<Decoy> decoys, fakestun::Script answer) {
    auto sends = std::make_shared<std::map<fakestun::TransactionId, std::size_t>>();
    return [=](const Request& request) -> std::vector<fakestun::Reply> {
        const std::size_t sent = ++(*sends)[request.transaction_id()];
        if (sent > decoys.size())
            return answer(request);
        fakestun::TransactionId id = request.transaction_id();
        switch (decoys[sent - 1]) {
        case Decoy::Silence:
            return {};
        case Decoy::ErrorResponse:
            return {{request.socket, fakestun::message(fakestun::kBindingErrorResponse, id)}};
        case Decoy::OtherTransaction:
            id[0] ^= 0xFF;
            return {{request.socket,
                     fakestun::message(fakestun::kBindingResponse, id,
                                       fakestun::address_attribute(fakestun::kMappedAddress, kNat))}};
        }
        return {};
    };
}

TEST(StunProbe, UnacceptedDatagramsBringTheSameRequestAgainWithAFreshAllowance) {
    using D = Decoy;
    const struct {
        const char* name;
        std::vector<Decoy> decoys;
        const char* trail;
    } cases[] = {
        {"another transaction's response, then an error response",
         {D::OtherTransaction, D::ErrorResponse},
         "S0x3 S0/6x3"},
        // Seven sends before the answer: more than one cycle allows, so the error response in the
        // middle must have started a new cycle.
        {"three silences, an error response, three silences",
         {D::Silence, D::Silence, D::Silence, D::ErrorResponse, D::Silence, D::Silence, D::Silence},
         "S0x8 S0/6x8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer server(after_decoys(c.decoys, fakestun::classic({kNat, port(kNat, 2000)}, kLayout)),
                              kLayout);
        expect_info(probe(kLayout.first_ip), {"Full Cone", "198.51.100.7", 2000});
        EXPECT_EQ(trail(server.requests()), c.trail);
    }
}

TEST(StunProbe, ErrorResponsesKeepItAskingUntilTheStopFlag) {
    FakeStunServer server(after_decoys(std::vector<Decoy>(100000, Decoy::ErrorResponse), {}), kLayout);
    std::atomic<bool> stop{false};
    auto running = std::async(std::launch::async, [&] {
        return stun::get_ip_info(kLayout.first_ip, kLayout.first_port, stop, fast_options());
    });
    ASSERT_TRUE(server.wait_for_requests(30, 5.0));
    stop = true;
    ASSERT_EQ(running.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the probe must stop";
    running.get();
    const auto requests = server.requests();
    EXPECT_EQ(trail(requests), "S0x" + std::to_string(requests.size()));
}

TEST(StunProbe, AStopFlagSetBeforehandSendsNothing) {
    FakeStunServer server(fakestun::classic({kNat, port(kNat, 2000)}, kLayout), kLayout);
    std::atomic<bool> stop{true};
    EXPECT_EQ(stun::get_ip_info(kLayout.first_ip, kLayout.first_port, stop, fast_options()).nat_type,
              "Blocked");
    EXPECT_TRUE(server.requests().empty());
}

TEST(StunProbe, FaultyServersEndTheProbeWithAnError) {
    const auto always = [](std::vector<std::uint8_t> (*reply)(const Request&)) {
        return [reply](const Request& request) {
            return std::vector<fakestun::Reply>{{request.socket, reply(request)}};
        };
    };
    const struct {
        const char* name;
        fakestun::Script script;
    } cases[] = {
        {"message type 0x0200",
         always([](const Request& r) { return fakestun::message(0x0200, r.transaction_id()); })},
        {"MAPPED-ADDRESS cut short by the end of the datagram", always([](const Request& r) {
             auto cut = fakestun::message(fakestun::kBindingResponse, r.transaction_id(),
                                          fakestun::address_attribute(fakestun::kMappedAddress, kNat));
             cut.resize(cut.size() - 3);
             return cut;
         })},
        {"no CHANGED-ADDRESS when the second Test 1 needs it",
         fakestun::classic({.test1 = kNat, .sends_changed_address = false}, kLayout)},
        {"an empty response, then silence",
         [](const Request& r) {
             return r.change_flags()
                        ? std::vector<fakestun::Reply>{}
                        : std::vector<fakestun::Reply>{
                              {r.socket, fakestun::message(fakestun::kBindingResponse, r.transaction_id())}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStunServer server(c.script, kLayout);
        EXPECT_THROW(probe(kLayout.first_ip), stun::ProbeError);
    }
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

TEST(StunProbe, UnresolvableNamesCountAsSilentAtOnce) {
    const netns::Outcome outcome = netns::run_isolated({}, [] {
        // The namespace has no resolver, so any name fails to resolve straight away.
        FakeStunServer server(fakestun::classic({kNat, port(kNat, 2000)}, kLayout), kLayout);
        std::string out;
        const auto run = [&](const std::string& name, const std::string& host,
                             std::vector<std::string> fallback) {
            const auto start = Clock::now();
            const stun::IpInfo info = probe(host, fast_options(std::move(fallback)));
            const bool quick = Clock::now() - start < std::chrono::milliseconds(150);
            out += name + "=" + info.nat_type + (quick ? " quick" : " slow") + "\n";
        };
        run("host", "no-such-host.invalid", {});
        run("fallback", "", {"no-such-host.invalid", "127.0.0.1"});
        return out + "requests=" + trail(server.requests()) + "\n";
    });
    if (outcome.status == netns::Outcome::Status::Unavailable)
        GTEST_SKIP() << "network namespaces are not available here";
    ASSERT_EQ(outcome.status, netns::Outcome::Status::Ran) << outcome.output;
    EXPECT_EQ(outcome.output, "host=Blocked quick\nfallback=Full Cone quick\nrequests=S0 S0/6\n");
}

} // namespace
