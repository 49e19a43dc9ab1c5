/*
 * Plays a counter workstation as files in one folder, so that a program under test can be shown a
 * screen, windows, printers, logs and barcode scans. The free functions turn a patient, a sale or
 * a login into panel text, a picture, a log line or a PDF, and the CounterDesk methods place these
 * in the folder. The state they share is `desk_`, a JSON document built by the constructor: the
 * methods that open or close windows, install the program or scan a barcode change it in memory,
 * then write it out whole. Log lines and scanned documents go to their own files and leave the
 * desk as it is.
 */
#include "sim/counter_desk.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>

#include "core/files.h"
#include "platform/desk/desk_patient_panel.h"
#include "platform/desk/desk_scanner.h"
#include "platform/qt/qt_fonts.h"

namespace velmora::sim {

namespace counter_desk_detail {

// The billing window stops at row 1040 of 1080, which leaves a 40-pixel strip of background at the
// bottom of the drawn screen.
constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;
constexpr int BILLING_BOTTOM = 1040;
// Where RarAzuvuv draws its patient panel, in screen pixels.
constexpr int PANEL_TEXT_X = 645;
// Line i of the panel sits on baseline 227 + 45 * i, so the four lines fall at 227, 272, 317 and
// 362.
constexpr int PANEL_FIRST_BASELINE = 227;
constexpr int PANEL_LINE_STEP = 45;
constexpr int PANEL_FONT_PX = 20;

// The process entry and the windows built here carry this same pid; changing it in one place only
// would leave windows without a listed process.
constexpr std::uint32_t RARAZUVUV_PID = 1200;
// A window is found again in the desk by its handle alone, so these must differ. Child controls
// take the numbers just above their window's: the delivery control uses 0x20011 to 0x20015, which
// stays below the scan dialog's 0x20020.
constexpr std::uint64_t BILLING_HANDLE = 0x10010;
constexpr std::uint64_t DELIVERY_HANDLE = 0x20010;
constexpr std::uint64_t SCAN_DIALOG_HANDLE = 0x20020;

// RarAzuvuv's control identifiers of the patient fields on the billing screen.
constexpr int CONTROL_NOM = 11542;
constexpr int CONTROL_PRENOM = 11543;
constexpr int CONTROL_NAISSANCE = 11544;
constexpr int CONTROL_AGE = 11641;

// Counts full years: the difference of the years, less one while this year's birthday is still
// ahead. Born 15/06/1980, a person is 43 on 14/06/2024 (44 - 1) and 44 the next day. Both dates
// must be valid, since QDate gives 0 for the parts of an invalid one.
int age_on(const QDate& birth, const QDate& today)
{
    int age = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) {
        --age;
    }
    return age;
}

nlohmann::json edit(std::uint64_t handle, int control_id, const std::string& text)
{
    return {{"handle", handle}, {"control_id", control_id}, {"class", "Edit"}, {"text", text}};
}

} // namespace counter_desk_detail

// Gives four lines with or without a patient, so each label keeps its row when the picture is
// drawn.
std::vector<QString> panel_lines(const std::optional<SimPatient>& patient, const QDate& today)
{
    if (!patient) {
        // Between two patients RarAzuvuv keeps the panel's labels, with nothing after them.
        return {QStringLiteral("Patient"), QStringLiteral("Nom :"), QStringLiteral("Prenom :"),
                QStringLiteral("Lien/Ne(e) :")};
    }
    std::vector<QString> lines {QStringLiteral("Patient")};
    // The parsed date serves only to work out the age; the panel shows the `dob` text as it was
    // given, which must be dd/MM/yyyy.
    const QDate birth = QDate::fromString(QString::fromStdString(patient->dob), QStringLiteral("dd/MM/yyyy"));
    lines.push_back(QStringLiteral("Nom : ") + QString::fromStdString(patient->nom));
    lines.push_back(QStringLiteral("Prenom : ") + QString::fromStdString(patient->prenom));
    // Born 15/06/1980 and seen on 14/06/2024, this reads "Lien/Ne(e) : ASSURE 15/06/1980 1 43
    // ans"; the lone 1 is fixed text, not a value.
    lines.push_back(QStringLiteral("Lien/Ne(e) : ASSURE %1 1 %2 ans")
                        .arg(QString::fromStdString(patient->dob))
                        .arg(counter_desk_detail::age_on(birth, today)));
    return lines;
}

