// The host and service operations the start-up checks and the adapter installation call, as one
// replaceable set.
#pragma once

#include "host/host.h"

#include "service/UpdateClient.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The host and service operations of the start-up checks and of the adapter installation.
// real_startup_host() gives the real ones; tests install fakes with set_startup_host before the
// main window is built, and each task copies the set it was started with.
struct StartupHost {
    // Whether edge can configure its network device (host::edge_rights of the edge in use).
    std::function<bool()> is_admin;
    std::function<bool()> check_tap_interface;
    // The details behind is_admin, for the warning's text and the offer to grant the right.
    std::function<host::EdgeRights()> edge_rights;
    // Why no edge could be used (edge_missing_message), nothing when one was found.
    std::function<std::optional<std::string>()> edge_missing;
    std::function<host::AdapterSetup()> adapter_setup;
    std::function<std::optional<ServiceRecord>()> check_update;
    std::function<void(const std::string& exe_path)> run_winipbroadcast;
    std::function<std::optional<ServiceRecord>()> check_notice;
    std::function<std::optional<std::string>(const std::vector<std::string>& args)> run_command;
    std::function<std::string()> get_arch;
    std::function<bool(const std::string& path)> open_with_desktop;
};

StartupHost real_startup_host();
void set_startup_host(StartupHost host);
StartupHost startup_host();
