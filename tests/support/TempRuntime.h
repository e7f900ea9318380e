#pragma once

#include <QTemporaryDir>

#include <string>

// A fresh application base directory holding an empty "toolkit" folder, in force while the object
// lives (the previous one comes back after), so that settings go to a file of the test's own.
class TempRuntime {
public:
    TempRuntime();
    ~TempRuntime();
    TempRuntime(const TempRuntime&) = delete;
    TempRuntime& operator=(const TempRuntime&) = delete;
    std::string path() const;
    // Absolute path of a file below the base directory.
    std::string file(const std::string& relative) const;

private:
    QTemporaryDir dir_;
    std::string previous_base_;
};
