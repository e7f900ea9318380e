// A process that runs the wanted program only some time after it started (POSIX only).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A child that was forked and waits, under this program's name or one of its own, until it is told
// to run the program: a process looked at before it ran the wanted program.
class LateExec {
public:
    LateExec(const char* waiting_name, const std::string& program, const std::string& conf)
        : waiting_name_(waiting_name ? waiting_name : "") {
        if (pipe(go_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            if (waiting_name)
                prctl(PR_SET_NAME, waiting_name);
            char byte;
            if (read(go_[0], &byte, 1) == 1)
                execl(program.c_str(), program.c_str(), conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(go_[0]);
    }
    ~LateExec() {
        close(go_[1]);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    LateExec(const LateExec&) = delete;
    LateExec& operator=(const LateExec&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the child has taken its waiting name yet.
    bool renamed() const {
        std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        return std::getline(comm, name) && name == waiting_name_;
    }
    void run() { [[maybe_unused]] const ssize_t written = write(go_[1], "x", 1); }

private:
    std::string waiting_name_;
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
};
