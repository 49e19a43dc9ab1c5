// The card worker's lines as the service reads them, and the card's identification document. Properties:
// - a line is either understood or refused with a ProtocolFault or an InvalidValue whose message is a bare code
//   ("invalid_event", "invalid_name", ...): no other exception, and no refusal that quotes the line;
// - a card holds 1 to MAX_PEOPLE people whose names are trimmed, 1 to MAX_NAME_LENGTH code points long, and whose
//   birth date is a real date from 1900 to today; a removal's generation is at least 1;
// - the document reader keeps the same limits, whatever XML it is given.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QDate>
#include <QList>
#include <QString>

#include "fuzz_support.h"
#include "identity/vitale/identity.h"
#include "identity/vitale/worker_line.h"

namespace {

bool is_bare_code(std::string_view message)
{
    if (message.empty()) {
        return false;
    }
    for (const char c : message) {
        if (!((c >= 'a' && c <= 'z') || c == '_')) {
            return false;
        }
    }
    return true;
}

void check_people(const std::vector<velmora::identity::vitale::Person>& people, const QDate& today)
{
    using velmora::fuzz::check;
    namespace vitale = velmora::identity::vitale;
    check(!people.empty() && people.size() <= vitale::MAX_PEOPLE, "a card holds 1 to MAX_PEOPLE people");
    for (const auto& person : people) {
        for (const QString* name : {&person.nom(), &person.prenom()}) {
            const auto length = name->toUcs4().size();
            check(length >= 1 && length <= vitale::MAX_NAME_LENGTH, "a name holds 1 to MAX_NAME_LENGTH code points");
            check(*name == name->trimmed(), "a name is trimmed");
        }
        check(person.birth_date().isValid() && person.birth_date().year() >= 1900 && person.birth_date() <= today,
              "a birth date is a real date from 1900 to today");
    }
}

template <class Read>
void expect_bare_refusals(Read read)
{
    try {
        read();
    } catch (const velmora::identity::vitale::ProtocolFault& fault) {
        velmora::fuzz::check(is_bare_code(fault.what()), "a protocol refusal is a bare code");
    } catch (const velmora::identity::vitale::InvalidValue& refusal) {
        velmora::fuzz::check(is_bare_code(refusal.what()), "a value refusal is a bare code");
    } catch (const std::exception&) {
        velmora::fuzz::property_broken("a refusal is a ProtocolFault or an InvalidValue");
    }
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace vitale = velmora::identity::vitale;
    velmora::fuzz::FuzzInput input(data, size);
    const bool handshake_done = input.flag();
    const std::string line(input.rest());
    const QDate today = QDate::currentDate();

    expect_bare_refusals([&] {
        const vitale::LineMeaning meaning = vitale::interpret_line(line, handshake_done);
        if (const auto* card = std::get_if<vitale::CardEvent>(&meaning)) {
            check(handshake_done, "a card comes only after the handshake");
            check_people(card->people, today);
        } else if (const auto* removed = std::get_if<vitale::RemovedEvent>(&meaning)) {
            check(removed->generation >= 1, "a removal's generation is at least 1");
        } else if (std::holds_alternative<vitale::Handshake>(meaning)) {
            check(!handshake_done, "the handshake comes first and once");
        }
    });
    expect_bare_refusals([&] {
        const QString xml = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        check_people(vitale::people_from_xml(xml, today), today);
    });
    return 0;
}
