#pragma once

// Reading a Windows Installer verbose log (UTF-16 with its mark, or the ANSI code page Windows-1252) and picking
// the lines that explain a failed installation, for updater.log.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::updater {

inline constexpr std::string_view FAILING_ACTION_MARKER = "Return value 3";
inline constexpr std::string_view ERROR_MARKERS[] = {"Error ",     "Erreur ",   "error code",
                                                     "Installation failed", "a échoué", "returned actual error"};
inline constexpr std::size_t EXCERPT_BEFORE = 20;
inline constexpr std::size_t EXCERPT_MAX_ERRORS = 15;
inline constexpr std::size_t EXCERPT_LINE_CHARACTERS = 400;
// The largest log read (32 MiB): a verbose log of the program's own package stays well under it.
inline constexpr std::size_t MSIEXEC_LOG_MAX_BYTES = std::size_t {32} << 20U;

// The lines of the log as UTF-8, without their line ends. Throws std::runtime_error when the file cannot be
// read or is larger than MSIEXEC_LOG_MAX_BYTES.
std::vector<std::string> read_msiexec_log(const std::filesystem::path& path);

// The lines of an already decoded log text (line ends: CR LF, LF, CR, VT, FF, 1C-1E, NEL, U+2028, U+2029).
std::vector<std::string> split_log_lines(std::u32string_view text);

// Up to `before` non-blank lines before the first failing action and that line, then the first `max_errors`
// lines holding an error marker that are not already taken; each trimmed and cut to 400 characters. Empty
// when the log cannot be read or is over its cap.
std::vector<std::string> msiexec_failure_excerpt(const std::filesystem::path& path,
                                                 std::size_t before = EXCERPT_BEFORE,
                                                 std::size_t max_errors = EXCERPT_MAX_ERRORS);

} // namespace velmora::updater
