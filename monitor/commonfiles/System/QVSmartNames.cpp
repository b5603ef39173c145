#include "monitor/commonfiles/System/QVSmart.h"

namespace Monitor
{
namespace
{

struct TAttributeName
{
    uint8_t id;
    const char* name;
};

constexpr TAttributeName kAttributeNames[] = {
    {1, "Read Error Rate"},
    {2, "Throughput Performance"},
    {3, "Spin-Up Time"},
    {4, "Start/Stop Count"},
    {5, "Reallocated Sectors Count"},
    {6, "Read Channel Margin"},
    {7, "Seek Error Rate"},
    {8, "Seek Time Performance"},
    {9, "Power-On Hours"},
    {10, "Spin Retry Count"},
    {11, "Calibration Retry Count"},
    {12, "Power Cycle Count"},
    {13, "Soft Read Error Rate"},
    {22, "Current Helium Level"},
    {170, "Available Reserved Space"},
    {171, "SSD Program Fail Count"},
    {172, "SSD Erase Fail Count"},
    {173, "SSD Wear Leveling Count"},
    {174, "Unexpected power loss count"},
    {175, "Power Loss Protection Failure"},
    {176, "Erase Fail Count (chip)"},
    {177, "Wear Range Delta"},
    {179, "Used Reserved Block Count Total"},
    {180, "Unused Reserved Block Count Total"},
    {181, "Program Fail Count Total"},
    {182, "Erase Fail Count"},
    {183, "Runtime Bad Block"},
    {184, "End-to-End error"},
    {185, "Head Stability"},
    {186, "Induced Op-Vibration Detection"},
    {187, "Reported Uncorrectable Errors"},
    {188, "Command Timeout"},
    {189, "High Fly Writes"},
    {190, "Airflow Temperature"},
    {191, "G-sense Error Rate"},
    {192, "Power-off Retract Count"},
    {193, "Load/Unload Cycle Count"},
    {194, "Temperature"},
    {195, "Hardware ECC Recovered"},
    {196, "Reallocation Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Off-Line Uncorrectable Sector Count"},
    {199, "UltraDMA CRC Error Count"},
    {200, "Write Error Rate"},
    {201, "Soft Read Error Rate"},
    {202, "Data Address Mark Errors"},
    {203, "Run Out Cancel"},
    {204, "Soft ECC Correction"},
    {205, "Thermal Asperity Rate"},
    {206, "Flying Height"},
    {207, "Spin High Current"},
    {208, "Spin Buzz"},
    {209, "Offline Seek Performance"},
    {210, "Vibration During Write"},
    {211, "Vibration During Write"},
    {212, "Shock During Write"},
    {220, "Disk Shift"},
    {221, "G-Sense Error Rate"},
    {222, "Loaded Hours"},
    {223, "Load/Unload Retry Count"},
    {224, "Load Friction"},
    {226, "Load 'In'-time"},
    {227, "Torque Amplification Count"},
    {228, "Power-off Retract Cycle"},
    {230, "Drive Life Protection Status"},
    {231, "Temperature"},
    {232, "Endurance Remaining"},
    {233, "Power-On Hours"},
    {234, "Average erase count "},
    {235, "Good Block Count"},
    {240, "Head Flying Hours"},
    {241, "Total LBAs Written"},
    {242, "Total LBAs Read"},
    {243, "Total LBAs Written Expanded"},
    {244, "Total LBAs Read Expanded"},
    {249, "NAND_Writes_1GiB"},
    {250, "Read Error Retry Rate"},
    {251, "Minimum Spares Remaining"},
    {252, "Newly Added Bad Flash Block"},
    {254, "Free Fall Protection"},
};

} // namespace

const char* SmartAttributeName(const CQVSmart::CQVSmartAttribute& attribute)
{
    for (const auto& [id, name] : kAttributeNames)
        if (id == attribute.id)
            return name;
    return "Unknow attribute";
}

} // namespace Monitor
