// An event-log source as an installable part of a component: the settings
// the event viewer needs to render the component's events.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseObject.h"

namespace DriverManagement {

class BaseLogSource : public BaseObject {
public:
    // A zero number or an empty text means "not set".
    BaseLogSource(LUnicodeString logName, LUnicodeString sourceName, unsigned int categoryCount,
                  unsigned int typesSupported, LUnicodeString categoryMessageFile, LUnicodeString eventMessageFile,
                  LUnicodeString parameterMessageFile);
    // A source of error, warning and information events without categories,
    // its messages in one file: how the components register theirs.
    BaseLogSource(LUnicodeString logName, LUnicodeString sourceName, LUnicodeString eventMessageFile);

    unsigned int IsInstalled() override;
    // A source whose settings cannot be read counts as current.
    unsigned int IsInstalledUpToDate() override;
    // Never needs a reboot; there is nothing to activate.
    InstallResult Install(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;

protected:
    ~BaseLogSource() override;

private:
    unsigned int AreSettingsCurrent();

    LUnicodeString m_logName;
    LUnicodeString m_sourceName;
    unsigned int m_categoryCount;
    unsigned int m_typesSupported;
    LUnicodeString m_categoryMessageFile;
    LUnicodeString m_eventMessageFile;
    LUnicodeString m_parameterMessageFile;
};

}  // namespace DriverManagement
