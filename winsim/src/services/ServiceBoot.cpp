// A boot as the service control manager sees it: what was loaded is gone,
// marked services disappear, and the services that start with the system
// start in Windows' order.
#include <winsim/ServiceManager.h>

#include <algorithm>

#include <winsim/Machine.h>

#include "services/ServiceKeys.h"
#include "services/ServiceRegistryValues.h"

namespace winsim {

namespace {

// Boot-start drivers load first, then system-start drivers, then the
// automatic services; anything else waits to be started.
int StartRank(const ServiceConfig& config)
{
    const bool driver = (config.type & SERVICE_DRIVER) != 0;
    if (driver && config.start == SERVICE_BOOT_START) {
        return 0;
    }
    if (driver && config.start == SERVICE_SYSTEM_START) {
        return 1;
    }
    return config.start == SERVICE_AUTO_START ? 2 : -1;
}

}  // namespace

std::vector<std::pair<int, std::u16string>> ServiceManager::BootOrder() const
{
    std::vector<std::u16string> groups;
    if (std::shared_ptr<Registry::Key> order = m_machine.registry.FindKey(kGroupOrderKey)) {
        groups = service_values::ReadMultiString(*order, u"List");
    }
    struct Entry {
        int rank;
        std::size_t group;
        std::u16string upperName;
        std::u16string name;
    };
    std::vector<Entry> entries;
    for (const std::u16string& name : ServiceNames()) {
        ServiceConfig config;
        ReadConfig(name, &config);
        const int rank = StartRank(config);
        if (rank < 0 || config.markedForDelete) {
            continue;
        }
        std::size_t group = groups.size();
        for (std::size_t i = 0; i < groups.size() && !config.group.empty(); ++i) {
            if (SameRegistryName(groups[i], config.group)) {
                group = i;
                break;
            }
        }
        entries.push_back(Entry{rank, group, UpperServiceName(name), name});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.group != b.group) return a.group < b.group;
        return a.upperName < b.upperName;
    });
    std::vector<std::pair<int, std::u16string>> names;
    for (const Entry& entry : entries) {
        names.emplace_back(entry.rank, entry.name);
    }
    return names;
}

void ServiceManager::OnShutdown()
{
    m_handles.clear();
    for (auto& entry : m_runtime) {
        Unload(entry.second);
    }
    m_runtime.clear();
    for (const std::u16string& name : ServiceNames()) {
        ServiceConfig config;
        ReadConfig(name, &config);
        if (config.markedForDelete) {
            DeleteKey(config.name);
        }
    }
}

void ServiceManager::LoadBootDrivers()
{
    m_bootLoading = true;
    StartByRank(0, 1);
    m_bootLoading = false;
}

void ServiceManager::StartAutomaticServices()
{
    StartByRank(2, 2);
}

void ServiceManager::StartByRank(int firstRank, int lastRank)
{
    // A service that fails keeps its error as its exit code; the boot goes on.
    for (const auto& entry : BootOrder()) {
        if (entry.first < firstRank || entry.first > lastRank) {
            continue;
        }
        if (!Runtime(entry.second) || Runtime(entry.second)->state == SERVICE_STOPPED) {
            Start(entry.second, {});
        }
    }
}

void ServiceManager::OnReboot()
{
    OnShutdown();
    LoadBootDrivers();
    StartAutomaticServices();
}

}  // namespace winsim
