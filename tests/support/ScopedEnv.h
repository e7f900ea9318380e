// Sets (or unsets) an environment variable for the life of the object and puts the old value back after.
// Other threads may read the variable while the object lives, but none may run while it is set
// or put back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

// The system's own calls (EnvironmentVariable_<system>.cpp).
void set_environment_variable(const std::string& name, const std::string& value);
void unset_environment_variable(const std::string& name);

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        set_environment_variable(name_, value);
    }
    // Leaves the variable unset for the life of the object.
    struct Unset {};
    ScopedEnv(std::string name, Unset) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        unset_environment_variable(name_);
    }
    ~ScopedEnv() {
        if (old_)
            set_environment_variable(name_, *old_);
        else
            unset_environment_variable(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
