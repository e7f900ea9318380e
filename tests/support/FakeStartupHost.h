// A start-up host for tests that build the main window or run the start-up checks: it answers
// as the test sets it and records every call in order. Its default answers are quiet (running
// with administrator rights, adapter present, no update, no announcement), so a window built
// in a test opens no prompt of its own. Header-only; link lanvoy_gui.
#pragma once

#include "app/StartupHost.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class FakeStartupHost {
public:
    bool admin = true;
    bool tap = true;
    std::optional<ServiceRecord> update;
    std::optional<ServiceRecord> notice;
    // What every run_command gives.
    std::optional<std::string> command_output;
    // Windows-shaped unless set: the right comes with the user, and a missing adapter is installed
    // from the driver kit. rights are answered in turn, the last one repeated; none gives
    // {sufficient = admin}. Neither query is logged.
    std::vector<host::EdgeRights> rights;
    host::AdapterSetup adapter = host::AdapterSetup::DriverKit;
    // Why no edge could be used; not logged.
    std::optional<std::string> edge_missing;
    // The named operation ("check_tap_interface", "run_command", ...) throws "<operation> 失败".
    std::string failing_call;

    // The operations, answering from a snapshot of the fields above and logging into this object.
    StartupHost ops() {
        // The copy shares this object's log.
        auto state = std::make_shared<FakeStartupHost>(*this);
        auto step = [state](const std::string& call) {
            state->log_->add(call);
            const std::string operation = call.substr(0, call.find(' '));
            if (state->failing_call == operation)
                throw std::runtime_error(operation + " 失败");
        };
        return {
            .is_admin =
                [state, step] {
                    step("is_admin");
                    return state->admin;
                },
            .check_tap_interface =
                [state, step] {
                    step("check_tap_interface");
                    return state->tap;
                },
            .edge_rights =
                [state] {
                    std::lock_guard lock(*state->rights_mutex_);
                    if (state->rights.empty())
                        return host::EdgeRights{.sufficient = state->admin};
                    const host::EdgeRights answer = state->rights.front();
                    if (state->rights.size() > 1)
                        state->rights.erase(state->rights.begin());
                    return answer;
                },
            .edge_missing = [state] { return state->edge_missing; },
            .adapter_setup = [state] { return state->adapter; },
            .check_update =
                [state, step] {
                    step("check_update");
                    return state->update;
                },
            .run_winipbroadcast = [step](const std::string& path) { step("run_winipbroadcast " + path); },
            .check_notice =
                [state, step] {
                    step("check_notice");
                    return state->notice;
                },
            .run_command =
                [state, step](const std::vector<std::string>& args) {
                    std::string call = "run_command";
                    for (const std::string& arg : args)
                        call += " " + arg;
                    step(call);
                    return state->command_output;
                },
            .get_arch =
                [step] {
                    step("get_arch");
                    return std::string("x64");
                },
            .open_with_desktop =
                [step](const std::string& path) {
                    step("open_with_desktop " + path);
                    return true;
                },
        };
    }

    // Installs ops() for the start-up checks and the adapter installation.
    void install() { set_startup_host(ops()); }

    std::vector<std::string> calls() const { return log_->snapshot(); }
    // Adds an entry of the test's own (a signal it saw), so that calls and findings share one order.
    void note(const std::string& entry) { log_->add(entry); }

private:
    std::shared_ptr<std::mutex> rights_mutex_ = std::make_shared<std::mutex>();
    struct Log {
        std::mutex mutex;
        std::vector<std::string> entries;
        void add(const std::string& entry) {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        }
        std::vector<std::string> snapshot() {
            std::lock_guard lock(mutex);
            return entries;
        }
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};
