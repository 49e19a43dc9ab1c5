#include "settings/config_util.h"

#include <utility>

#include "core/entry_kind.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/utf8_path.h"

namespace velmora::settings {

bool is_known_print_backend(std::string_view backend)
{
    return backend == PRINT_BACKEND_ESCPOS || backend == PRINT_BACKEND_GDI || backend == PRINT_BACKEND_ESCPOS_LEGACY;
}

std::string_view handle_key(EdgeHandle handle)
{
    switch (handle) {
    case EdgeHandle::Ovela:
        return "ovela_handle_y";
    case EdgeHandle::Entretien:
        return "entretien_handle_y";
    case EdgeHandle::Conseil:
        return "conseil_handle_y";
    case EdgeHandle::Posologie:
        return "posologie_handle_y";
    }
    return "ovela_handle_y";
}

ConfigStore::ConfigStore(std::filesystem::path path, ErrorLineSink report, core::AtomicWriteSteps write_steps)
    : path_(std::move(path))
    , report_(report ? std::move(report) : ErrorLineSink(&report_to_stderr))
    , writer_(std::move(write_steps))
{
}

Settings ConfigStore::read() const
{
    // Also under the lock, so that a read never sees a file half rewritten by a writer of this store.
    const std::lock_guard lock(mutex_);
    return read_noted();
}

namespace {

std::string_view fault_text(ConfigFault fault)
{
    switch (fault) {
    case ConfigFault::missing:
        return "absent";
    case ConfigFault::no_identity:
        return "sans l'identité du poste";
    case ConfigFault::unusable:
    case ConfigFault::none:
        break;
    }
    return "illisible";
}

// Only a missing file, a regular one or a link (replaced itself, never what it leads to) is ours to rewrite: a
// folder or a device in its place is left alone.
bool restorable(const std::filesystem::path& path)
{
    const core::EntryKind kind = core::entry_kind(path);
    return kind == core::EntryKind::missing || kind == core::EntryKind::regular || kind == core::EntryKind::link;
}

} // namespace

Settings ConfigStore::read_noted() const
{
    ConfigRead found = read_config(path_);
    if (found.source == ConfigSource::file) {
        damage_logged_ = false;
        if (replace_link_with_bytes(path_, found.bytes, writer_)) {
            core::logger("velmora")->warn("[CONFIG] {} était un lien : remplacé par un fichier des réglages lus",
                                          core::utf8_of_path(path_.filename()));
        }
        keep_last_good_copy(path_, found.bytes, writer_);
    } else if (found.source == ConfigSource::last_good_copy) {
        // The copy read through a link becomes a file of its own too.
        (void)replace_link_with_bytes(last_good_copy_path(path_), found.bytes, writer_);
        restore_from_copy(found);
    }
    return std::move(found.settings);
}

void ConfigStore::restore_from_copy(const ConfigRead& found) const
{
    const std::string file_name = core::utf8_of_path(path_.filename());
    const std::string copy_name = core::utf8_of_path(last_good_copy_path(path_).filename());
    if (restorable(path_) && writer_.write(core::file_below(path_, 0), found.bytes).saved()) {
        // The file reads well again: a later fault is a new one, told again.
        damage_logged_ = false;
        core::logger("velmora")->warn("[CONFIG] {} {} : restauré depuis sa dernière copie saine {}", file_name,
                                      fault_text(found.fault), copy_name);
        return;
    }
    if (!damage_logged_) {
        damage_logged_ = true;
        core::logger("velmora")->warn("[CONFIG] {} {} : sa dernière copie saine {} est relue à sa place", file_name,
                                      fault_text(found.fault), copy_name);
    }
}

std::error_code ConfigStore::write_logged(const Settings& settings)
{
    const std::error_code error = write_config_file(path_, settings, report_, writer_);
    if (error) {
        core::logger("velmora")->error("[CONFIG] Réglages non enregistrés dans {} : {}",
                                       core::utf8_of_path(path_.filename()), core::error_text(error));
    }
    return error;
}

bool ConfigStore::write(const Settings& settings)
{
    const std::lock_guard lock(mutex_);
    return !write_logged(settings);
}

bool ConfigStore::update(const std::function<void(Settings&)>& change)
{
    return !update_for_error(change);
}

std::error_code ConfigStore::update_for_error(const std::function<void(Settings&)>& change)
{
    const std::lock_guard lock(mutex_);
    Settings settings = read_noted();
    change(settings);
    return write_logged(settings);
}

void ConfigStore::run_exclusive(const std::function<void()>& work)
{
    const std::lock_guard lock(mutex_);
    work();
}

} // namespace velmora::settings
