/*
 * Builds the text that a user reads for an I/O point from up to three parts: the kind in words,
 * the point's name and its owner. The kind is found by matching the point's type name against a
 * table of keywords, then against a table of vendors, and is the raw type name when neither knows
 * it. The owner is the name that the point gives, completed with a stream's name out of the
 * application's device list. An empty name or owner leaves out its quotes or brackets too.
 */
#include "Pages/PointLabel.h"

#include "App/QVMyApp.h"
#include "Bubble/IO/QVIOBasic.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/App/QVDico.h"

#include <span>

namespace
{

// Serves both tables below: KindWords translates the words of the general one and takes a vendor's
// as they stand.
struct PointKind
{
    // Written without a dot at its end, since Begins tests for the dot itself.
    std::string_view keyword;
    std::string_view words; // translated on display
};

// Looked up by the longest keyword that begins the point's type name; the rest of the type name (an event of a vendor's
// analysis) follows the words.
constexpr PointKind kPointKinds[] = {
    {"input", "Entrée"},
    {"output", "Sortie"},
    {"vinput", "Entrée virtuelle"},
    {"voutput", "Sortie virtuelle"},
    {"anainput", "Entrée analogique"},
    {"anaoutput", "Sortie analogique"},
    {"calendar", "Calendrier"},
    {"preset", "Préposition"},
    {"guardtour", "Ronde"},
    {"connection", "Connexion du flux"},
    {"device.connect", "Connexion du périphérique"},
    {"motion", "Détection de mouvement"},
    {"sound", "Détection sonore"},
    {"videoalert", "Alerte vidéo"},
    {"system.record.data_lost", "Perte de données d'enregistrement"},
    {"system.record.write_error", "Erreur d'écriture d'enregistrement"},
    {"system.default", "Défaut système"},
    {"notification.in", "Notification reçue"},
    {"notification.out", "Notification envoyée"},
    {"ticket", "Ticket de caisse"},
    {"ticket.transaction", "Ticket de caisse : transaction"},
    {"ticket.price.change", "Ticket de caisse : changement de prix"},
    {"ticket.price.permanentchange", "Ticket de caisse : changement de prix permanent"},
    {"ticket.stock.change", "Ticket de caisse : changement de stock"},
    {"ticket.other", "Ticket de caisse : autre événement"},
    {"ticket.return", "Ticket de caisse : retour d'article"},
    {"ticket.quantity.change", "Ticket de caisse : changement de quantité"},
    {"ticket.removeline", "Ticket de caisse : ligne supprimée"},
    {"ticket.price.discount", "Ticket de caisse : remise"},
    {"ticket.opencash", "Ticket de caisse : ouverture du tiroir-caisse"},
    {"ticket.removeticket", "Ticket de caisse : ticket supprimé"},
    {"ticket.manual.change", "Ticket de caisse : modification manuelle"},
    {"ticket.dispense.error", "Ticket de caisse : erreur de distribution"},
    {"ticket.cancel.change", "Ticket de caisse : modification annulée"},
    {"ticket.differentiel", "Ticket de caisse : différentiel"},
    {"ticket.collect", "Ticket de caisse : collecte"},
    {"ticket.opendoor", "Ticket de caisse : ouverture de porte"},
    {"ticket.replenishment.ok", "Ticket de caisse : réapprovisionnement validé"},
    {"ticket.replenishment.cancel", "Ticket de caisse : réapprovisionnement annulé"},
    {"ticket.cash.out", "Ticket de caisse : sortie de caisse"},
    {"ticket.cash.change", "Ticket de caisse : changement de caisse"},
    {"ticket.sale", "Ticket de caisse : vente"},
    {"ticket.billing.cancel", "Ticket de caisse : facturation annulée"},
    {"ticket.narcotic", "Ticket de caisse : stupéfiant"},
    {"ticket.cashing.return", "Ticket de caisse : retour d'encaissement"},
    {"ticket.free", "Ticket de caisse : libre"},
    {"ticket.undefined", "Ticket de caisse : indéfini"},
    {"plate.recognized", "Plaque reconnue"},
    {"plate.unrecognized", "Plaque non reconnue"},
};

// Vendors' analyses keep their own names.
constexpr PointKind kVendorKinds[] = {
    {"acic", "ACIC"},
    {"bosch", "Bosch"},                      // not translated
    {"canon", "Canon"},                      // not translated
    {"axis", "Axis"},                        // not translated
    {"quorvane", "Quorvane"},                // not translated
    {"digitalbarriers", "Digital Barriers"}, // not translated
};

// The keyword must stop where a part of the type name stops: "input" begins "input" and "input.a",
// but not "inputs". The sizes are compared before the character is read, because a type equal to
// the keyword has no character at that index.
bool Begins(std::string_view type, std::string_view keyword)
{
    return type.starts_with(keyword) && (type.size() == keyword.size() || type[keyword.size()] == '.');
}

// Null when no row matches. The whole table is scanned, so the order of its rows does not matter:
// "ticket.price.change" matches both "ticket" and its own row, and the longer one wins wherever it
// stands.
const PointKind* FindKind(std::string_view type, std::span<const PointKind> kinds)
{
    const PointKind* found = nullptr;
    for (const PointKind& kind : kinds)
    {
        if (Begins(type, kind.keyword) && (!found || kind.keyword.size() > found->keyword.size()))
            found = &kind;
    }
    return found;
}

// The general table is asked first, and a vendor's row counts only when nothing there matches. An
// unknown type comes back whole, so a new kind of point still shows something before it gets a
// row.
std::string KindWords(std::string_view type)
{
    const PointKind* kind = FindKind(type, kPointKinds);
    std::string words;
    if (kind)
        words = Translate(kind->words);
    else if ((kind = FindKind(type, kVendorKinds)))
        words = kind->words;
    else
        return std::string(type);
    // The rest starts with the dot that Begins found, which substr(1) drops: "motion.zone.a"
    // leaves ".zone.a" and adds " zone.a" to the words. An exact match leaves nothing to add.
    if (const std::string_view event = type.substr(kind->keyword.size()); !event.empty())
        words.append(" ").append(event.substr(1));
    return words;
}

// A device's own points carry its label, which two cameras at one address share: the name of its first stream, as the tree shows
// it, tells them apart.
std::string GetOwnerText(const CQVIOBasic& point)
{
    std::string owner = point.GetOwnerName();
    // Without an application of this class the cast gives null, and the label falls back on the
    // owner's plain name.
    const auto* app = dynamic_cast<const CQVMyApp*>(GetApp());
    if (!app || point.GetOwnerGUID().IsNull())
        return owner;
    for (const auto& device : app->GetDeviceList())
    {
        // Only the device whose GUID is the owner's is asked for its first stream. A point owned
        // by something other than a device matches none and keeps its plain owner name.
        const CQVVideoBasic* stream = device->GetGUID() == point.GetOwnerGUID() ? device->GetVideoList(0)->GetHead() : nullptr;
        // A stream "Entrance" on a device "cam0" gives "Entrance, cam0"; without an owner name the
        // stream stands alone, with no comma.
        if (stream && !stream->GetName().empty())
            return owner.empty() ? stream->GetName() : stream->GetName() + ", " + owner;
    }
    return owner;
}

} // namespace

std::string GetPointLabel(const CQVIOBasic& point)
{
    std::string label = KindWords(point.GetTypeName());
    if (const std::string name = point.GetName(); !name.empty())
        label.append(" \"").append(name).append("\"");
    if (const std::string owner = GetOwnerText(point); !owner.empty())
        label.append(" (").append(owner).append(")");
    return label;
}
