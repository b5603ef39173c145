// The part of a vendor's stream that finds its driver: the stream takes the driver when the device is set, and never connects
// without one. The device sets it while the stream is stopped, so the stream's thread reads it without a lock.
#pragma once

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

template <class Base, class Driver>
class WithVendorDevice : public Base
{
public:
    using Base::Base;

    void SetDevice(CQVPeriphBasic* device) override
    {
        Base::SetDevice(device);
        m_driver = dynamic_cast<const Driver*>(device);
        m_reported = false;
    }

protected:
    const Driver& GetDriver() const { return *m_driver; } // once Connect has found it

    bool Connect() override
    {
        if (!m_driver)
        {
            if (std::exchange(m_reported, true))
                return false;
            QV_ERROR("video", "%s : the device is not of this stream's vendor", this->GetLabel().c_str());
            return false;
        }
        return Base::Connect();
    }

private:
    const Driver* m_driver = nullptr;
    bool m_reported = false; // once a device
};
