// BaseDriver's rules over scripted parts and a driver whose running state,
// start and stop answers the test chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ModelTestSupport.h"
#include "drivermanagement/BaseDriver.h"

using namespace DriverManagement;
using namespace ModelTest;

namespace {

// A driver with one scripted part, "part", whose running state and answers
// are plain fields; every call goes to the part's log.
class ScriptedDriver : public BaseDriver {
public:
    ScriptedDriver() : log(std::make_shared<CallLog>()), part(ScriptedObject::Create("part", log))
    {
        m_parts->AddObject(part);
    }

    unsigned int IsRunning() override { return Record("IsRunning", running); }
    unsigned int IsRunningUpToDate() override { return Record("IsRunningUpToDate", running && current); }
    unsigned int Start() override
    {
        if (startAnswer != 0) {
            running = true;
            current = true;
        }
        return Record("Start", startAnswer);
    }
    unsigned int Stop() override
    {
        if (stopAnswer != 0) {
            running = false;
        }
        return Record("Stop", stopAnswer);
    }

    unsigned int Starts() const { return Count("driver.Start()"); }
    unsigned int Stops() const { return Count("driver.Stop()"); }

    std::shared_ptr<CallLog> log;
    LPtrRef<ScriptedObject> part;
    bool running = false;
    bool current = false;
    unsigned int startAnswer = 1;
    unsigned int stopAnswer = 1;

private:
    unsigned int Record(const char* call, unsigned int answer)
    {
        log->Record(std::string("driver.") + call + "()");
        return answer;
    }
    unsigned int Count(const std::string& entry) const
    {
        return static_cast<unsigned int>(std::count(log->Entries().begin(), log->Entries().end(), entry));
    }
};

// A driver state that makes Activate answer each of its five results.
struct Situation {
    ActivateResult activation;
    bool running;
    bool current;
    unsigned int startAnswer;
    unsigned int stopAnswer;
};

const Situation g_situations[] = {
    {ActivateResult::Activated, false, false, 1, 1},
    {ActivateResult::ActivatedNeedReboot, false, false, 0, 1},
    {ActivateResult::Reactivated, true, false, 1, 1},
    {ActivateResult::ReactivatedNeedReboot, true, false, 1, 0},
    {ActivateResult::AlreadyActive, true, true, 1, 1},
};

LPtrRef<ScriptedDriver> DriverIn(const Situation& situation)
{
    LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
    driver->running = situation.running;
    driver->current = situation.current;
    driver->startAnswer = situation.startAnswer;
    driver->stopAnswer = situation.stopAnswer;
    return driver;
}

unsigned int Value(InstallResult result)
{
    return static_cast<unsigned int>(result);
}

}  // namespace

TEST(BaseDriver, EachSituationGivesItsActivation)
{
    for (const Situation& situation : g_situations) {
        EXPECT_EQ(situation.activation, DriverIn(situation)->Activate());
    }
}

TEST(BaseDriver, InstallFoldsPartsAndActivation)
{
    // expected[parts result][activation] with activate = 1.
    const unsigned int expected[5][5] = {
        {0, 1, 2, 3, 2}, {1, 1, 1, 1, 1}, {2, 3, 2, 3, 2}, {3, 3, 3, 3, 3}, {2, 3, 2, 3, 4},
    };
    for (unsigned int parts = 0; parts < 5; ++parts) {
        const bool partsNeedReboot = parts == 1 || parts == 3;
        for (unsigned int s = 0; s < 5; ++s) {
            const Situation& situation = g_situations[s];
            LPtrRef<ScriptedDriver> driver = DriverIn(situation);
            driver->part->Returns(Call::Install, parts);
            EXPECT_EQ(expected[parts][s], Value(driver->Install(1))) << "parts " << parts << ", activation " << s;
            if (partsNeedReboot) {
                // Nothing is started on parts that complete only after a reboot.
                EXPECT_EQ("part.Install(1)", driver->log->Text());
            } else {
                // Activation follows the parts.
                ASSERT_LE(2u, driver->log->Entries().size());
                EXPECT_EQ("part.Install(1) driver.IsRunningUpToDate()",
                          driver->log->Entries()[0] + " " + driver->log->Entries()[1]);
            }

            // Without activation the parts' result stands and the driver is not touched.
            driver = DriverIn(situation);
            driver->part->Returns(Call::Install, parts);
            EXPECT_EQ(parts, Value(driver->Install(0)));
            EXPECT_EQ("part.Install(0)", driver->log->Text());
        }
    }
}

TEST(BaseDriver, ActivateReplacesAnOutdatedInstanceOnlyWhenItStops)
{
    LPtrRef<ScriptedDriver> driver = DriverIn({ActivateResult::ReactivatedNeedReboot, true, false, 1, 0});
    EXPECT_EQ(ActivateResult::ReactivatedNeedReboot, driver->Activate());
    EXPECT_EQ(1u, driver->Stops());
    EXPECT_EQ(0u, driver->Starts());

    // Stopped, but the new one cannot start before a reboot.
    driver = DriverIn({ActivateResult::ReactivatedNeedReboot, true, false, 0, 1});
    EXPECT_EQ(ActivateResult::ReactivatedNeedReboot, driver->Activate());
    EXPECT_EQ("driver.IsRunningUpToDate() driver.IsRunning() driver.Stop() driver.Start()", driver->log->Text());

    driver = DriverIn({ActivateResult::Reactivated, true, false, 1, 1});
    EXPECT_EQ(ActivateResult::Reactivated, driver->Activate());
    EXPECT_EQ(ActivateResult::AlreadyActive, driver->Activate());
    EXPECT_EQ(1u, driver->Starts());
}

