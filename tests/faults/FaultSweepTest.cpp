// The fault and crash sweep over the installer's lifecycle: every fallible
// call each step makes fails with each of the errors a caller meets most, and
// the process also ends there (killed, and by a power loss); recovering as
// the host application would must leave the machine exactly as the clean run
// did, and no failure may be answered as success.
//
// Sampling: every call index up to the 40th of each function (the 12th under
// AddressSanitizer), then every 7th (11th) and the last one.
#include <gtest/gtest.h>

#include <iostream>

#include "FaultSweep.h"

namespace FaultSweep {
namespace {

using LifecycleTest::BuildPayload;
using LifecycleTest::PayloadEntry;
using LifecycleTest::ProgramImageWith;
using LifecycleTest::WithFileVersion;

// Points whose outcome rests on a rule that asks for something other than
// the clean run's machine, each with its reason. Kept few.
const char kRefusedRegistry[] =
    "the registry refuses an administrator (5): an event source that cannot be read is taken as current and "
    "left alone, and a running driver's reference is handed to its control device, as the event-log and "
    "lifetime rules prescribe for a caller without rights; the next run completes the records";
const char kSharingTakenForInUse[] =
    "a sharing violation on writing a component file is taken for a file in use, as Windows gives no other "
    "sign: the old file is renamed aside and goes at the next boot, which the update's -100 asks for anyway; "
    "the new file is in place at once";
const char kRenamedAside[] =
    "a component file that cannot be deleted now (5, 32) is set aside and goes at the next boot, which -100 "
    "announces";
const char kDriversRemovedAtBoot[] =
    "a power loss before the reference is recorded restarts a machine on which no holder is left: the "
    "auto-removal service removes the drivers at boot, as it must, and the attach finds nothing to attach to";

const std::vector<Excused>& ListedExceptions()
{
    static const std::vector<Excused> listed = {
        {"fresh install", "*", 0, "error 5", "", false, kRefusedRegistry},
        {"attach", "*", 0, "error 5", "", false, kRefusedRegistry},
        {"uninstall", "DeleteFileW", 0, "error 5", "", false, kRenamedAside},
        {"uninstall", "DeleteFileW", 0, "error 32", "", false, kRenamedAside},
        {"remove", "DeleteFileW", 0, "error 5", "", false, kRenamedAside},
        {"remove", "DeleteFileW", 0, "error 32", "", false, kRenamedAside},
        {"update", "CreateFileW", 0, "error 32", "", false, kSharingTakenForInUse},
        {"attach", "*", 0, "power loss", "", true, kDriversRemovedAtBoot},
        {"detach", "*", 0, "error 5", "", false, kRefusedRegistry},
    };
    return listed;
}

void Fresh(Lab&) {}

void Installed(Lab& lab)
{
    lab.InstallAndReboot();
}

void Detached(Lab& lab)
{
    lab.InstallAndReboot();
    ASSERT_EQ(0, lab.Run(u"/drv:detach"));
}

// An older release of every component installed, running after its reboot;
// the program file then carries the current build.
void OlderReleaseInstalled(Lab& lab)
{
    std::vector<PayloadEntry> older = BuildPayload();
    for (PayloadEntry& entry : older) {
        entry.image = WithFileVersion(entry.image, entry.name == LifecycleTest::kSyncDriver ? 7 : 2,
                                      entry.name == LifecycleTest::kSyncDriver ? 4 : 8);
    }
    lab.ReplaceProgramFile(ProgramImageWith(older));
    lab.InstallAndReboot();
    lab.ReplaceProgramFile(ProgramImageWith(BuildPayload()));
}

void SweepStep(const Step& step)
{
    const Figures figures = Sweep(step, DefaultOptions(), ListedExceptions());
    Print(std::cout, step.name, figures);
    for (const std::string& problem : figures.problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_GT(figures.points, 0u);
    EXPECT_EQ(figures.points, figures.converged + figures.excused);
    EXPECT_EQ(0u, figures.programCrashes);
    EXPECT_EQ(0u, figures.undocumented);
    EXPECT_EQ(0u, figures.reportedSuccess);
}

TEST(FaultSweep, FreshInstall)
{
    SweepStep({"fresh install", Fresh, u"/drv:install"});
}

TEST(FaultSweep, InstallAgainAfterTheReboot)
{
    SweepStep({"install after reboot", Installed, u"/drv:install"});
}

TEST(FaultSweep, Uninstall)
{
    SweepStep({"uninstall", Installed, u"/drv:uninstall"});
}

TEST(FaultSweep, Detach)
{
    SweepStep({"detach", Installed, u"/drv:detach"});
}

TEST(FaultSweep, Attach)
{
    SweepStep({"attach", Detached, u"/drv:attach"});
}

TEST(FaultSweep, Update)
{
    SweepStep({"update", OlderReleaseInstalled, u"/drv:install"});
}

TEST(FaultSweep, Remove)
{
    SweepStep({"remove", Installed, u"/drv:remove"});
}

TEST(FaultSweep, EventLogRegister)
{
    SweepStep({"eventlog register", Fresh, u"/eventlog:register"});
}

}  // namespace
}  // namespace FaultSweep