QImage counter_screen(const std::vector<QString>& lines)
{
    using namespace counter_desk_detail;
    QImage screen(SCREEN_W, SCREEN_H, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the whole picture is filled before the window is
    // painted over it.
    screen.fill(QColor(90, 110, 140));
    QPainter painter(&screen);
    painter.fillRect(QRect(0, 0, SCREEN_W, BILLING_BOTTOM), QColor(236, 240, 245));
    painter.setFont(platform::open_font_file("arial.ttf", PANEL_FONT_PX));
    painter.setPen(QColor(20, 20, 60));
    // drawText with a point takes the text's baseline, not its top, so the glyphs rise above this
    // y.
    int baseline = PANEL_FIRST_BASELINE;
    for (const QString& line : lines) {
        painter.drawText(QPoint(PANEL_TEXT_X, baseline), line);
        baseline += PANEL_LINE_STEP;
    }
    return screen;
}

// Two boxes scanned at 09:05 on 14 June 2024 give "I 14/06/2024 09:05:00 LiveEdit: nom: <label>,
// CIP: <cip>, qte: 2". The line end is left to append_line.
std::string scan_log_line(const std::string& label, const std::string& cip, long long quantity, const QDateTime& when)
{
    return "I " + when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString() + " LiveEdit: nom: " + label
        + ", CIP: " + cip + ", qte: " + std::to_string(quantity);
}

std::string operator_login_line(long long code, long long user_id, const QDateTime& when)
{
    // Nested braces whose items are pairs led by a string become JSON objects, not arrays. dump()
    // without an indent keeps the request on one line, as a log entry needs.
    const nlohmann::json request = {
        {"request",
         {{"command", "setOperator"}, {"parameters", {{"employee", {{"code", code}, {"wplUserID", user_id}}}}}}}};
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " " + request.dump();
}

// The order matters: folders, then logs and settings, then the desk's fixed sections, and last the
// billing window, whose drawing writes the desk file for the first time. Throws std::runtime_error
// when the settings, the screen picture or the desk cannot be written.
CounterDesk::CounterDesk(std::filesystem::path folder, const nlohmann::json& station,
                         const std::optional<std::string>& printer, Now now)
    : folder_(std::move(folder)), now_(std::move(now))
{
    // An ofstream creates a file but not its folder, so the folders must exist before the first
    // append_line.
    std::filesystem::create_directories(data_dir() / "config");
    std::filesystem::create_directories(wpharma_dir());
    std::filesystem::create_directories(public_dir());
    std::filesystem::create_directories(temp_dir());
    std::filesystem::create_directories(home_dir());
    // RarAzuvuv's two logs exist from the start, as on a workstation where it has run before.
    append_line(wpharma_dir() / "zevevidaz.log", "");
    append_line(wpharma_dir() / "integration.log", "");

    // Works on a copy of the station's settings; the pharmacy folder replaces any value given
    // there, while the printer name is replaced only when a printer is given.
    nlohmann::json settings = station;
    settings["wpharma_dir"] = "C:\\WPHARMA";
    if (printer) {
        settings["printer_name"] = *printer;
    }
    if (!core::unheld::write_file_atomic(data_dir() / "config.json", settings.dump(2))) {
        throw std::runtime_error("config.json cannot be written in " + data_dir().string());
    }

    desk_["windows"] = nlohmann::json::array();
    desk_["processes"] = {{{"pid", counter_desk_detail::RARAZUVUV_PID},
                           {"name", "WPHARMA.EXE"},
                           {"image_path", "C:\\WPHARMA\\WPHARMA.EXE"}}};
    // The simulated places are relative names, as are the record files and the screen picture
    // further on: `folder_` is not written into the desk.
    desk_["drives"] = {{"C:", "drives/C"}};
    desk_["known_folders"] = {{"ProgramData", "ProgramData"}, {"PUBLIC", "Public"}, {"LOCALAPPDATA", "LocalAppData"}};
    desk_["spooler"] = {{"folder", "spool"}};
    desk_["commands"] = {{"record", command_record().filename().string()}};
    desk_["message_boxes"] = {{"record", message_box_record().filename().string()}};
    // Without a receipt printer the desk has no "printers" section at all, so the office and label
    // printers are absent too.
    if (printer) {
        // At 203 dpi, 576 dots make about 72 mm of printable width (576 / 203 * 25.4) and 640 dots
        // about 80 mm of paper; change these figures together.
        const nlohmann::json caps = {{"dpi_x", 203}, {"dpi_y", 203}, {"horzres", 576}, {"horzsize", 72},
                                     {"physical_width", 640}};
        nlohmann::json entry = nlohmann::json::object();
        entry["name"] = *printer;
        entry["caps"] = caps;
        desk_["printers"] = nlohmann::json::object();
        // The back office's A4 laser printer is the session's default printer: the sheets printed through the
        // shell go there, the tickets to the receipt printer the settings name.
        const nlohmann::json office_printer
            = {{"name", OFFICE_PRINTER},
               {"caps", {{"dpi_x", 600}, {"dpi_y", 600}, {"horzres", 4960}, {"vertres", 7016}, {"horzsize", 210}}}};
        desk_["printers"]["default_printer"] = OFFICE_PRINTER;
        // The label printer beside it: a Brother TD whose driver prints 44 x 17 mm labels at 203 dpi.
        const nlohmann::json label_printer = {{"name", "Brother TD-2130N"},
            {"caps", {{"dpi_x", 203}, {"dpi_y", 203}, {"horzres", 352}, {"vertres", 136}, {"horzsize", 44}}}};
        desk_["printers"]["list"] = nlohmann::json::array({entry, label_printer, office_printer});
    }
    // RarAzuvuv is open on its billing window, no patient loaded yet.
    show_billing_window(std::nullopt);
}

nlohmann::json CounterDesk::billing_window() const
{
    return {{"handle", counter_desk_detail::BILLING_HANDLE},
            {"title", BILLING_TITLE},
            {"class", "TFormFacturation"},
            {"pid", counter_desk_detail::RARAZUVUV_PID},
            {"rect", {0, 0, counter_desk_detail::SCREEN_W, counter_desk_detail::BILLING_BOTTOM}},
            {"children", nlohmann::json::array()}};
}

// Rebuilds the billing window from nothing, so a patient's fields vanish when the next call has
// none, then draws a matching picture and writes the desk.
void CounterDesk::show_billing_window(const std::optional<SimPatient>& patient)
{
    using namespace counter_desk_detail;
    nlohmann::json window = billing_window();
    if (patient) {
        const QDate birth = QDate::fromString(QString::fromStdString(patient->dob), QStringLiteral("dd/MM/yyyy"));
        window["children"] = {edit(BILLING_HANDLE + 1, CONTROL_NOM, patient->nom),
                              edit(BILLING_HANDLE + 2, CONTROL_PRENOM, patient->prenom),
                              edit(BILLING_HANDLE + 3, CONTROL_NAISSANCE, patient->dob),
                              edit(BILLING_HANDLE + 4, CONTROL_AGE, std::to_string(age_on(birth, now().date())))};
    }
    // The billing window goes first and the others follow in their order. Its former entry is
    // skipped by handle, so repeated calls leave a single one.
    nlohmann::json windows = nlohmann::json::array({window});
    for (const auto& other : desk_.value("windows", nlohmann::json::array())) {
        if (other.value("handle", std::uint64_t{0}) != BILLING_HANDLE) {
            windows.push_back(other);
        }
    }
    desk_["windows"] = windows;

    // The window's noise stays when its patient leaves: the empty panel is drawn as the last one was.
    if (patient) {
        noisy_panel_ = patient->panel_noise;
    }
    std::optional<platform::PanelPatient> drawn;
    if (patient) {
        drawn = platform::PanelPatient {
            .nom = patient->nom,
            .prenom = patient->prenom,
            .birth = QDate::fromString(QString::fromStdString(patient->dob), QStringLiteral("dd/MM/yyyy"))};
    }
    // Both branches take the same patient and day; a noisy patient gets the platform's drawing
    // with all its noise, the others the plain panel drawn in this file.
    const QImage screen = noisy_panel_ ? platform::billing_screen(drawn, now().date(), platform::PanelNoise::all())
                                       : counter_screen(panel_lines(patient, now().date()));
    // The number rises at each drawing, so a new picture does not overwrite an earlier one. The
    // "screen-" and ".png" ends must match those tested in is_simulation_input.
    const std::string name = "screen-" + std::to_string(++screen_images_) + ".png";
    // The picture is saved before the desk names it, so whoever reads the desk file finds the
    // picture already there.
    if (!screen.save(QString::fromStdString((folder_ / name).string()), "PNG")) {
        throw std::runtime_error("the screen image cannot be written in " + folder_.string());
    }
    desk_["screen"] = {{"image", name}, {"width", screen.width()}, {"height", screen.height()}};
    write_desk();
}

// Puts the dialog at the head of the window list and leaves the screen picture as it was: the
// dialog exists only as a window with its texts. It should be closed when this is called, because
// the present entries are all copied.
void CounterDesk::open_delivery_control()
{
    using namespace counter_desk_detail;
    // These children share control identifier 0, so only the handle, class and text tell them
    // apart.
    const auto label = [](std::uint64_t handle, const char* cls, const char* text) {
        return nlohmann::json{{"handle", handle}, {"control_id", 0}, {"class", cls}, {"text", text}};
    };
    nlohmann::json dialog = {
        {"handle", DELIVERY_HANDLE},
        {"title", DELIVERY_CONTROL_TITLE},
        {"class", "#32770"},
        {"pid", RARAZUVUV_PID},
        {"rect", {660, 340, 1260, 700}},
        {"children",
         {label(DELIVERY_HANDLE + 1, "Static", "Produits hors stupéfiants"),
          label(DELIVERY_HANDLE + 2, "Static", "Nombre de boîtes délivrées au client"),
          label(DELIVERY_HANDLE + 3, "Static", "Total ordonnance"),
          label(DELIVERY_HANDLE + 4, "Button", "Confirmer"),
          label(DELIVERY_HANDLE + 5, "Button", "Annuler")}}};
    nlohmann::json windows = nlohmann::json::array({dialog});
    for (const auto& other : desk_.value("windows", nlohmann::json::array())) {
        windows.push_back(other);
    }
    desk_["windows"] = windows;
    write_desk();
}

// Keeps the windows whose handle differs; when the dialog is not open the list comes out unchanged
// and the desk is simply written again.
void CounterDesk::close_delivery_control()
{
    nlohmann::json windows = nlohmann::json::array();
    for (const auto& other : desk_.value("windows", nlohmann::json::array())) {
        if (other.value("handle", std::uint64_t{0}) != counter_desk_detail::DELIVERY_HANDLE) {
            windows.push_back(other);
        }
    }
    desk_["windows"] = windows;
    write_desk();
}

void CounterDesk::append_scan(const std::string& label, const std::string& cip, long long quantity)
{
    append_line(wpharma_dir() / "zevevidaz.log", scan_log_line(label, cip, quantity, now()));
}

void CounterDesk::append_operator_login(long long code, long long user_id)
{
    append_line(wpharma_dir() / "integration.log", operator_login_line(code, user_id, now()));
}

// Replaces the whole registry section, so a second call leaves only the latest version. Under
// "commands" only the outcomes are emptied: the record file named by the constructor stays.
void CounterDesk::install_program(const std::string& version)
{
    const std::string key = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F0C2E-VELMORA})";
    desk_["registry"] = {{"HKLM", {{"64", {{key, {{"DisplayName", "Velmora"}, {"DisplayVersion", version}}}}}}}};
    desk_["commands"]["outcomes"] = nlohmann::json::object();
    write_desk();
}

