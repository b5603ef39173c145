// The base of the I/O modules: the contacts and analog points of a device. A driver's thread writes the raw side of the inputs
// and reads that of the outputs. The device owns the module and the module its points, which are made when it is attached.
#pragma once

#include "Bubble/IO/QVOutputs.h"
#include "Bubble/QVFluxBasic.h"
#include "Periphs/QVListFlux.h"
#include "System/Containers/QVVector.h"

class CQVModuleIOBasic : public CQVFluxBasic
{
public:
    CQVModuleIOBasic();

    std::string_view GetClassName() const override { return "CQVModuleIOBasic"; }
    void SetDevice(CQVPeriphBasic* device) override; // makes the points that the device's descriptor counts
    void SetGUID(CQVGUID guid) override;
    void SetName(std::string_view name) override;
    void SetConnected(bool connected) override; // the inputs of a lost device are undefined

    // All of them, in the order of the five kinds below.
    const CQVVector<CQVIOBasic>& GetPoints() const { return m_points; }
    int GetPointCount() const { return m_points.GetSize(); }
    CQVIOBasic* GetPoint(int index) const { return m_points.GetAt(index); }

    const std::vector<CQVInputLogic*>& GetInputs() const { return m_inputs; }
    const std::vector<CQVOutputLogic*>& GetOutputs() const { return m_outputs; }
    const std::vector<CQVIOLogicConfigurable*>& GetConfigurablePoints() const { return m_configurable; }
    const std::vector<CQVInputAnalogic*>& GetAnalogInputs() const { return m_analogInputs; }
    const std::vector<CQVOutputAnalogic*>& GetAnalogOutputs() const { return m_analogOutputs; }

    void Exchange(SettingsArchive& archive) override;

protected:
    // The device's own address and port, which every family reaches its points through.
    std::optional<TKnockAddress> GetKnockAddress() const override;

private:
    template <class Point>
    void CreatePoints(std::vector<Point*>& points, int count, std::string_view name);
    template <class Visit>
    void ForEachKind(Visit visit) const;
    void LabelPoints();

    CQVVector<CQVIOBasic> m_points;
    std::vector<CQVInputLogic*> m_inputs;
    std::vector<CQVOutputLogic*> m_outputs;
    std::vector<CQVIOLogicConfigurable*> m_configurable;
    std::vector<CQVInputAnalogic*> m_analogInputs;
    std::vector<CQVOutputAnalogic*> m_analogOutputs;
};

class CQVListModuleIOBasic : public CQVListFlux<CQVModuleIOBasic>
{
public:
    CQVListModuleIOBasic() : CQVListFlux("GESTION_IO", "module-io") {}
};
