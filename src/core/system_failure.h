#pragma once

// A step the system refused, said for a person or a log line: the one way the program throws a system's error
// (std::system_error, std::filesystem::filesystem_error). Its what() is the program's own French words for the
// step, with the path it concerned, and the cause through error_text (core/error_text.h):
// "impossible d'ouvrir C:\ProgramData\Velmora\logs\velmora.log : Accès refusé". A std::system_error's own what()
// appends the C runtime's words instead: English on this machine, the ANSI code page on Windows (escaped bytes
// once the log record is shaped). It is a filesystem_error, so that a catch of either kind takes it, and its code()
// is the error's own.
//
// `layering.error_texts` (scripts/check_error_texts.py) refuses any other std::system_error or filesystem_error
// made in src/ and app/, and the what() of one caught as such: system_error_text says it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::core {

class SystemFailure : public std::filesystem::filesystem_error {
public:
    // `step` says what was refused, its path included ("impossible d'ouvrir <path>"); what() is
    // "<step> : <error_text(code)>".
    SystemFailure(std::error_code code, std::string_view step);
    const char* what() const noexcept override;

private:
    // Shared: a copy of an exception never throws.
    std::shared_ptr<const std::string> text_;
};

// "<step> <path> : <cause>": `step` in the program's French ("impossible d'ouvrir"), the path as UTF-8.
SystemFailure system_failure(std::error_code code, std::string_view step, const std::filesystem::path& path);

// The same for a C runtime's error number (errno).
SystemFailure errno_failure(int code, std::string_view step, const std::filesystem::path& path);

// A caught system error for a person or a log line: a SystemFailure's own what(); any other (the standard
// library's own, whose what() is the C runtime's words) its code through error_text, after a filesystem_error's
// paths.
std::string system_error_text(const std::system_error& error);

} // namespace velmora::core