TEST(BaseDriver, DeactivateStopsOnlyWhatRuns)
{
    LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
    EXPECT_EQ(DeactivateResult::NotActive, driver->Deactivate());
    EXPECT_EQ(0u, driver->Stops());

    driver->running = true;
    EXPECT_EQ(DeactivateResult::Deactivated, driver->Deactivate());
    EXPECT_EQ(1u, driver->Stops());

    driver->running = true;
    driver->stopAnswer = 0;
    EXPECT_EQ(DeactivateResult::DeactivatedNeedReboot, driver->Deactivate());
}

TEST(BaseDriver, QueriesCombinePartsAndRunningState)
{
    LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
    driver->part->Answer(Call::IsInstalled, 0).Answer(Call::IsInstalledUpToDate, 1);
    EXPECT_EQ(0u, driver->IsInstalled());
    // Current files, but nothing runs: not up to date.
    EXPECT_EQ(0u, driver->IsInstalledUpToDate());
    EXPECT_EQ(1u, driver->IsActiveMeet());

    // Still running without its files counts as installed.
    driver->running = true;
    EXPECT_EQ(1u, driver->IsInstalled());
    EXPECT_EQ(0u, driver->IsActiveMeet());
    driver->current = true;
    EXPECT_EQ(1u, driver->IsInstalledUpToDate());
    EXPECT_EQ(1u, driver->IsActiveMeet());

    driver->part->Answer(Call::IsInstalledUpToDate, 0);
    EXPECT_EQ(0u, driver->IsInstalledUpToDate());
}

TEST(BaseDriver, BootTimeDriverCompletesEverythingAtTheNextReboot)
{
    LPtrRef<ScriptedDriver> driver = DriverIn({ActivateResult::ActivatedNeedReboot, false, false, 0, 0});
    driver->part->Returns(Call::Install, InstallResult::Installed);
    EXPECT_EQ(InstallResult::InstalledNeedReboot, driver->Install(1));

    driver = DriverIn({ActivateResult::ReactivatedNeedReboot, true, false, 0, 0});
    driver->part->Returns(Call::Install, InstallResult::Updated);
    EXPECT_EQ(InstallResult::UpdatedNeedReboot, driver->Install(1));
    EXPECT_EQ(0u, driver->Starts());
    EXPECT_EQ(ActivateResult::ReactivatedNeedReboot, driver->Activate());
    EXPECT_EQ(DeactivateResult::DeactivatedNeedReboot, driver->Deactivate());

    driver->part->Returns(Call::Remove, RemoveResult::Removed);
    EXPECT_EQ(RemoveResult::RemovedNeedReboot, driver->Remove(1));
}

TEST(BaseDriver, RemoveCombinesStopAndParts)
{
    struct Row {
        bool running;
        unsigned int stopAnswer;
        RemoveResult parts;
        RemoveResult expected;
    };
    const Row rows[] = {
        // Nothing runs and nothing is installed.
        {false, 1, RemoveResult::NotInstalled, RemoveResult::NotInstalled},
        // Runs without files: stopping it was the removal.
        {true, 1, RemoveResult::NotInstalled, RemoveResult::Removed},
        {true, 0, RemoveResult::NotInstalled, RemoveResult::RemovedNeedReboot},
        {false, 1, RemoveResult::Removed, RemoveResult::Removed},
        {true, 1, RemoveResult::Removed, RemoveResult::Removed},
        {true, 0, RemoveResult::Removed, RemoveResult::RemovedNeedReboot},
        {false, 1, RemoveResult::RemovedNeedReboot, RemoveResult::RemovedNeedReboot},
        {true, 1, RemoveResult::RemovedNeedReboot, RemoveResult::RemovedNeedReboot},
    };
    for (const Row& row : rows) {
        LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
        driver->running = row.running;
        driver->stopAnswer = row.stopAnswer;
        driver->part->Returns(Call::Remove, row.parts);
        EXPECT_EQ(row.expected, driver->Remove(1))
            << row.running << " " << row.stopAnswer << " " << static_cast<int>(row.parts);
        // Stopped before the parts go.
        EXPECT_EQ("part.Remove(1)", driver->log->Entries().back());
        EXPECT_EQ(row.running ? 1u : 0u, driver->Stops());
    }

    // Without deactivation the running state is not even asked.
    LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
    driver->running = true;
    driver->part->Returns(Call::Remove, RemoveResult::NotInstalled);
    EXPECT_EQ(RemoveResult::NotInstalled, driver->Remove(0));
    EXPECT_EQ("part.Remove(0)", driver->log->Text());
}

TEST(BaseDriver, UpdateIsNotSupportedButUninstallIsPlainRemoval)
{
    LPtrRef<ScriptedDriver> driver = LMakeRef<ScriptedDriver>();
    EXPECT_EQ("Assertion failed, Unreachable point", AssertionMessage([&] { driver->Update(1); }));
    EXPECT_EQ("", driver->log->Text());

    driver->running = true;
    driver->part->Returns(Call::Remove, RemoveResult::NotInstalled);
    EXPECT_EQ(UninstallResult::Removed, driver->Uninstall(1));
    EXPECT_EQ(1u, driver->Stops());
}
