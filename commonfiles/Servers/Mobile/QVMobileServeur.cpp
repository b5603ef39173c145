#include "Servers/Mobile/QVMobileServeur.h"

#include "Servers/Mobile/MobileLog.h"
#include "Servers/Mobile/QVMobileSocket.h"

CQVMobileServeur::CQVMobileServeur() : CQVClientServer("CQVMobileServeur", mobile::kLogCategory, CQVMobileSocket::kSendTimeoutMs)
{
}

std::unique_ptr<CQVSocket> CQVMobileServeur::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    return std::make_unique<CQVMobileSocket>(*this, peer);
}
