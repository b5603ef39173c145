// The inputs of the analytics connectors and of the tills. Their owner sets the event type, which selects the keyword.
// QVIOBasic.h has the threads and locks.
#pragma once

#include "Bubble/IO/QVInputs.h"

// Motion and activity detection keep their state; every other event is a pulse.
class CQVIOACIC : public CQVInputLogicMono
{
public:
    CQVIOACIC();

    std::string_view GetClassName() const override { return "CQVIOACIC"; }
    std::string GetTypeName() const override;
    bool WriteOut() override;
};

// The event type is one bit of the camera's alarm word.
class CQVIOBoschTD : public CQVInputLogic
{
public:
    CQVIOBoschTD() { SetKeyword("bosch"); }

    std::string_view GetClassName() const override { return "CQVIOBoschTD"; }
    std::string GetTypeName() const override;
};

class CQVIOCanonIF : public CQVInputLogic
{
public:
    CQVIOCanonIF() { SetKeyword("canon"); }

    std::string_view GetClassName() const override { return "CQVIOCanonIF"; }
    std::string GetTypeName() const override;
};

class CQVIOTicketCaisse : public CQVInputLogicMono
{
public:
    CQVIOTicketCaisse() { SetKeyword("ticket"); }

    std::string_view GetClassName() const override { return "CQVIOTicketCaisse"; }
    std::string GetTypeName() const override;
};

// The input of one scenario of a perimeter engine, whose event type is saved with it.
class CQVIOScenario : public CQVInputLogic
{
public:
    std::string GetTypeName() const override;

    void Exchange(SettingsArchive& archive) override;

protected:
    CQVIOScenario(std::string_view keyword, const char* typeKey, bool detectsFaces);

private:
    const char* m_typeKey;
    bool m_detectsFaces; // face detection then takes type 0, ahead of the others
};

class CQVIOAxisPD : public CQVIOScenario
{
public:
    CQVIOAxisPD() : CQVIOScenario("axis", "AXISPD_TYPE", false) {}
    std::string_view GetClassName() const override { return "CQVIOAxisPD"; }
};

class CQVIOQuorvane : public CQVIOScenario
{
public:
    CQVIOQuorvane() : CQVIOScenario("quorvane", "QUORVANE_TYPE", true) {}
    std::string_view GetClassName() const override { return "CQVIOQuorvane"; }
};

class CQVIOSafeZone : public CQVIOScenario
{
public:
    CQVIOSafeZone() : CQVIOScenario("digitalbarriers", "SAFEZONE_TYPE", false) {}
    std::string_view GetClassName() const override { return "CQVIOSafeZone"; }
};
