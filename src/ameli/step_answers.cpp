#include "ameli/step_answers.h"

#include <stdexcept>

#include <QString>

#include "core/unicode_text.h"

namespace velmora::ameli::reponse {

bool oui(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return false;
    }
    const bool* value = std::get_if<bool>(&it->second);
    if (value == nullptr) {
        throw std::invalid_argument("réponse oui/non attendue, texte reçu");
    }
    return *value;
}

std::string texte(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return {};
    }
    const std::string* value = std::get_if<std::string>(&it->second);
    if (value == nullptr) {
        throw std::invalid_argument("réponse texte attendue, oui/non reçu");
    }
    return *value;
}

std::optional<bool> effective(std::optional<bool> donnee, const std::string& detail)
{
    if (donnee) {
        return donnee;
    }
    if (!core::visibly_trimmed_utf8(detail).empty()) {
        return true;
    }
    return std::nullopt;
}

std::string date_jjmmaaaa(const StepFormData& data)
{
    const QDate day = data.date ? data.date->date() : QDate::currentDate();
    return day.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

std::string joindre(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            out += (out.empty() ? "" : separator) + part;
        }
    }
    return out;
}

} // namespace velmora::ameli::reponse
