/*
 * Turns the numeric event type of an analytics or till input into a dotted keyword such as
 * "canon.movingobject". The GetTypeName overrides share NameEvent, which uses the type as a
 * position in a table, so moving an entry changes what a type means. ACIC inputs also hold back
 * WriteOut for two types, and scenario inputs load and save their type with their settings.
 */
#include "Bubble/IO/QVEventInputs.h"

#include <array>
#include <bit>
#include <span>

namespace
{

// Each table lists its events in the order of their types.
constexpr std::array kACICEvents{
    "undefined", "motiondetection", "activitydetection", "crossingdetection", "multiplecrossingdetection", "stationary", "test"};
// These two are positions in kACICEvents and must follow it if its order changes.
constexpr int32_t kACICMotion = 1;
constexpr int32_t kACICActivity = 2;

constexpr std::array kBoschEvents{"referencecheck", "signalloss",   "imageblurry",  "signalnoisy",
                                  "signaldark",     "signalbright", "globalchange", "motion"};
constexpr int kBoschFirstBit = 8;

constexpr std::array kCanonEvents{"undefined",     "movingobject",    "abandonedobject",
                                  "removedobject", "cameratampering", "crossingdetection"};

// Face detection must stay first, because engines without it skip exactly that entry.
constexpr std::array kScenarios{"facedetection", "intrusion", "zone-crossing", "loitering", "conditional"};

// The empty first entry makes type 0 read as plain "ticket", without a dot.
constexpr std::array kTicketEvents{"",
                                   "transaction",
                                   "price.change",
                                   "price.permanentchange",
                                   "stock.change",
                                   "other",
                                   "return",
                                   "quantity.change",
                                   "removeline",
                                   "price.discount",
                                   "opencash",
                                   "removeticket",
                                   "manual.change",
                                   "dispense.error",
                                   "cancel.change",
                                   "differentiel",
                                   "collect",
                                   "opendoor",
                                   "replenishment.ok",
                                   "replenishment.cancel",
                                   "cash.out",
                                   "cash.change",
                                   "sale",
                                   "billing.cancel",
                                   "narcotic",
                                   "cashing.return",
                                   "free"};

std::string NameEvent(std::string keyword, std::span<const char* const> events, int index, std::string_view unknown = "undefined")
{
    // The size is taken as signed, so that a negative index compares correctly and falls to the
    // unknown name.
    const std::string_view event = index >= 0 && index < std::ssize(events) ? events[index] : unknown;
    return event.empty() ? keyword : keyword.append(".").append(event);
}

} // namespace

CQVIOACIC::CQVIOACIC()
{
    SetKeyword("acic");
    SetEventType(0);
}

std::string CQVIOACIC::GetTypeName() const
{
    return NameEvent("acic", kACICEvents, GetEventType());
}

bool CQVIOACIC::WriteOut()
{
    const int32_t type = GetEventType();
    // For motion and activity the base is not called: the raw side keeps its value and the answer
    // is that nothing changed.
    return type != kACICMotion && type != kACICActivity && CQVInputLogicMono::WriteOut();
}

std::string CQVIOBoschTD::GetTypeName() const
{
    // The bit functions accept only unsigned types.
    const auto bit = static_cast<uint32_t>(GetEventType());
    // A type of 32768 has only bit 15 set, which gives 15 - 8 = 7, "bosch.motion". Zero, several
    // bits at once or a bit outside 8 to 15 give "bosch.undefined".
    return NameEvent("bosch", kBoschEvents, std::has_single_bit(bit) ? std::countr_zero(bit) - kBoschFirstBit : -1);
}

std::string CQVIOCanonIF::GetTypeName() const
{
    return NameEvent("canon", kCanonEvents, GetEventType());
}

std::string CQVIOTicketCaisse::GetTypeName() const
{
    return NameEvent("ticket", kTicketEvents, GetEventType());
}

CQVIOScenario::CQVIOScenario(std::string_view keyword, const char* typeKey, bool detectsFaces)
    : m_typeKey(typeKey), m_detectsFaces(detectsFaces)
{
    SetKeyword(keyword);
}

std::string CQVIOScenario::GetTypeName() const
{
    // Type 0 is "facedetection" when faces are detected and "intrusion" otherwise. An unknown type
    // yields the bare keyword, not "undefined".
    return NameEvent(CQVInputLogic::GetTypeName(), std::span(kScenarios).subspan(m_detectsFaces ? 0 : 1), GetEventType(), "");
}

void CQVIOScenario::Exchange(SettingsArchive& archive)
{
    CQVInputLogic::Exchange(archive);
    // Starts from the current type, so the same call serves saving and loading; only loading
    // stores the result.
    int32_t type = GetEventType();
    archive.Value({m_typeKey, "type"}, type);
    if (archive.IsLoading())
        SetEventType(type);
}
