#include "counter/model/opioid_memory.h"

#include <utility>

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

using nlohmann::json;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr qsizetype CIP13_LENGTH = 13;
// The CIP7 inside a CIP13: characters 6 to 12.
constexpr qsizetype CIP7_OFFSET = 5;
constexpr qsizetype CIP7_LENGTH = 7;

// The code text and, for a CIP13, its CIP7. Characters are counted as code points.
void add_listed_code(OpioidCipSet& codes, const json& element)
{
    const QString code = QString::fromStdString(core::py_value_text(element)).trimmed();
    codes.insert(code.toStdString());
    const auto points = code.toUcs4();
    if (points.size() == CIP13_LENGTH) {
        codes.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + CIP7_OFFSET, CIP7_LENGTH).toStdString());
    }
}

} // namespace

OpioidCipList parse_opioid_cip_list(std::string_view bytes)
{
    OpioidCipList list;
    if (bytes.starts_with(UTF8_BOM)) {
        list.error = "the file starts with a byte-order mark";
        return list;
    }
    const json decoded = core::parse_json(bytes);
    if (decoded.is_discarded()) {
        list.error = "the file is not JSON text";
        return list;
    }
    if (!decoded.is_object()) {
        list.error = "the top-level value is not an object";
        return list;
    }
    const auto listed = decoded.find("cip13");
    if (listed == decoded.end() || !core::truthy(*listed)) {
        return list;
    }
    if (!listed->is_array()) {
        list.error = "\"cip13\" is not a list";
        return list;
    }
    for (const auto& element : *listed) {
        add_listed_code(list.codes, element);
    }
    return list;
}

EligibilityItems merge_opioid_first(const EligibilityItems& confirmed, const EligibilityItems& opioid)
{
    EligibilityItems merged;
    merged.reserve(opioid.size() + confirmed.size());
    merged.insert(merged.end(), opioid.begin(), opioid.end());
    merged.insert(merged.end(), confirmed.begin(), confirmed.end());
    return merged;
}

OpioidMemory::OpioidMemory(std::filesystem::path list_path)
    : list_path_(std::move(list_path))
{
}

const OpioidCipSet& OpioidMemory::load_opioid_cip_set()
{
    std::call_once(loaded_, [this] {
        const auto bytes = core::read_file_bytes(list_path_);
        auto list = bytes ? parse_opioid_cip_list(*bytes)
                          : OpioidCipList {.error = "cannot read " + core::utf8_of_path(list_path_)};
        opioid_cip_set_ = std::move(list.codes);
        const auto log = core::logger(APP_LOGGER_NAME);
        if (list.error) {
            log->warn("[OPIOID] Liste opioïdes non chargée : {}", core::capped_for_log(*list.error));
        } else {
            log->info("[OPIOID] {} codes opioïdes palier II chargés", opioid_cip_set_.size());
        }
    });
    return opioid_cip_set_;
}

bool OpioidMemory::is_opioid_cip(const std::optional<std::string>& cip)
{
    if (!cip || cip->empty()) {
        return false;
    }
    return load_opioid_cip_set().contains(core::qt_trimmed_utf8(*cip));
}

} // namespace velmora::counter
