// The strings and streams of a PDF as qpdf reads them (sim/text_readings.h). qpdf's headers are kept to this file,
// which stays C++17 clean: the fuzzing build compiles it so (their C++20 form does not compile with clang there).
//
// A stream's filters are undone one at a time, each into a sink that holds what is left of the decoding budget and
// stops the decoder once it is full; what each filter makes, and the stream's bytes read, count against the budget.
// So a stream of a few kilobytes that its filters would make gigabytes of (zeros deflated twice, or blanks that a
// last ASCIIHexDecode drops) costs time and memory in proportion to the budget, not to what it would make.
//
// qpdf itself decodes a cross-reference stream, and the object streams it points into, whole as it opens the file.
// So it is told to leave cross-reference streams aside: it then finds the file's objects by their "n g obj" (as in a
// damaged file), object streams are decoded here as any other stream, and the objects they hold are parsed from what
// came within the budget.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "sim/text_readings.h"

namespace velmora::sim {

namespace {

// How deep the strings of a PDF object are looked for.
constexpr int PDF_OBJECT_DEPTH = 32;
// A stream of more filters is not decoded: no writer chains so many, and each is a pass of its own.
constexpr std::size_t MOST_FILTERS = 8;
// Every lossless filter qpdf undoes; not DCT's, whose pixels hold no text, and whose decoder (libjpeg) holds a
// progressive image whole, at the size its header gives.
constexpr qpdf_stream_decode_level_e DECODE_LEVEL = qpdf_dl_specialized;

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

// Thrown by DecodedUpTo once it is full, so that the decoders feeding it stop. It derives from std::exception as
// any decoding error does: qpdf, reading a stream of the file, catches it and ends the stream there.
class BudgetSpent : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "the decoding budget is spent"; }
};

// The end of a decoding pipeline: keeps what comes up to `max` bytes and stops the decoding when more is offered.
class DecodedUpTo final : public Pipeline {
public:
    explicit DecodedUpTo(std::size_t max) : Pipeline("decoded up to the budget", nullptr), max_(max) { }

    void write(unsigned char const* data, std::size_t length) override
    {
        const std::size_t room = max_ - kept_.size();
        kept_.append(reinterpret_cast<const char*>(data), std::min(length, room));
        if (length > room) {
            throw BudgetSpent();
        }
    }

    void finish() override { }

    [[nodiscard]] std::string take() { return std::move(kept_); }

private:
    std::size_t max_;
    std::string kept_ {};
};

// The stream's data at `level` (qpdf_dl_none: its bytes, decrypted), up to `max` bytes: what its filters made
// until the data broke off or the budget was spent; nothing when qpdf cannot undo its filters at that level.
std::optional<std::string> piped(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::size_t max)
{
    if (level != qpdf_dl_none) {
        bool filterable = false;
        stream.pipeStreamData(nullptr, &filterable, 0, level, true, false);
        if (!filterable) {
            return std::nullopt;
        }
    }
    DecodedUpTo decoded(max);
    try {
        stream.pipeStreamData(&decoded, nullptr, 0, level, true, false);
    } catch (const std::exception&) {
        // The data broke off, or the budget is spent: what came until then is kept.
    }
    return decoded.take();
}

// One filter of a stream and its decoding parameters.
struct FilterStep {
    QPDFObjectHandle filter;
    QPDFObjectHandle parameters;
};

// A stream's filters, each with its parameters, paired as qpdf pairs them: an array of parameters beside an array
// of filters, else the same parameters for each; nothing when qpdf would not undo them (a filter that is no name,
// an array of parameters of another length).
std::optional<std::vector<FilterStep>> filter_steps(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    std::vector<QPDFObjectHandle> filters;
    if (filter.isName()) {
        filters.push_back(filter);
    } else if (filter.isArray()) {
        filters = filter.getArrayAsVector();
    } else if (!filter.isNull()) {
        return std::nullopt;
    }
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isArray() && parameters.getArrayNItems() == 0) {
        parameters = QPDFObjectHandle::newNull();
    }
    if (parameters.isArray() && static_cast<std::size_t>(parameters.getArrayNItems()) != filters.size()) {
        return filters.empty() ? std::optional(std::vector<FilterStep> {}) : std::nullopt;
    }
    std::vector<FilterStep> steps;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].isName()) {
            return std::nullopt;
        }
        steps.push_back({filters[i], parameters.isArray() ? parameters.getArrayItem(static_cast<int>(i)) : parameters});
    }
    return steps;
}

