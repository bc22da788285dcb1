#include <winsim/SystemFacts.h>

namespace winsim {

void SystemFacts::SetFunctionLacking(const std::string& function, bool lacking)
{
    if (lacking) {
        m_lackingFunctions.insert(function);
    } else {
        m_lackingFunctions.erase(function);
    }
}

bool SystemFacts::IsFunctionLacking(const std::string& function) const
{
    return m_lackingFunctions.count(function) != 0;
}

}  // namespace winsim
