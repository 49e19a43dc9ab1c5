#include "entretien/interview_spec.h"

#include "entretien/documents_folders.h"

namespace velmora::entretien {

InterviewSpec _opioid_spec(const std::optional<std::filesystem::path>& out_dir, const platform::FolderInputs& inputs)
{
    return {.key = "opioides",
            .palette = TEAL,
            .out_dir = out_dir && !out_dir->empty() ? *out_dir : default_output_dir(inputs)};
}

InterviewSpec _femme_enceinte_spec(const std::optional<std::filesystem::path>& out_dir,
                                   const platform::FolderInputs& inputs)
{
    return {.key = "femme_enceinte",
            .palette = ROSE,
            .out_dir = out_dir && !out_dir->empty() ? *out_dir : default_output_dir_fe(inputs)};
}

} // namespace velmora::entretien