// The bytes of one row that a PNG or TIFF predictor holds (qpdf's holds two), as its parameters give them
// (columns, colours, bits per component), saturated; 0 without a predictor.
std::uint64_t predictor_row_bytes(QPDFObjectHandle parameters)
{
    if (!parameters.isDictionary()) {
        return 0;
    }
    const auto value = [&parameters](const char* key, long long absent) {
        QPDFObjectHandle item = parameters.getKey(key);
        const long long given = item.isInteger() ? item.getIntValue() : absent;
        return static_cast<std::uint64_t>(std::clamp<long long>(given, 0, std::numeric_limits<std::int32_t>::max()));
    };
    if (value("/Predictor", 1) < 2) {
        return 0;
    }
    const std::uint64_t samples = value("/Columns", 1) * value("/Colors", 1);
    const std::uint64_t bits = value("/BitsPerComponent", 8);
    if (bits != 0 && samples > std::numeric_limits<std::uint64_t>::max() / bits) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return samples * bits / 8 + 1;
}

// The stream decoded, each filter undone in turn on what the one before made (through `scratch`, a stream of the same
// PDF), `left` the budget's bytes not spent yet; nothing when it is not decoded: a filter qpdf cannot undo at
// DECODE_LEVEL, too many filters, a predictor's row longer than what is left.
std::optional<std::string> decoded_stream(QPDFObjectHandle stream, QPDFObjectHandle scratch, std::size_t& left)
{
    const std::optional<std::vector<FilterStep>> steps = filter_steps(stream.getDict());
    if (!steps || steps->size() > MOST_FILTERS) {
        return std::nullopt;
    }
    std::optional<std::string> data = piped(stream, qpdf_dl_none, left);
    left -= data->size();
    for (const FilterStep& step : *steps) {
        if (data->empty()) {
            break;
        }
        if (predictor_row_bytes(step.parameters) > left) {
            return std::nullopt;
        }
        scratch.replaceStreamData(*data, step.filter, step.parameters);
        data = piped(scratch, DECODE_LEVEL, left);
        if (!data) {
            return std::nullopt;
        }
        left -= data->size();
    }
    return data;
}

// The objects an object stream holds, parsed from its data as decoded (`data`, perhaps cut at the budget): one after
// another from /First on, the pairs of numbers before it left aside. What they refer to is not looked up, so nothing
// else is decoded; their strings are added to `strings`. A syntax error ends them, what came before it kept.
void collect_compressed_strings(QPDF& pdf, QPDFObjectHandle stream, const std::string& data, std::string& strings,
                                std::size_t max)
{
    QPDFObjectHandle first = stream.getDict().getKey("/First");
    if (!first.isInteger() || first.getIntValue() < 0
        || static_cast<unsigned long long>(first.getIntValue()) > data.size()) {
        return;
    }
    auto input = std::make_shared<BufferInputSource>("object stream",
                                                     data.substr(static_cast<std::size_t>(first.getIntValue())));
    QPDFTokenizer tokenizer;
    try {
        while (strings.size() < max) {
            const qpdf_offset_t before = input->tell();
            bool empty = false;
            QPDFObjectHandle object
                = QPDFObjectHandle::parse(input, "compressed object", tokenizer, empty, nullptr, &pdf);
            if (empty || input->tell() <= before) {
                break;
            }
            collect_pdf_strings(object, 0, strings, max);
        }
    } catch (const std::exception&) { }
}

