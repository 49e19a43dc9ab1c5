// A piece of the upload spool as the sending side finds it on disk: its sealed PDF and its sealed sidecar, either
// of them possibly junk in place of a seal, read by one pass, then the state file that the pass leaves for
// support. The network is refused, so a sound piece stays pending. Properties:
// - the pass throws nothing and settles every piece it cannot ever send: a sidecar that is not a bounded JSON
//   object with a text client id, or a PDF that does not unseal or is over the cap, is quarantined at once, with
//   its reason; a sound piece stays pending with a network error;
// - the state file is one JSON object that tells the same counts and last error as the spool;
// - the ageing that follows throws nothing, and a piece the pass left pending ages from the scan time its sidecar
//   carries: pending with the clock at that time, set aside once it is more than seven days past it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/files.h"
#include "core/json_read.h"
#include "fuzz_support.h"
#include "platform/desk/machine_key_protection.h"
#include "trevalix/iso_time.h"
#include "trevalix/protected_files.h"
#include "trevalix/spool.h"

namespace {

namespace fs = std::filesystem;
namespace trevalix = velmora::trevalix;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder& scratch()
{
    static const velmora::fuzz::ScratchFolder folder("spool_piece");
    return folder;
}

const std::shared_ptr<const velmora::platform::MachineProtection>& protection()
{
    static const std::shared_ptr<const velmora::platform::MachineProtection> sealer =
        std::make_shared<velmora::platform::MachineKeyProtection>(scratch().path() / "key");
    return sealer;
}

// Writes `bytes` sealed, or as they are when `sealed` is false.
void put(const fs::path& file, std::string_view bytes, bool sealed)
{
    if (sealed) {
        trevalix::write_sealed(velmora::core::file_below(file, 0), bytes, "fuzz", *protection());
    } else {
        trevalix::write_private(velmora::core::file_below(file, 0), bytes);
    }
}

bool sound_sidecar(std::string_view text)
{
    if (text.size() > trevalix::SPOOL_MAX_SIDECAR_BYTES) {
        return false;
    }
    const nlohmann::json value = velmora::core::parse_json(text);
    return value.is_object() && value.contains("client_id") && value["client_id"].is_string();
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const std::uint8_t forms = input.byte();
    const bool pdf_sealed = (forms & 1U) == 0;
    const bool pdf_given = (forms & 2U) != 0;
    const bool sidecar_sealed = (forms & 4U) == 0;
    const std::string pdf = pdf_given ? std::string(input.field()) : std::string("%PDF-1.4\n%%EOF\n");
    const std::string sidecar(input.rest());

    const auto clock = std::make_shared<velmora::core::ManualClock>();
    const fs::path spool_dir = scratch().path() / "spool";
    std::error_code ignored;
    fs::remove_all(spool_dir, ignored);
    const auto spool
        = trevalix::UploadSpool::create({.spool_dir = spool_dir,
                                         .endpoint = {.base_url = "https://hds.invalid",
                                                      .num_pharma = "750012345",
                                                      .api_key = trevalix::constant_key("cle"),
                                                      .url_allowed = [](std::string_view) { return false; }},
                                         .protection = protection(),
                                         .clock = clock});
    const fs::path base = spool_dir / "ordo_20260101_120000_000_0123abcd";
    put(trevalix::piece_file(base, ".pdf"), pdf, pdf_sealed);
    put(trevalix::piece_file(base, ".json"), sidecar, sidecar_sealed);
    check(spool->pending().size() == 1, "the piece is pending before the pass");

    const bool settled = spool->process_once();
    spool->write_state();

    const bool sidecar_ok = sidecar_sealed && sound_sidecar(sidecar);
    const bool pdf_ok = pdf_sealed && pdf.size() <= trevalix::SPOOL_MAX_PDF_BYTES;
    const std::string last_error = spool->last_error();
    if (sidecar_ok && pdf_ok) {
        check(!settled && spool->pending().size() == 1 && spool->rejected_files().empty(),
              "a sound piece stays pending while the network is refused");
        check(last_error.starts_with("réseau : "), "a sound piece is held back by the network alone");
    } else {
        check(settled && spool->pending().empty() && spool->rejected_files().size() == 1,
              "a piece that can never be sent is quarantined at once");
        check(last_error.starts_with(sidecar_ok ? "PDF illisible : " : "sidecar illisible : "),
              "the quarantine tells which file of the piece is at fault");
        const auto reason = velmora::core::read_file_bytes(spool_dir / trevalix::REJECTED_DIR
                                                           / (base.filename().string() + ".error.txt"));
        check(reason && velmora::fuzz::contains(*reason, sidecar_ok ? "PDF illisible : " : "sidecar illisible : "),
              "the quarantined piece keeps its reason");
    }

    const auto state_text = velmora::core::read_file_bytes(spool_dir / trevalix::STATE_FILE);
    check(state_text.has_value(), "the state file is written");
    const nlohmann::json state = velmora::core::parse_json(*state_text);
    check(state.is_object(), "the state file is one JSON object");
    check(state.value("pending", -1) == static_cast<int>(spool->pending().size())
              && state.value("rejected", -1) == static_cast<int>(spool->rejected_files().size()),
          "the state file tells the spool's counts");
    check(state.value("last_error", std::string("<none>")) == last_error, "the state file tells the last error");

    std::optional<double> scanned;
    if (sidecar_ok && pdf_ok) {
        const nlohmann::json value = velmora::core::parse_json(sidecar);
        if (value.contains("scanned_at") && value["scanned_at"].is_string()) {
            scanned = trevalix::iso_utc_seconds(value["scanned_at"].get<std::string>());
        }
    }
    if (!scanned) {
        spool->purge_old();
        return 0;
    }
    clock->set_wall(*scanned);
    spool->purge_old();
    check(spool->pending().size() == 1, "a piece is not aged at the time it was scanned");
    clock->set_wall(*scanned + trevalix::SPOOL_MAX_AGE_DAYS * velmora::core::SECONDS_PER_DAY + 1);
    spool->purge_old();
    check(spool->pending().empty() && spool->rejected_files().size() == 1,
          "a piece is set aside once seven days have passed since it was scanned");
    return 0;
}
