// Discovery answers built by hand from the makers' layouts, with what each must give: the table of the reply tests, and the
// seeds of the fuzz targets.
#pragma once

#include "Periphs/Discovery/DiscoveryReplies.h"

#include <optional>
#include <string>
#include <vector>

namespace test
{

struct TExpectedDevice
{
    BrandIndex brand;
    std::string model;
    std::string mac;
    std::string address;
    std::string linkLocalAddress = {};
};

struct TCapture
{
    std::string name;
    discovery::VendorProbe probe;
    std::string bytes;
    std::optional<TExpectedDevice> expected; // none: dropped
    std::string sender = "10.1.0.7";
};

inline constexpr std::string_view kCaptureAdapter = "10.1.0.1";

std::vector<TCapture> GetDiscoveryCaptures();

// What a search finds of the devices of tests/peers/discovery_devices.py, as "brand|model|MAC|address" rows.
std::vector<std::string> GetSimulatedDeviceRows();
std::string DeviceRow(BrandIndex brand, std::string_view model, std::string_view mac, std::string_view address);

// Bytes at positions, zeros between them and up to the size given.
class Blob
{
public:
    explicit Blob(size_t size = 0) : m_bytes(size, '\0') {}
    Blob& At(size_t position, std::string_view bytes);
    Blob& Then(std::string_view bytes) { return At(m_next, bytes); } // right after what was written last
    operator std::string() const { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_next = 0;
};

std::string Raw(std::initializer_list<uint8_t> bytes);

// A DNS message, as an mDNS responder sends it.
class DnsMessage
{
public:
    explicit DnsMessage(uint16_t questions = 0) : m_questions(questions) {}
    static std::string Name(std::initializer_list<std::string_view> labels, bool pointerAfter = false);
    DnsMessage& Question(const std::string& name, uint16_t type = 12);
    DnsMessage& Record(const std::string& name, uint16_t type, const std::string& data, uint16_t dnsClass = 0x8001);
    DnsMessage& A(std::string_view address);
    DnsMessage& Ptr(const std::string& target) { return Record(Name({"_axis-video", "_tcp", "local"}), 12, target); }
    DnsMessage& Txt(std::initializer_list<std::string_view> strings);
    DnsMessage& Counts(uint16_t questions, uint16_t answers, uint16_t authorities = 0, uint16_t additionals = 0);
    operator std::string() const;
    friend std::string operator+(const DnsMessage& message, std::string_view tail)
    {
        return std::string(message) + std::string(tail);
    }

private:
    uint16_t m_questions;
    std::optional<std::array<uint16_t, 4>> m_counts;
    uint16_t m_entries = 0;
    std::string m_body;
};

} // namespace test
