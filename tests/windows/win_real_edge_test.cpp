// The adapter probe against the real Windows edge (n2n 3.1.1) of the toolkit folder named by
// LANVOY_WINDOWS_TOOLKIT, in a prefix without network adapters as a fresh wine prefix has it and
// with the adapter class present but empty, as on a Windows machine without TAP. The test changes
// the registry's network adapter class, so it runs only under wine.
#include "host/host.h"

#include "edge/EdgeRunner.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Help {
    std::string text;
    int status = -1;
};

Help help_of(const std::string& edge) {
    Help help;
    auto child = host::spawn_merged(edge, {"--help"});
    char buffer[4096];
    for (long count; (count = child->read(buffer, sizeof(buffer))) > 0;)
        help.text.append(buffer, static_cast<std::size_t>(count));
    help.status = child->wait();
    return help;
}

TEST(RealEdge, HelpWithoutAdaptersShowsNone) {
    const std::string toolkit_edge = wintest::toolkit_program("edge_v3_orvane.exe");
    if (toolkit_edge.empty())
        GTEST_SKIP() << "no Windows toolkit folder (LANVOY_WINDOWS_TOOLKIT)";
    if (!wintest::under_wine())
        GTEST_SKIP() << "changes the registry's network adapter class; runs under wine only";
    wintest::RealEdgeRuntime runtime(toolkit_edge);

    const Help fresh = help_of(runtime.edge());
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.text.find("Unable to read registry"), std::string::npos) << fresh.text;
    // The system's adapter list has no TAP either: the start asks for one to be installed.
    EXPECT_EQ(check_available_tap(), AdapterProbe::NotInstalled);

    runtime.add_network_class();
    const Help empty = help_of(runtime.edge());
    EXPECT_EQ(empty.status, 0);
    const std::size_t section = empty.text.find("AVAILABLE TAP ADAPTERS");
    ASSERT_NE(section, std::string::npos) << empty.text;
    // The quick reference's closing lines follow the section.
    const std::size_t listing = empty.text.find('\n', empty.text.find("---", section));
    const std::string listed = empty.text.substr(listing, empty.text.find("-h", listing) - listing);
    EXPECT_EQ(listed.find_first_not_of(" \r\n"), std::string::npos) << empty.text.substr(section);
    EXPECT_EQ(check_available_tap(), AdapterProbe::NotInstalled);
}

} // namespace
