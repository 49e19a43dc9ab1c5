#pragma once

// Reads a ticket's ESC/POS stream back as the receipt printer reads it, for the harnesses that print: every ESC
// or GS starts one of the commands the ticket writes, with its parameters (a GS ( k function carries its own
// length in two bytes), and every other byte is printed, so it must be printable in code page 850 or a line feed.
// A link stored for a QR symbol is taken out whole, as the printer stores it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

// The most data one QR symbol holds (version 40, bytes, error correction L): a longer store is no code the
// printer can draw, whatever it does with the bytes.
inline constexpr std::size_t QR_SYMBOL_MAX_BYTES = 2953;

struct PrinterReading {
    // Empty when the whole stream reads as the ticket's commands and printable text; else what broke first.
    std::string fault;
    // The data of each QR store command, in order.
    std::vector<std::string> qr_data;
    // The printed bytes (code page 850), line feeds included, commands left out.
    std::string printed;
};

inline PrinterReading read_as_printer(std::string_view stream)
{
    PrinterReading reading;
    const auto fail = [&reading](std::string what) {
        reading.fault = std::move(what);
        return reading;
    };
    std::size_t at = 0;
    const auto byte_at = [&stream](std::size_t i) { return static_cast<std::uint8_t>(stream[i]); };
    while (at < stream.size()) {
        const std::uint8_t c = byte_at(at);
        if (c == 0x1B || c == 0x1D) {
            if (at + 1 >= stream.size()) {
                return fail("the stream ends inside a command");
            }
            const std::uint8_t command = byte_at(at + 1);
            if (c == 0x1B && command == '@') {
                at += 2;
                continue;
            }
            const bool one_parameter
                = (c == 0x1B && (command == 't' || command == 'a' || command == 'E' || command == 'd'))
                || (c == 0x1D && (command == '!' || command == 'V'));
            if (one_parameter) {
                if (at + 2 >= stream.size()) {
                    return fail("the stream ends inside a command");
                }
                at += 3;
                continue;
            }
            if (c == 0x1D && command == '(' && at + 2 < stream.size() && byte_at(at + 2) == 'k') {
                if (at + 4 >= stream.size()) {
                    return fail("the stream ends inside a QR command");
                }
                const std::size_t length = byte_at(at + 3) + 256U * byte_at(at + 4);
                const std::size_t body = at + 5;
                if (length < 2 || body + length > stream.size()) {
                    return fail("a QR command's length runs past the stream");
                }
                if (byte_at(body) != 0x31) {
                    return fail("a QR command of another symbol kind");
                }
                if (byte_at(body + 1) == 0x50) {
                    if (length < 3) {
                        return fail("a QR store command without its data");
                    }
                    reading.qr_data.emplace_back(stream.substr(body + 3, length - 3));
                }
                at = body + length;
                continue;
            }
            return fail("a command the ticket never writes");
        }
        if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
            reading.printed += static_cast<char>(c);
            ++at;
            continue;
        }
        return fail("a byte outside a command is neither printable nor a line feed");
    }
    return reading;
}

} // namespace velmora::fuzz
