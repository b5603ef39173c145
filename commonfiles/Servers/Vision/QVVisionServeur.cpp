/*
 * Supplies the base server with its name, log category and send timeout, and makes a
 * CQVVisionSocket, tied to this server, for each peer it accepts, after logging the address.
 */
#include "Servers/Vision/QVVisionServeur.h"

#include "Servers/Vision/QVVisionSocket.h"
#include "Servers/Vision/VisionLog.h"
#include "System/Log.h"

using vision::kLogCategory;

CQVVisionServeur::CQVVisionServeur() : CQVClientServer("CQVVisionServeur", kLogCategory, CQVVisionSocket::kSendTimeoutMs) {}

std::unique_ptr<CQVSocket> CQVVisionServeur::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    const std::string address = platform::FormatAddress(peer.address);
    QV_INFO(kLogCategory, "connection from %s", address.c_str());
    return std::make_unique<CQVVisionSocket>(*this, peer);
}
