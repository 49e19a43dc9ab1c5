// The step module of one interview of the oral anticancer sequence: its number, and every call forwarded to the
// sequence's shared functions with that number.

#include <utility>

#include "ameli/ameli_anticancer.h"

namespace velmora::ameli::anticancer {

namespace {

class EtapeAnticancer : public StepModule {
public:
    // Fails for a number the sequence does not have.
    explicit EtapeAnticancer(int etape) : ETAPE(etape) { (void)titre(etape); }

    StepSpec construire_etape() const override { return anticancer::construire_etape(ETAPE); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        return anticancer::valeurs(ETAPE, rep, data, catalogue, fiche);
    }

    std::optional<nlohmann::json> conclusion(const Answers& rep, const StepFormData& data) const override
    {
        return anticancer::conclusion(ETAPE, rep, data);
    }

private:
    const int ETAPE;
};

} // namespace

std::shared_ptr<const StepModule> module_etape(int num)
{
    return std::make_shared<const EtapeAnticancer>(num);
}

} // namespace velmora::ameli::anticancer
