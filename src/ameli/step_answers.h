#pragma once

// Reading one answer of a step module's questions (a missing answer is false or empty, an answer of the other
// kind is an error that names no value), the step's date and the joining of the parts of a written sentence.

#include <string>
#include <vector>

#include <QDateTime>

#include "ameli/ameli_types.h"

namespace velmora::ameli::reponse {

// The toggle's answer; false when unanswered.
bool oui(const Answers& rep, const QuestionKey& cle);

// The free input's text; empty when absent.
std::string texte(const Answers& rep, const QuestionKey& cle);

// The step's date as "%d/%m/%Y": the collected date, or today's when the data has none.
std::string date_jjmmaaaa(const StepFormData& data);

// The non-empty parts joined by `separator`.
std::string joindre(const std::vector<std::string>& parts, const std::string& separator);

} // namespace velmora::ameli::reponse
