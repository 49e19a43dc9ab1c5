#pragma once

// A step of the compiled modules written through the engine into the shipped stand-ins, and what its first form
// holds once read back.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "ameli/ameli_types.h"
#include "ameli/fiches_production.h"

namespace velmora::ameli::fixtures {

struct ProducedStep {
    QTemporaryDir dir;
    std::vector<std::filesystem::path> paths;
};

// `data` with the checkboxes of `step` ticked for the items whose keys are in `oui`, the others unticked.
StepFormData with_ticked(const StepSpec& step, StepFormData data, const std::vector<QuestionKey>& oui);

// The keys of every toggle of a step.
std::vector<QuestionKey> toggle_keys(const StepSpec& step);

// Builds step (cle, num) from the compiled modules, ticks the items whose keys are in `oui`, and writes its forms.
void produce_step(ProducedStep& out, const std::string& cle, int num, StepFormData data,
                  const std::vector<QuestionKey>& oui, const ProductionOptions& options = {});

// Every text a step reads, the patient's identity, the context and the panel's notes included, with an interview
// date, a measured length, Girerd answers and an act to bill.
StepFormData full_context();

// The keys of the notes the step panel of each kind gives ("conclusions", "alertes", ...), in the panel's order.
const std::vector<std::string>& notes_du_type(const std::string& cle);

// The keys of the free inputs of a step, in question order.
std::vector<QuestionKey> free_input_keys(const StepSpec& step);

// The step (cle, num) the compiled modules build over the shipped stand-ins.
StepSpec shipped_step(const std::string& cle, int num);

// The name of every field of a form, filled or not.
std::set<std::string> field_names(const std::filesystem::path& pdf);

// Every field of a written form by full name: its text, or the state name of a button without its slash.
std::map<std::string, std::string> field_values(const std::filesystem::path& pdf);

} // namespace velmora::ameli::fixtures
