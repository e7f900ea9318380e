// Linux, root only: a piece of a test run as another user, in a forked child that has taken that
// user's ids (and no supplementary groups), as another person on the same machine would run it.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Runs what in the child and gives back the text it returned, or "child failed" when the child
// could not become the user. The child makes only system calls and plain allocations: it is forked
// from a process whose other threads do not follow it.
inline std::string as_user(uid_t uid, const std::function<std::string()>& what) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string text = "child failed";
        if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0) {
            try {
                text = what();
            } catch (const std::exception& e) {
                text = std::string("error: ") + e.what();
            }
        }
        const ssize_t written = write(pipe_ends[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = read(pipe_ends[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}
