// The applications register, "applications.xml": which applications are known, and which ran when the service last went down.
#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Text/QVXML.h"

namespace Monitor
{
namespace
{

// The state goes into an attribute and the rest into child elements, whose names must match those
// that ReadApplication looks up. The process id is not among them, so a loaded application has
// none from here.
std::string WriteApplication(const CQVAppStat& stat)
{
    const TApp& app = stat.app;
    const std::pair<std::string, std::string> fields[] = {
        {"id", UIntToString(app.id)},
        {"brand", IntToString(app.brand)},
        {"name", app.name},
        {"version", app.version.ToString()},
        {"arch", app.arch},
        {"path", app.path},
        {"monitor", IntToString(app.monitor)},
    };
    std::string text = FormatString("\t<application status=\"%s\">\r\n", stat.GetStateName());
    for (const auto& [name, value] : fields)
        text += "\t\t<" + name + '>' + EscapeXML(value) + "</" + name + ">\r\n";
    return text + "\t</application>\r\n";
}

// A missing element reads as an empty string, the same as an empty one, so a register that lacks a
// field still loads.
TApp ReadApplication(CQVXMLNode& element)
{
    const auto field = [&](const char* name) {
        const CQVXMLNode* const node = element.FindNode(name);
        return node ? node->GetValue() : std::string();
    };
    return {.id = static_cast<uint32_t>(ParseInt64(field("id"))),
            .brand = ParseInt(field("brand")),
            .name = field("name"),
            .version = CQVVersion::FromString(field("version")),
            .arch = field("arch"),
            .path = field("path"),
            .monitor = ParseInt(field("monitor"))};
}

} // namespace

void CQVObserver::SaveApplications()
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<monitor>\r\n";
    for (const CQVAppStat& stat : m_apps)
        text += WriteApplication(stat);
    CQVFile::Replace(m_registerPath, text + "</monitor>\r\n");
}

// The register is emptied first, so a file that is missing or does not parse leaves no
// applications rather than the former ones.
void CQVObserver::LoadApplications()
{
    m_apps.clear();
    CQVBuffer file;
    CQVXML document;
    CQVXMLNode* const list =
        file.LoadFromFile(m_registerPath) && document.Parse(file.View()) ? document.FindNode("monitor") : nullptr;
    if (!list)
        return;
    list->ResetChildCursor();
    while (CQVXMLNode* const element = list->FindNextChild("application"))
    {
        // The assignment yields the stored application, so app refers into m_apps. It is used
        // before the next emplace_back, which may move the elements.
        const TApp& app = m_apps.emplace_back().app = ReadApplication(*element);
        // Only the saved state "run" raises the alert; applications saved in another state are
        // loaded silently.
        if (element->GetAttribute("status") == "run")
            AddAlert(app, {AlertCode::Reboot});
    }
}

} // namespace Monitor