// A PDF as qpdf reads it with its cross-reference streams left aside: `bytes` where they are (they outlive it), or,
// where a `trailer` is to be added at their end, a copy of both (qpdf keeps no copy of what it reads); throws what
// qpdf throws when it cannot read it.
class OpenedPdf {
public:
    OpenedPdf(std::string_view bytes, std::string_view trailer)
        : joined_(trailer.empty() ? std::string() : std::string(bytes).append(trailer)),
          read_(trailer.empty() ? bytes : std::string_view(joined_))
    {
        pdf_.setSuppressWarnings(true);
        pdf_.setAttemptRecovery(true);
        pdf_.setIgnoreXRefStreams(true);
        pdf_.processMemoryFile("looked into", read_.data(), read_.size());
    }

    [[nodiscard]] QPDF& pdf() { return pdf_; }

private:
    const std::string joined_;
    const std::string_view read_;
    QPDF pdf_ {};
};

// A trailer dictionary of `entries`, to add at a file's end.
std::string trailer_of(const std::string& entries)
{
    return "\ntrailer\n<< " + entries + ">>\n";
}

// What a file that has no trailer but its cross-reference streams needs of one to be decrypted: the encryption and
// the identifiers the cross-reference stream of the highest number gives, as trailer entries; nothing when it gives
// no encryption. Nothing is decoded to tell it.
std::string encryption_entries(QPDF& pdf)
{
    std::string entries;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Type").isNameAndEquals("/XRef")) {
            continue;
        }
        entries.clear();
        QPDFObjectHandle dictionary = object.getDict();
        if (!dictionary.hasKey("/Encrypt")) {
            continue;
        }
        for (const char* key : {"/Encrypt", "/ID"}) {
            if (dictionary.hasKey(key)) {
                entries += std::string(key) + " " + dictionary.getKey(key).unparse() + " ";
            }
        }
    }
    return entries;
}

// Where the file has no trailer of its own (all it has are cross-reference streams), qpdf cannot read it without
// them: it is read again with an empty one added at its end, and, where its cross-reference streams say it is
// encrypted, once more with one that says how.
std::unique_ptr<OpenedPdf> opened_without_cross_reference_streams(std::string_view bytes)
{
    try {
        return std::make_unique<OpenedPdf>(bytes, std::string_view());
    } catch (const std::exception&) { }
    auto with_a_trailer = std::make_unique<OpenedPdf>(bytes, trailer_of(""));
    const std::string encryption = encryption_entries(with_a_trailer->pdf());
    if (encryption.empty()) {
        return with_a_trailer;
    }
    return std::make_unique<OpenedPdf>(bytes, trailer_of(encryption));
}

} // namespace

std::vector<std::string> pdf_texts(std::string_view bytes, std::size_t max)
{
    std::vector<std::string> texts;
    try {
        const std::unique_ptr<OpenedPdf> opened = opened_without_cross_reference_streams(bytes);
        QPDF& pdf = opened->pdf();
        const std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
        QPDFObjectHandle scratch = QPDFObjectHandle::newStream(&pdf);
        std::string strings;
        std::size_t left = max;
        for (QPDFObjectHandle object : objects) {
            collect_pdf_strings(object, 0, strings, max);
            if (!object.isStream() || left == 0) {
                continue;
            }
            // A stream whose filters qpdf cannot undo is left to the other readings (its bytes as they are,
            // inflated where they are zlib's); a dictionary qpdf cannot read gives nothing.
            try {
                if (std::optional<std::string> text = decoded_stream(object, scratch, left); text && !text->empty()) {
                    if (object.getDict().getKey("/Type").isNameAndEquals("/ObjStm")) {
                        collect_compressed_strings(pdf, object, *text, strings, max);
                    }
                    texts.push_back(std::move(*text));
                }
            } catch (const std::exception&) { }
        }
        texts.push_back(std::move(strings));
    } catch (const std::exception&) {
        // No PDF qpdf can read (cut short, or only named so): its bytes are read as they are.
    }
    return texts;
}

} // namespace velmora::sim
