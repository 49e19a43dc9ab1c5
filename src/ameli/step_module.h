#pragma once

// One official-form interview step (`StepModule`) and the compiled table of step modules, found by name
// ("ameli_etape_<cle>_e<n>").

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

class StepModule {
public:
    virtual ~StepModule() = default;

    // A new StepSpec at every call (the engine appends to its form list).
    virtual StepSpec construire_etape() const = 0;
    // Official field name to value for one form of the step.
    virtual FormValues valeurs(const Answers& rep, const StepFormData& data,
                               const std::vector<CatalogueField>& catalogue, const FormId& fiche) const = 0;
    // Official fields the identity and Girerd values must leave to the module.
    virtual std::set<std::string> champs_reserves() const { return {}; }
    // Today's column of a conclusions form, for the modules that have one; nothing otherwise.
    virtual std::optional<nlohmann::json> conclusion(const Answers& rep, const StepFormData& data) const
    {
        (void)rep;
        (void)data;
        return std::nullopt;
    }
    // The evaluation themes the patient did not master, for the modules of an evaluation step; none otherwise.
    virtual std::vector<std::string> lacunes(const Answers& rep, const StepFormData& data) const
    {
        (void)rep;
        (void)data;
        return {};
    }
};

// Makes the module of one name; throws when the module cannot be loaded.
using StepModuleFactory = std::function<std::shared_ptr<const StepModule>()>;

// Step modules by name. The program's table is `compiled_step_modules()`; tests build their own.
class StepModuleTable {
public:
    void enregistrer(const std::string& nom, StepModuleFactory factory);
    // The factory of that name, or nothing.
    const StepModuleFactory* trouver(const std::string& nom) const;
    // The names of the table, in order.
    std::vector<std::string> noms() const;

private:
    std::map<std::string, StepModuleFactory> factories_{};
};

// The step modules compiled into the program.
StepModuleTable compiled_step_modules();

// "ameli_etape_" + cle + "_e" + num.
std::string step_module_name(const std::string& cle, int num);

// A free input of a step that writes its text on a form: the form, the text zone as the step names it, and the
// input's most characters (0 when it declares none).
struct FreeInput {
    std::string module;
    QuestionKey cle;
    FormId fiche;
    std::string champ;
    int longueur_max = 0;
};

// The free inputs with a form field of every step of the table, in module and question order.
std::vector<FreeInput> free_inputs(const StepModuleTable& table);

} // namespace velmora::ameli
