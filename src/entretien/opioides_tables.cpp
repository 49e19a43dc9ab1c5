#include "entretien/opioides_tables.h"

#include <algorithm>

namespace velmora::entretien {

int compute_pomi_score(const PomiAnswers& answers)
{
    return static_cast<int>(
        std::count_if(answers.begin(), answers.end(), [](const std::optional<bool>& a) { return a == true; }));
}

} // namespace velmora::entretien
