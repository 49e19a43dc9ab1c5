#include "entretien/voucher_checks.h"

#include <optional>
#include <string>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien::detail {

bool _bon_vaccin_actif(const std::function<void()>& preparer_bon_vaccin)
{
    std::optional<std::string> failure;
    if (preparer_bon_vaccin) {
        failure = core::failure_text_of(preparer_bon_vaccin);
    } else {
        failure = "module des bons de vaccination absent";
    }
    if (failure) {
        log()->debug("[ENTRETIEN] bon vaccin indisponible : {}", core::capped_for_log(*failure));
        return false;
    }
    return true;
}

} // namespace velmora::entretien::detail
