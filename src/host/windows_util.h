// Helpers shared by the Windows host files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace host::win {

// The application speaks UTF-8; the system's wide entry points speak UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's own text for an error code, without the trailing line break.
std::string system_message(DWORD code);

// An adapter name the TAP-Windows driver gives; the second and later adapters add " #2" and so on.
bool is_tap_adapter_name(std::wstring_view name);

// The TOKEN_USER record of a process's token (its user's SID), or nothing when the process or its
// token may not be looked at.
std::vector<unsigned char> token_user(HANDLE process);

// Owns one kernel handle; both null and INVALID_HANDLE_VALUE mean "none".
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid())
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

} // namespace host::win
