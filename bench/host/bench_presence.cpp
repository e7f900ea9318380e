// The once-a-second check whether edge runs, on a machine with about 500 processes (sleepers are
// started to make up the number): the check as the clock makes it, without and with a process
// started since the last one, the full process list it used to walk, and `pgrep -x` for scale. No
// edge runs, so every process is looked at.
#include "host/host.h"

#include "edge/EdgeRunner.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int wanted_processes = 500;

int count_processes() {
    int count = 0;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc))
            count += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
        closedir(proc);
    }
    return count;
}

pid_t spawn(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return -1;
    return pid;
}

// Sleepers that make the machine hold about wanted_processes processes while the object lives.
class Sleepers {
public:
    Sleepers() {
        for (int missing = wanted_processes - count_processes(); missing > 0; --missing) {
            const pid_t pid = spawn({"sleep", "600"});
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Sleepers() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
};

void label(benchmark::State& state) {
    state.SetLabel(std::to_string(count_processes()) + " processes");
}

void BM_CheckEdgeRunning(benchmark::State& state) {
    const Sleepers sleepers;
    for (auto _ : state)
        benchmark::DoNotOptimize(check_edge_running());
    label(state);
}

// The same check when a process has started since the last one, as on a busy machine: /proc is
// listed again. A thread takes its id from the same counter as a process, so starting one is enough
// to make the check list again; spawning a program here would charge this process for the address
// space work of the spawn, which the application does not pay for other programs' starts.
void BM_CheckEdgeRunningAfterAStart(benchmark::State& state) {
    const Sleepers sleepers;
    for (auto _ : state) {
        state.PauseTiming();
        std::thread([] {}).join();
        state.ResumeTiming();
        benchmark::DoNotOptimize(check_edge_running());
    }
    label(state);
}

void BM_FullProcessList(benchmark::State& state) {
    const Sleepers sleepers;
    const std::string name = edge_image_name();
    for (auto _ : state) {
        bool found = false;
        for (const host::ProcessInfo& process : host::list_processes())
            found = found || process.image_name == name;
        benchmark::DoNotOptimize(found);
    }
    label(state);
}

void BM_PgrepExact(benchmark::State& state) {
    const Sleepers sleepers;
    const std::string name = edge_image_name();
    for (auto _ : state) {
        const pid_t pid = spawn({"pgrep", "-x", name.c_str()});
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    label(state);
}

// CPU time is what the idle application pays; the pgrep figure includes the program's start.
BENCHMARK(BM_CheckEdgeRunning)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CheckEdgeRunningAfterAStart)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullProcessList)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PgrepExact)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
