// Whether the name to print on posology labels matches a surname read on the sale's prescriptions.

#include "trevalix/identity_store.h"

#include <array>
#include <algorithm>

#include <unicode/unistr.h>

namespace velmora::trevalix {

namespace {

constexpr std::array<std::string_view, 23> CIVIL_STATUS_WORDS{
    "bebe", "da", "de", "der", "des", "di", "du", "enfant", "ep", "epouse", "la", "le",
    "madame", "mlle", "mme", "monsieur", "mr", "ne", "nee", "van", "veuve", "von", "vve"};

std::u32string code_points(std::string_view utf8)
{
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::u32string points;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        points.push_back(static_cast<char32_t>(text.char32At(i)));
    }
    return points;
}

std::vector<std::u32string> name_words(std::string_view text)
{
    std::vector<std::u32string> words;
    const std::string normalised = normalize_identity(text);
    std::size_t start = 0;
    while (start <= normalised.size()) {
        const std::size_t end = std::min(normalised.find(' ', start), normalised.size());
        const std::string_view word(normalised.data() + start, end - start);
        const std::u32string points = code_points(word);
        if (points.size() >= 2
            && std::find(CIVIL_STATUS_WORDS.begin(), CIVIL_STATUS_WORDS.end(), word) == CIVIL_STATUS_WORDS.end()) {
            words.push_back(points);
        }
        start = end + 1;
    }
    return words;
}

bool close_words(const std::u32string& a, const std::u32string& b)
{
    if (a == b) {
        return true;
    }
    const std::u32string& shorter = a.size() <= b.size() ? a : b;
    const std::u32string& longer = a.size() <= b.size() ? b : a;
    if (shorter.size() < 5 || longer.size() - shorter.size() > 1) {
        return false;
    }
    if (shorter.size() == longer.size()) {
        std::size_t differences = 0;
        for (std::size_t i = 0; i < shorter.size(); ++i) {
            differences += shorter[i] != longer[i] ? 1 : 0;
        }
        return differences == 1;
    }
    for (std::size_t i = 0; i < longer.size(); ++i) {
        if (longer.substr(0, i) + longer.substr(i + 1) == shorter) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<bool> nom_concorde(const nlohmann::json& patients, const std::string& nom, const std::string& prenom)
{
    std::vector<std::vector<std::u32string>> prescribed;
    if (patients.is_array()) {
        for (const auto& patient : patients) {
            if (!patient.is_object()) {
                continue;
            }
            const auto it = patient.find("nom");
            if (it == patient.end() || !it->is_string()) {
                continue;
            }
            auto words = name_words(it->get<std::string>());
            if (!words.empty()) {
                prescribed.push_back(std::move(words));
            }
        }
    }
    const auto label_words = name_words(nom + " " + prenom);
    if (prescribed.empty() || label_words.empty()) {
        return std::nullopt;
    }
    for (const auto& words : prescribed) {
        for (const auto& word : words) {
            for (const auto& label_word : label_words) {
                if (close_words(word, label_word)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace velmora::trevalix