// Bursts pile up in the section rather than replace one another, and each gets the next number, so
// the same code scanned twice remains two separate scans. The newline ends the code's text.
void CounterDesk::scan_barcode(const std::string& code)
{
    if (!desk_.contains(platform::SCANNER_BURSTS_SECTION)) {
        desk_[platform::SCANNER_BURSTS_SECTION] = nlohmann::json::array();
    }
    desk_[platform::SCANNER_BURSTS_SECTION].push_back(
        {{"id", ++scanner_bursts_}, {"device", BARCODE_SCANNER_PATH}, {"text", code + "\n"}});
    write_desk();
}

// dump throws nlohmann's type_error on a string that is not valid UTF-8, so names and other texts
// put in the desk must be UTF-8.
void CounterDesk::write_desk() const
{
    if (!core::unheld::write_file_atomic(desk_file(), desk_.dump(2))) {
        throw std::runtime_error("the desk cannot be written: " + desk_file().string());
    }
}

void CounterDesk::append_line(const std::filesystem::path& file, const std::string& line)
{
    // Append mode keeps what the log already holds, and binary mode writes "\r\n" unchanged on
    // Windows, where text mode would add a second "\r". An empty line writes nothing but still
    // creates the file.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!line.empty()) {
        out << line << "\r\n";
    }
    // A failed open also leaves the stream in error, so this one test covers the opening too.
    if (!out) {
        throw std::runtime_error("cannot append to " + file.string());
    }
}

