#include "renewal/code_sac.h"

#include <algorithm>
#include <string>

#include "core/unicode_text.h"

namespace velmora::renewal {

bool est_code_sac(std::string_view code)
{
    const std::string texte = core::python_trimmed_utf8(code);
    if (texte.size() != 13 || !texte.starts_with(PREFIXE_SAC)
        || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    int somme = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        somme += (texte[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return texte[12] - '0' == (10 - somme % 10) % 10;
}

} // namespace velmora::renewal
