#pragma once

// Reading one answer of a step module's questions (a missing answer is false or empty, an answer of the other
// kind is an error that names no value), the answer a toggle counts as once its typed detail is read, the step's
// date and the joining of the parts of a written sentence.

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "ameli/ameli_types.h"

namespace velmora::ameli::reponse {

// The toggle's answer; false when unanswered.
bool oui(const Answers& rep, const QuestionKey& cle);

// The free input's text; empty when absent.
std::string texte(const Answers& rep, const QuestionKey& cle);

// The answer a toggle counts as, given the text of the free input that details it: the answer the pharmacist
// gave, else yes once that text is not blank (a typed list is a declaration; a text of invisible characters
// alone, which the pharmacist sees blank, is blank), else unanswered. Typing never overrides a given answer.
std::optional<bool> effective(std::optional<bool> donnee, const std::string& detail);

// The step's date as "%d/%m/%Y": the collected date, or today's when the data has none.
std::string date_jjmmaaaa(const StepFormData& data);

// The non-empty parts joined by `separator`.
std::string joindre(const std::vector<std::string>& parts, const std::string& separator);

} // namespace velmora::ameli::reponse