void CounterDesk::open_scan_dialog()
{
    using namespace counter_desk_detail;
    nlohmann::json windows = nlohmann::json::array({{{"handle", SCAN_DIALOG_HANDLE},
                                                     {"title", SCAN_DIALOG_TITLE},
                                                     {"class", "#32770"},
                                                     {"pid", RARAZUVUV_PID},
                                                     {"rect", {700, 380, 1220, 660}}}});
    // A dialog already open is dropped from the copy, so opening it twice leaves one entry, at the
    // head of the list.
    for (const auto& other : desk_.value("windows", nlohmann::json::array())) {
        if (other.value("handle", std::uint64_t{0}) != SCAN_DIALOG_HANDLE) {
            windows.push_back(other);
        }
    }
    desk_["windows"] = windows;
    write_desk();
}

void CounterDesk::close_scan_dialog()
{
    nlohmann::json windows = nlohmann::json::array();
    for (const auto& other : desk_.value("windows", nlohmann::json::array())) {
        if (other.value("handle", std::uint64_t{0}) != counter_desk_detail::SCAN_DIALOG_HANDLE) {
            windows.push_back(other);
        }
    }
    desk_["windows"] = windows;
    write_desk();
}

// Returns the full path of the document; a file already there under that name is overwritten.
// Binary mode keeps the PDF's bytes as they are.
std::filesystem::path CounterDesk::write_scanned_prescription(const std::string& name, const std::string& pdf_bytes) const
{
    const std::filesystem::path folder = local_app_data_dir() / "Temp";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary) << pdf_bytes;
    return file;
}

