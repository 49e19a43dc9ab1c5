// The strings and streams of a PDF as qpdf reads them (sim/text_readings.h). qpdf's headers are kept to this file,
// which stays C++17 clean: the fuzzing build compiles it so (their C++20 form does not compile with clang there).
#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "sim/text_readings.h"

namespace velmora::sim {

namespace {

// How deep the strings of a PDF object are looked for.
constexpr int PDF_OBJECT_DEPTH = 32;

void collect_pdf_strings(QPDFObjectHandle object, int depth, std::string& strings, std::size_t max)
{
    if (depth > PDF_OBJECT_DEPTH || strings.size() >= max) {
        return;
    }
    if (object.isString()) {
        strings += object.getUTF8Value();
        strings += '\n';
    } else if (object.isArray()) {
        for (auto item : object.aitems()) {
            if (!item.isIndirect()) {
                collect_pdf_strings(item, depth + 1, strings, max);
            }
        }
    } else if (object.isDictionary() || object.isStream()) {
        QPDFObjectHandle dictionary = object.isStream() ? object.getDict() : object;
        for (auto item : dictionary.ditems()) {
            if (!item.second.isIndirect()) {
                collect_pdf_strings(item.second, depth + 1, strings, max);
            }
        }
    }
}

} // namespace

std::vector<std::string> pdf_texts(std::string_view bytes, std::size_t max)
{
    std::vector<std::string> texts;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("looked into", bytes.data(), bytes.size());
        std::string strings;
        std::size_t used = 0;
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            collect_pdf_strings(object, 0, strings, max);
            if (!object.isStream() || used >= max) {
                continue;
            }
            try {
                const std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_all);
                const std::size_t size = std::min(data->getSize(), max - used);
                texts.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), size);
                used += size;
            } catch (const std::exception&) {
                // A stream qpdf cannot decode: its bytes are read as they are, and inflated where they are zlib's.
            }
        }
        texts.push_back(std::move(strings));
    } catch (const std::exception&) {
        // No PDF qpdf can read (cut short, or only named so): its bytes are read as they are.
    }
    return texts;
}

} // namespace velmora::sim
