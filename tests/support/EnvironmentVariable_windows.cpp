#include "support/ScopedEnv.h"

// The C runtime's copy, which getenv reads; an empty value removes the variable.
void set_environment_variable(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void unset_environment_variable(const std::string& name) {
    _putenv_s(name.c_str(), "");
}
