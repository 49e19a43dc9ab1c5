/*
 * Builds the printer's byte stream for a ticket by appending commands and encoded text to one
 * TicketBytes buffer. render sets the printer up, then calls the section writers in printed order;
 * the advice, product, mention and eligibility writers return before their separator when they
 * have nothing to print. Text passes through line, which sanitises and encodes it, while commands
 * and QR bytes go in through raw. Bold, double height and centring stay on in the printer until
 * another command changes them, so whatever is switched on must be switched off again before the
 * next section.
 */
#include "ticket_printer/escpos.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QString>

#include "core/qr_matrix.h"
#include "core/values.h"
#include "ticket_printer/text.h"
#include "ticket_printer/text_wrap.h"

namespace velmora::ticket_printer::escpos {

namespace {

constexpr std::string_view TWO_SPACES = "  ";

// Goes through QString so that accented letters change too, "é" becoming "É"; working byte by byte
// would miss them, as they take several bytes in UTF-8.
std::string upper_case(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

const nlohmann::json& field(const nlohmann::json& record, const char* key) {
    return core::member_or_null(record, key);
}

// A value printed for itself must be a text.
const std::string& printed_text(const nlohmann::json& value, const char* what) {
    if (!value.is_string()) {
        throw RenderError(std::string("valeur imprimée qui n'est pas un texte : ") + what);
    }
    // The reference points into the JSON value itself, so it must not outlive the record.
    return value.get_ref<const std::string&>();
}

// The bytes of one ticket under construction, at a fixed column count.
class TicketBytes {
public:
    explicit TicketBytes(int cols) : cols_(cols) {}

    // Nothing is sanitised or encoded here, so ticket text must go through line or block instead.
    void raw(std::string_view bytes) { out_.append(bytes); }

    // One printed line: the sanitised text in code page 850 and LF; never wrapped.
    void line(std::string_view text) {
        // Text coming from block has already been sanitised once; a second pass must leave it
        // unchanged, or the widths counted there no longer hold.
        out_ += encode_cp850(sanitize_for_cp850(text));
        out_ += '\n';
    }

    // A block wrapped to the columns left after `indent`, the indent repeated on every line; nothing at all for
    // a blank text.
    void block(std::string_view text, std::string_view indent = {}) {
        if (is_blank(to_code_points(text))) {
            return;
        }
        // Sanitising comes before wrapping because a replacement may change the number of
        // characters, and the wrap has to count those that are printed.
        const std::u32string sanitized = to_code_points(sanitize_for_cp850(text));
        const auto indent_length = static_cast<int>(utf8_length(indent));
        // With 42 columns and a two-space indent the text gets 40. The floor of 1 keeps a paper
        // narrower than the indent from giving a negative number, which the cast would turn into a
        // huge width.
        const auto width = static_cast<std::size_t>(std::max(1, cols_ - indent_length));
        for (const auto& wrapped : wrap_text(sanitized, width)) {
            line(std::string(indent) + to_utf8(wrapped));
        }
    }

    // Emphasis spans all the wrapped lines. For a blank text only the two commands are sent, and
    // no line is printed.
    void bold_block(std::string_view text, std::string_view indent = {}) {
        raw(BOLD_ON);
        block(text, indent);
        raw(BOLD_OFF);
    }

    void bold_line(std::string_view text) {
        raw(BOLD_ON);
        line(text);
        raw(BOLD_OFF);
    }

    void separator() {
        // A negative column count would become an enormous length in the cast, hence the floor of
        // 0.
        out_.append(static_cast<std::size_t>(std::max(0, cols_)), '-');
        out_ += '\n';
    }

    // Moves the buffer out, so this must be the last call on the object.
    std::string take() { return std::move(out_); }

private:
    int cols_;
    std::string out_;
};

// Relies on render having centred the output. Double height leaves the character width alone, so
// the name still has all the columns, but line does not wrap it.
void render_header(TicketBytes& out, const Ticket& ticket) {
    const std::string name = ticket.pharmacy_name();
    out.raw(BOLD_ON);
    out.raw(DBL_H);
    out.line(name.empty() ? std::string("PHARMACIE - CONSEIL") : upper_case(name));
    out.raw(NORMAL);
    out.raw(BOLD_OFF);
    // Without a name the address and phone are left out too, even when they are set.
    if (name.empty()) {
        return;
    }
    out.block(ticket.pharmacy_address());
    if (const std::string phone = ticket.pharmacy_phone(); !phone.empty()) {
        out.line("Tel : " + phone);
    }
}

void render_free_advice(TicketBytes& out, const Ticket& ticket) {
    if (ticket.conseils_gratuit.empty()) {
        return;
    }
    out.separator();
    out.bold_line("NOS CONSEILS");
    for (const AdviceGroup& group : conseils_par_origine(ticket.conseils_gratuit)) {
        // A group with no origin, or an empty one, gets no heading; its advice follows as plain
        // dashed lines.
        if (group.origin && !group.origin->empty()) {
            out.bold_block("En lien avec : " + *group.origin);
        }
        for (const std::string& text : group.texts) {
            out.block("- " + text);
        }
    }
}

void render_product(TicketBytes& out, const nlohmann::json& product) {
    if (!product.is_object()) {
        // One malformed entry stops the whole ticket; it is not skipped.
        throw RenderError("produit conseillé mal formé : " + core::py_value_text(product));
    }
    if (const auto& name = field(product, "produit_nom"); core::truthy(name)) {
        out.bold_block("- " + core::py_value_text(name));
    }
    if (const auto origin = conseil_payant_origin(product); origin && !origin->empty()) {
        out.block("En lien avec : " + *origin, TWO_SPACES);
    }
    if (const auto& phrase = field(product, "phrase"); core::truthy(phrase)) {
        // The phrase is printed as it stands and must be a text, whereas name, dosage and price
        // are converted by py_value_text.
        out.block(printed_text(phrase, "phrase"), TWO_SPACES);
    }
    if (const auto& dosage = field(product, "produit_posologie"); core::truthy(dosage)) {
        out.block("Posologie : " + core::py_value_text(dosage), TWO_SPACES);
    }
    if (const auto& price = field(product, "produit_prix"); core::truthy(price)) {
        out.block("Prix : " + core::py_value_text(price), TWO_SPACES);
    }
}

void render_products(TicketBytes& out, const Ticket& ticket) {
    if (ticket.conseils_payant.empty()) {
        return;
    }
    out.separator();
    out.bold_line("PRODUITS CONSEILLES");
    for (const nlohmann::json& product : ticket.conseils_payant) {
        render_product(out, product);
    }
}

void render_mentions(TicketBytes& out, const Ticket& ticket) {
    if (ticket.mentions.empty()) {
        return;
    }
    out.separator();
    for (const std::string& mention : ticket.mentions) {
        out.bold_block(mention);
    }
}

void render_eligibilities(TicketBytes& out, const Ticket& ticket) {
    if (ticket.eligibilities.empty()) {
        return;
    }
    out.separator();
    // The printer obeys a justification command only at the start of a line. This holds here
    // because the separator just sent ends in a line feed.
    out.raw(ALIGN_C);
    out.bold_line(upper_case(ticket.eligibility_header()));
    out.raw(ALIGN_L);
    const nlohmann::json texts = ticket.eligibility_texts();
    for (const nlohmann::json& eligibility : ticket.eligibilities) {
        for (const TicketLine& printed : eligibility_lines(eligibility, texts)) {
            if (printed.bold) {
                out.bold_block(printed.text);
            } else {
                out.block(printed.text);
            }
        }
    }
    if (const std::string footer = ticket.eligibility_footer(); !footer.empty()) {
        out.raw(ALIGN_C);
        out.line(footer);
        out.raw(ALIGN_L);
    }
}

void render_qr_blocks(TicketBytes& out, const Ticket& ticket, const QrEncoder& encoder) {
    for (const QrBlock& qr : ticket.qr_blocks()) {
        out.raw(ALIGN_C);
        if (!qr.title.empty()) {
            out.bold_line(qr.title);
        }
        if (!qr.subtitle.empty()) {
            out.block(qr.subtitle);
        }
        if (!qr.url.empty()) {
            out.raw(encoder(qr.url, RENDER_QR_MODULE_SIZE));
        } else {
            out.line(qr.message);
        }
        // Leaves space under the block and puts the ALIGN_L that follows at the start of a line.
        out.raw("\n");
        out.raw(ALIGN_L);
    }
}

} // namespace

int cols_for_width(std::optional<double> width_mm) {
    // 58 mm gives 30.45, cut to 30 columns; 40 mm gives about 21, raised to 24. Testing the range
    // first keeps NaN and huge widths away from the cast to int.
    if (width_mm && *width_mm > 0.0 && *width_mm < 120.0) {
        return std::max(24, static_cast<int>(std::trunc(*width_mm * 0.525)));
    }
    return DEFAULT_COLS;
}

std::string qr_block(std::string_view url, int module_size) {
    if (!core::fits_qr_symbol(url)) {
        throw RenderError("QR code refusé : " + std::to_string(url.size())
                          + " octets, plus qu'un QR code n'en contient");
    }
    const auto n = static_cast<char>(std::clamp(module_size, 1, 16));
    // The length sent to the printer also counts the three bytes 31 50 30 that precede the URL.
    const std::size_t stored = url.size() + 3;
    std::string out;
    out.reserve(url.size() + 40);
    // detail::bytes keeps the zero bytes of these literals; appending the bare literal would stop
    // at the first one, inside the length field.
    out.append(detail::bytes("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00")); // model 2
    out.append(detail::bytes("\x1d\x28\x6b\x03\x00\x31\x43"));         // module size
    out += n;
    out.append(detail::bytes("\x1d\x28\x6b\x03\x00\x31\x45\x31")); // error correction M
    out.append(detail::bytes("\x1d\x28\x6b"));                     // store the data
    // Low byte first: a 300-byte URL stores 303, sent as 47 then 1 (47 + 1 x 256).
    out += static_cast<char>(stored % 256);
    out += static_cast<char>((stored / 256) % 256);
    out.append(detail::bytes("\x31\x50\x30"));
    out.append(url);
    out.append(detail::bytes("\x1d\x28\x6b\x03\x00\x31\x51\x30")); // print the symbol
    return out;
}

std::string render(const Ticket& ticket, int cols, std::optional<QDateTime> now, QrEncoder qr_encoder) {
    const QrEncoder encoder = qr_encoder ? std::move(qr_encoder) : QrEncoder(&qr_block);
    const QDateTime when = now ? *now : QDateTime::currentDateTime();
    TicketBytes out(cols);

    // INIT resets the printer's modes, so it has to come before the code page and justification;
    // the code page in turn must be set before any text.
    out.raw(INIT);
    out.raw(CP850);
    out.raw(ALIGN_C);
    render_header(out, ticket);

    out.raw(ALIGN_L);
    out.separator();
    out.line("Date : " + when.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString());

    render_free_advice(out, ticket);
    render_products(out, ticket);
    render_mentions(out, ticket);
    render_eligibilities(out, ticket);

    out.separator();
    out.raw(ALIGN_C);
    out.line(ticket.footer_message());
    out.raw(ALIGN_L);

    render_qr_blocks(out, ticket, encoder);

    // The feed carries the last printed line past the cutter before the cut.
    out.raw(FEED);
    out.raw(CUT);
    return out.take();
}

} // namespace velmora::ticket_printer::escpos
