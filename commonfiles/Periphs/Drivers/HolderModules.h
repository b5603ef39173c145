// The I/O modules of the cameras whose input and output requests we cannot speak: their points exist, with the counts of the
// device's descriptor, so that the configuration keeps them and links can name them, but the inputs stay undefined and the
// outputs drive nothing. Starting one logs that once.
// The device owns them; they run no thread, and are started and stopped on the thread that starts the device.
#pragma once

#include "Periphs/ModuleIO/QVModuleIOBasic.h"

class CQVModuleIOHolder : public CQVModuleIOBasic
{
public:
    ~CQVModuleIOHolder() override;

    bool Start() override;
    void Stop() override;

protected:
    CQVModuleIOHolder() = default;
};

class CQVModuleIOSonyG6 : public CQVModuleIOHolder
{
public:
    ~CQVModuleIOSonyG6() override;
    std::string_view GetClassName() const override { return "CQVModuleIOSonyG6"; }
};

class CQVModuleIOPanasonic : public CQVModuleIOHolder
{
public:
    ~CQVModuleIOPanasonic() override;
    std::string_view GetClassName() const override { return "CQVModuleIOPanasonic"; }
};
