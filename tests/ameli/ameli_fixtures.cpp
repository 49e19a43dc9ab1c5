#include "ameli_fixtures.h"

#include <fstream>
#include <stdexcept>

#include "ameli/ameli_util.h"
#include "support/shipped_data.h"

namespace velmora::ameli::fixtures {

StepItemRef item(const std::string& cle, const std::string& libelle, const std::string& fiche, bool ouvert)
{
    return std::make_shared<const StepItem>(StepItem{.cle = cle, .fiche = fiche, .libelle = libelle, .ouvert = ouvert});
}

CatalogueField texte(const std::string& champ, const std::string& question)
{
    return {.champ = champ, .question = question.empty() ? champ : question, .nature = "texte"};
}

CatalogueField bouton(const std::string& champ, const std::string& question, std::vector<std::string> etats,
                      const std::string& nature)
{
    return {.champ = champ, .question = question, .nature = nature, .etats = std::move(etats)};
}

StepSpec StubModule::construire_etape() const
{
    if (construire_echoue) {
        throw std::runtime_error("construction impossible");
    }
    return util::construire(titre, fiches, groupes);
}

FormValues StubModule::valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>&,
                               const FormId& fiche) const
{
    return valeurs_fn ? valeurs_fn(rep, data, fiche) : FormValues::object();
}

std::filesystem::path TempAmeli::base() const
{
    return std::filesystem::path(dir.path().toStdString()) / "ameli";
}

void TempAmeli::write(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path file = base() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void TempAmeli::copy_template(const FormId& fiche) const
{
    const std::filesystem::path target = base() / "fiches" / (fiche + ".pdf");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(shipped_ameli() / "fiches" / (fiche + ".pdf"), target,
                               std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path shipped_ameli()
{
    return testing::shipped_data_dir() / "ameli";
}

} // namespace velmora::ameli::fixtures
