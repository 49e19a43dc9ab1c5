#pragma once

// Test helpers of the official-form engine: step items, catalogue fields, a stub step module, a temporary
// `ameli` folder and the shipped stand-ins.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "ameli/ameli_types.h"
#include "ameli/step_module.h"

namespace velmora::ameli::fixtures {

StepItemRef item(const std::string& cle, const std::string& libelle = "Question ?", const std::string& fiche = {},
                 bool ouvert = false);
CatalogueField texte(const std::string& champ, const std::string& question = {});
CatalogueField bouton(const std::string& champ, const std::string& question, std::vector<std::string> etats,
                      const std::string& nature = "ouinon");

// A step module whose members the test sets.
class StubModule : public StepModule {
public:
    std::string titre = "Étape";
    std::vector<FormId> fiches{};
    std::vector<std::pair<std::string, StepItems>> groupes{};
    std::function<FormValues(const Answers&, const StepFormData&, const FormId&)> valeurs_fn{};
    std::set<std::string> reserves{};
    bool construire_echoue = false;

    StepSpec construire_etape() const override;
    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override;
    std::set<std::string> champs_reserves() const override { return reserves; }
};

// A temporary `ameli` folder.
struct TempAmeli {
    QTemporaryDir dir;
    std::filesystem::path base() const;
    void write(const std::string& relative, const std::string& bytes) const;
    // Copies the shipped stand-in template of a form into fiches/.
    void copy_template(const FormId& fiche) const;
};

// The shipped `ameli` folder of stand-ins (data/ameli, found by `testing::shipped_data_dir`).
std::filesystem::path shipped_ameli();

} // namespace velmora::ameli::fixtures
