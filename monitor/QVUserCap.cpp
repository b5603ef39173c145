#include "monitor/QVUserCap.h"

#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{

bool CQVUserCap::Admits(uint32_t user, size_t count)
{
    const std::string whose = m_what + " of user " + UIntToString(user);
    if (user == 0 || count < m_most)
    {
        if (m_refused.erase(user) > 0)
            m_journal.Add(CQVDateLog::kMonitor, whose + " taken again");
        return true;
    }
    if (m_refused.insert(user).second)
        m_journal.Add(CQVDateLog::kMonitor,
                      "-> " + whose + " refused from now on : " + UIntToString(count) + " already, the most for one user");
    return false;
}

} // namespace Monitor