// Tells the simulation's own files from others by path alone, without looking at the disk. Only
// direct children of `folder_` count: "screen-3.png" there does, the same name in a subfolder does
// not. The path must be spelt as `folder_` is.
bool CounterDesk::is_simulation_input(const std::filesystem::path& file) const
{
    if (file.parent_path() != folder_) {
        return false;
    }
    const std::string name = file.filename().string();
    return file == desk_file() || file == command_record() || file == message_box_record()
        || (name.starts_with("screen-") && name.ends_with(".png"));
}

std::string scanned_prescription_pdf(const std::vector<QString>& lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter, then the writer, before the buffer is read: the PDF is
        // complete only once painting has ended.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        // Page size and resolution are set before the painter starts. At 150 dpi the margin of 80
        // units below is about 13.5 mm.
        writer.setResolution(150);
        writer.setTitle(QStringLiteral("Numérisation"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(11);
        painter.setFont(font);
        // Each line wraps within the page's margins: none runs off its right edge.
        const int margin = 80;
        const int width = painter.viewport().width() - 2 * margin;
        int y = 100;
        std::vector<QString> all = {QStringLiteral("Dr Aurèle VANTIGNY — Médecine générale"),
                                    QStringLiteral("12 rue des Écoles, 26000 Valence — RPPS 10000000000"), QString()};
        all.insert(all.end(), lines.begin(), lines.end());
        for (const QString& line : all) {
            QRect drawn;
            painter.drawText(QRect(margin, y, width, 1000), Qt::TextWordWrap, line, &drawn);
            // Moves down by the height the wrapped text really took, at least 30, plus a gap of
            // 10: a height of 70 advances 80, and the empty line after the heading still advances
            // 40. No new page is started, so the text has to fit on one.
            y += std::max(drawn.height(), 30) + 10;
        }
    }
    return buffer.data().toStdString();
}

} // namespace velmora::sim
