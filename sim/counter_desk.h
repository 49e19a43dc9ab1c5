#pragma once
// The counter's Windows session for one run, in a fresh folder: the simulated desk file (RarAzuvuv's billing
// window with its controls, the WPHARMA.EXE process, the screen image, drive C:, the known folders and the
// receipt printer on the folder spooler), RarAzuvuv's folder C:\WPHARMA with its scan log and integration log,
// and the data folder %ProgramData%\Velmora with a new config.json. Every change rewrites the desk file, the way
// RarAzuvuv's screen changes under the program's eyes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <nlohmann/json.hpp>

#include "sim/scenario.h"

namespace velmora::sim {

inline constexpr const char* BILLING_TITLE = "RarAzuvuv - Facturation";
inline constexpr const char* DELIVERY_CONTROL_TITLE = "Contrôle de délivrance";
inline constexpr const char* SCAN_DIALOG_TITLE = "Numérisation";
// The session's default printer, an A4 office printer (with a receipt printer only).
inline constexpr const char* OFFICE_PRINTER = "HP LaserJet Pro M404dn";
// The Raw Input device path of the counter's barcode scanner.
inline constexpr const char* BARCODE_SCANNER_PATH
    = R"(\\?\HID#VID_0C2E&PID_0B61&MI_00#7&2d4f1a3&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd})";

// The four lines of RarAzuvuv's patient panel for a patient on `today` ("Patient", "Nom : ...", "Prenom : ...",
// "Lien/Ne(e) : ASSURE JJ/MM/AAAA 1 NN ans"); for an empty panel, the heading and the three labels with nothing
// after them.
std::vector<QString> panel_lines(const std::optional<SimPatient>& patient, const QDate& today);
// The whole screen: RarAzuvuv's billing window with the panel drawn where the program reads it, in the
// TrueType font the OCR engine reads well.
QImage counter_screen(const std::vector<QString>& lines);
// RarAzuvuv's scan-log line for one box, stamped `when`.
std::string scan_log_line(const std::string& label, const std::string& cip, long long quantity, const QDateTime& when);
// RarAzuvuv's integration-log line of an operator logging in, stamped `when`.
std::string operator_login_line(long long code, long long user_id, const QDateTime& when);

// A one-page scanned prescription as RarAzuvuv's scan dialog writes it: a PDF of a prescriber's heading and the
// lines given. It names no patient.
std::string scanned_prescription_pdf(const std::vector<QString>& lines);

class CounterDesk {
public:
    // The session's date and time; the machine's when empty.
    using Now = std::function<QDateTime()>;

    // Builds the session in `folder` (created; must be empty or absent) with the station settings and printer;
    // RarAzuvuv's lines are stamped and the patient's age drawn on `now`.
    CounterDesk(std::filesystem::path folder, const nlohmann::json& station, const std::optional<std::string>& printer,
                Now now = {});

    std::filesystem::path root() const { return folder_; }
    std::filesystem::path desk_file() const { return folder_ / "desk.json"; }
    std::filesystem::path data_dir() const { return folder_ / "ProgramData" / "Velmora"; }
    std::filesystem::path wpharma_dir() const { return folder_ / "drives" / "C" / "WPHARMA"; }
    std::filesystem::path spool_dir() const { return folder_ / "spool"; }
    std::filesystem::path public_dir() const { return folder_ / "Public"; }
    std::filesystem::path local_app_data_dir() const { return folder_ / "LocalAppData"; }
    // The counter's private runtime folder, when the simulation gives it one.
    std::filesystem::path runtime_dir() const { return folder_ / "runtime"; }
    // The counter's temporary folder (TMPDIR, TEMP, TMP): the local application data's "Temp", as on Windows.
    std::filesystem::path temp_dir() const { return local_app_data_dir() / "Temp"; }
    // The counter's home folder (HOME), holding its XDG configuration, data, state and cache folders.
    std::filesystem::path home_dir() const { return folder_ / "home"; }
    // The desk's record of the programs and shell actions the counter started, one JSON array of the call's
    // arguments per line: ["shell", "open", <file>] and ["shell", "print", <file>] for a document opened or printed.
    std::filesystem::path command_record() const { return folder_ / "commands.jsonl"; }
    // The desk's record of the message boxes the counter showed (platform/desk/desk_message_boxes.h): a start the
    // lock stopped says why there.
    std::filesystem::path message_box_record() const { return folder_ / "message_boxes.jsonl"; }
    // The folders of the patient documents (the interview and test sheets, the vouchers, the official forms): the
    // public Documents folder's "OVELA", and its fallback in the local application data.
    std::vector<std::filesystem::path> patient_documents_folders() const
    {
        return {public_dir() / "Documents" / "OVELA", local_app_data_dir() / "Velmora" / "OVELA"};
    }

    // The files the simulation itself writes that hold the patient's identity, as RarAzuvuv's screen does: the desk
    // file (the billing window's patient fields) and the screen images; and the desk's record of the shell's calls,
    // which names the documents opened and printed (looked into apart, see scenario_run).
    bool is_simulation_input(const std::filesystem::path& file) const;

    void show_billing_window(const std::optional<SimPatient>& patient);
    void open_delivery_control();
    void close_delivery_control();
    // RarAzuvuv's scan dialog ("#32770", "Numérisation", WPHARMA.EXE) brought to the front, and closed.
    void open_scan_dialog();
    void close_scan_dialog();
    // The PDF the scan dialog writes, as `name` in the "Temp" folder of the local application data; its path.
    std::filesystem::path write_scanned_prescription(const std::string& name, const std::string& pdf_bytes) const;
    void append_scan(const std::string& label, const std::string& cip, long long quantity);
    // The counter's keyboard-mode barcode scanner reads `code`: a new burst of the desk's scanner, the code and
    // the Enter the scanner types after it.
    void scan_barcode(const std::string& code);
    void append_operator_login(long long code, long long user_id);
    // The counter program installed at `version`: its entry in the registry's uninstall list, and the commands the
    // updater runs (signature check, installer, scheduled task) recorded in command_record() and answered 0.
    void install_program(const std::string& version);

private:
    void write_desk() const;
    nlohmann::json billing_window() const;
    static void append_line(const std::filesystem::path& file, const std::string& line);

    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

    const std::filesystem::path folder_;
    const Now now_;
    nlohmann::json desk_ = nlohmann::json::object();
    int screen_images_ = 0;
    // The last patient came with the real window's noise around the panel; the empty panel keeps it.
    bool noisy_panel_ = false;
    std::int64_t scanner_bursts_ = 0;
};

} // namespace velmora::sim
