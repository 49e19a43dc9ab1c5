#pragma once

// A failing Windows call, carrying its Win32 error code, as the platform layer reports it.

#include <stdexcept>
#include <string>

namespace velmora::platform {

class WinError : public std::runtime_error {
public:
    WinError(int code, const std::string& message)
        : std::runtime_error("(" + std::to_string(code) + ", " + message + ")")
        , code_(code)
    {
    }

    int code() const noexcept { return code_; }

private:
    int code_;
};

// Win32 error codes the printing code tells apart. Our constants that mirror a Windows value are named WIN_ and
// the Windows name: windows.h defines the name itself as a macro, and no macro of its begins with WIN_.
inline constexpr int WIN_ERROR_FILE_NOT_FOUND = 2;
inline constexpr int WIN_ERROR_ACCESS_DENIED = 5;
inline constexpr int WIN_ERROR_INVALID_HANDLE = 6;
inline constexpr int WIN_ERROR_BAD_NETPATH = 53;
inline constexpr int WIN_ERROR_BAD_DEV_TYPE = 66;
inline constexpr int WIN_ERROR_INVALID_PARAMETER = 87;
inline constexpr int WIN_RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr int WIN_RPC_S_SERVER_TOO_BUSY = 1723;
inline constexpr int WIN_ERROR_INVALID_PRINTER_NAME = 1801;

} // namespace velmora::platform
