/*
 * Builds the list of event codes, with translated descriptions, that suits a link's type and
 * format. ListEventTypes has SelectRows choose one of the constant tables, then copies its rows,
 * in table order, into strings that the caller owns. The tables are constants and there is no
 * other state here, so there is nothing to set up first. No event is checked against them here:
 * they only feed the list.
 */
#include "Alarm/QVAlarm.h"
#include "System/App/QVDico.h"

namespace
{

// One line of a table. Both members are views of string literals, which live as long as the
// program, so the tables can be constexpr. The order of the members matters twice: to the braces
// of the tables and to the names bound in ListEventTypes.
struct Row
{
    std::string_view code;
    // The French text is what Translate is given, so rewording it also changes what is looked up.
    std::string_view description;
};

// Translated on display.
constexpr Row kPFIGTypes[]{
    {"ALARM", "Alarme"},
};

// Translated on display.
constexpr Row kSIATypes[]{
    {"AT", "Coupure secteur"},
    {"AR", "Restauration coupure secteur"},
    {"BA", "Alarme intrusion"},
    {"BR", "Restauration alarme intusion"},
    {"BV", "Alarme vol confirmée"},
    {"BW", "Restauration alarme confirmée"},
    {"CL", "Mise en service"},
    {"CP", "Mise en service automatique"},
    {"FA", "Alarme Incendie"},
    {"FR", "Restauration alarme incendie"},
    {"GA", "Alarme gaz"},
    {"GR", "Restauration alarme gaz"},
    {"HA", "Alarme hold up"},
    {"HR", "Restauration alarme hold up"},
    {"KA", "Alarme défaut température"},
    {"KR", "Restauration défaut température"},
    {"MA", "Alarme médicale"},
    {"MR", "Restauration alarme médicale"},
    {"OA", "Mise hors service automatique"},
    {"OP", "Mise hors service"},
    {"PA", "Alarme agression"},
    {"PR", "Restauration alarme agression"},
    {"QA", "Alarme appel urgence"},
    {"QR", "Restauration alarme appel urgence"},
    {"RP", "Test cyclique"},
    {"TA", "Alarme autoprotection"},
    {"TR", "Restauration alarme autoprotection"},
    {"UA", "Alarme non typée"},
    {"UR", "Restauration alarme non typée"},
    {"YT", "Alarme défaut batterie basse"},
    {"YR", "Restauration alarme défaut batterie basse"},
    {"YX", "Alarme défaut général du système"},
    {"ZA", "Alarme froid"},
    {"ZR", "Restauration alarme froid"},
};

// These have no codes for the end of an alarm: the qualifier of the frame tells it.
// Translated on display.
constexpr Row kContactIDTypes[]{
    {"100", "Alarme médicale"},
    {"101", "Alarme appel urgence"},
    {"110", "Alarme incendie"},
    {"120", "Alarme agression"},
    {"121", "Alarme hold up"},
    {"130", "Alarme intrusion"},
    {"131", "Alarme intrusion périmétrique"},
    {"132", "Alarme intrusion intérieur"},
    {"137", "Autoprotection"},
    {"139", "Alarme vol confirmée"},
    {"140", "Alarme supervision"},
    {"151", "Alarme gaz"},
    {"152", "Alarme technique"},
    {"158", "Alarme défaut température"},
    {"301", "Coupure secteur"},
    {"302", "Batterie basse"},
    {"309", "Alarme défaut batterie basse"},
    {"400", "Mise en service / Mise hors service"},
    {"403", "Mise en service auto / Mise hors service auto"},
    {"602", "Test cyclique"},
};

// Translated on display.
constexpr Row kIMMIXTypes[]{
    {"MotionDetected", "Détection de mouvement"},
    {"VideoLoss", "Perte vidéo"},
    {"InputAlarm", "Alarme d'entrée"},
    {"CounterChanged", "Changement compteur"},
    {"SensorAlarm", "Capteur d'alarme"},
    {"AccessGranted", "Accès autorisé"},
    {"AccessDenied", "Accès interdit"},
    {"IntruderDetected", "Intrusion"},
    {"DoorForced", "Porte forcée"},
    {"FireAlarm", "Alarme incendie"},
    {"PanicAlarm", "Alarme panique"},
    {"Duress", "Contrainte"}, // not translated: the code
    {"DeviceArm", "Périphérique armé"},
    {"DeviceDisarm", "Périphérique désarmé"},
    {"TamperAlarm", "Alarme altération"},
    {"HDDFull", "Disque plein"},
    {"DeviceShutdown", "Arrêt périphérique"},
    {"DevicePowerup", "Démarrage périphérique"},
    {"DeviceInvalidLogin", "Erreur authentification périphérique"},
    {"SystemEvent", "Evénement système"},
    {"TestAlarm", "Test alarme"},
    {"PersonDetected", "Personne détectée"},
    {"VehicleDetected", "Véhicule détecté"},
    {"ObjectDetected", "Objet détecté"},
    {"UnknownAlarm", "Alarme inconnue"},
    {"ObjectEntered", "Objet entré"},
    {"ObjectExited", "Objet sorti"},
    {"ObjectAppeared", "Objet apparu"},
    {"ObjectDisappeared", "Objet disparu"},
    {"ObjectStopped", "Objet arrêté"},
    {"ObjectDwell", "Objet présent"},
    {"ObjectDirection", "Objet dirigé"},
};

// A span lets tables of different lengths share one return type, and it stays valid after the
// return because the tables have static storage.
std::span<const Row> SelectRows(AlarmType type, SIAFormat format)
{
    if (type == AlarmType::PFIG)
        return kPFIGTypes;
    if (type == AlarmType::IMMIX)
        return kIMMIXTypes;
    // The format splits SIA into two code sets: an intrusion alarm is "BA" with DCS and "130" with
    // ContactID.
    if (type == AlarmType::SIA && format == SIAFormat::DCS)
        return kSIATypes;
    if (type == AlarmType::SIA && format == SIAFormat::ContactID)
        return kContactIDTypes;
    // Reached for None, and for a type or SIA format with a value outside the enumerators. The
    // caller then gets an empty list, not an error.
    return {};
}

} // namespace

std::vector<CQVAlarm::TEventType> CQVAlarm::ListEventTypes(AlarmType type, SIAFormat format)
{
    std::vector<TEventType> types;
    // Translation takes place on each call, not once for the tables, and the code is copied
    // because TEventType holds strings, not views.
    for (const auto& [code, description] : SelectRows(type, format))
        types.push_back({std::string(code), Translate(description)});
    return types;
}
