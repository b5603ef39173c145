/*
 * Turns the outcome of a start into the text shown to the operator. The error gives the first
 * sentence, and the details follow on lines of their own: the port with its holders, the missing
 * privilege, the advice. Each detail depends on its own field and not on the error, so the text is
 * empty only when all of them are unset.
 */
#include "App/ServerStart.h"

#include "System/App/QVDico.h"
#include "System/Text/Format.h"

namespace
{

std::string DescribeError(ServerError error)
{
    switch (error)
    {
    // Leaves the switch for the empty text below. There is no default label, so a compiler that
    // warns about switches can point out a new error without a sentence.
    case ServerError::None: break;
    case ServerError::Storage: return Translate("Démarrage de l'archivage impossible ! Vérifiez la configuration.");
    case ServerError::VisionV3Port:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port vision V3. Ce port ne doit pas être "
                         "utilisé par une autre appplication.");
    case ServerError::MobilePort:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port mobile. Ce port ne doit pas être "
                         "utilisé par une autre appplication.");
    case ServerError::HttpPort:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port HTTP. Ce port ne doit pas être "
                         "utilisé par une autre appplication.");
    case ServerError::RealTimePort:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port vision. Ce port ne doit pas être "
                         "utilisé par une autre appplication.");
    case ServerError::NotificationPort:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port de notification TCP. Ce port ne doit pas "
                         "être utilisé par une autre appplication.");
    case ServerError::RtspPort:
        return Translate("Le serveur ne peut pas démarrer ! Vérifier le numéro de port RTSP. Ce port ne doit pas être "
                         "utilisé par une autre appplication.");
    }
    return {};
}

} // namespace

std::string TServerStart::GetMessage() const
{
    std::string message = DescribeError(error);
    // Zero means that no port was involved. Holders are shown only behind a port number, so
    // holders without a port are dropped.
    if (port != 0)
    {
        message += "\n" + Translate("Port TCP") + Format(" %d", port);
        if (!holders.empty())
            message += std::string(GetLabelSeparator()) + Translate("pris par") + " " + holders;
    }
    if (lacksPrivilege)
        message += "\n" + Translate("Ce port est libre, mais le programme n'a pas le droit de l'ouvrir (CAP_NET_BIND_SERVICE).");
    if (!advice.empty())
        message += "\n" + advice;
    return message;
}
