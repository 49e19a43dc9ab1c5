#include "renewal/en_fond.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "renewal/renouv_log.h"

namespace velmora::renewal {

namespace {

Resultat appel_garde(const std::function<Resultat()>& appel)
{
    try {
        return appel();
    } catch (const std::exception& erreur) {
        renouv_log()->warn("[RENOUV] appel en fond échoué : {}", core::demangled_type_name(&typeid(erreur)));
    } catch (...) {
        renouv_log()->warn("[RENOUV] appel en fond échoué : {}", "unknown");
    }
    return Resultat::echec("injoignable");
}

} // namespace

void en_fond(std::function<Resultat()> appel, std::function<void(const Resultat&)> fin,
             const core::DetachedStarter& starter)
{
    auto corps = [appel = std::move(appel), fin = std::move(fin)] {
        const Resultat resultat = appel_garde(appel);
        if (fin) {
            fin(resultat);
        }
    };
    try {
        if (starter) {
            starter(THREAD_RENOUV, std::move(corps));
        } else {
            core::start_detached(THREAD_RENOUV, std::move(corps), {.logger = renouv_log(), .reporter = {}});
        }
    } catch (const std::exception& erreur) {
        renouv_log()->warn("[RENOUV] appel en fond non lancé : {}", core::demangled_type_name(&typeid(erreur)));
    }
}

} // namespace velmora::renewal
