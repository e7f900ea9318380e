#include "support/TempRuntime.h"

#include "config/paths.h"

#include <QDir>

#include <stdexcept>

TempRuntime::TempRuntime() : previous_base_(app_base_dir()) {
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath("toolkit"))
        throw std::runtime_error("cannot create a temporary runtime folder");
    set_app_base_dir(path());
}

TempRuntime::~TempRuntime() {
    set_app_base_dir(previous_base_);
}

std::string TempRuntime::path() const {
    return dir_.path().toStdString();
}

std::string TempRuntime::file(const std::string& relative) const {
    return path() + "/" + relative;
}
