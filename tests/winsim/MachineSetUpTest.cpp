// What a program adds to the machines it makes: set-ups run on every machine
// made after them, in order, and what their models keep per machine stays
// with that machine.
#include <winsim/Machine.h>
#include <winsim/MachineExtensions.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Switches {
    int value = 0;
};

struct OtherSwitches {
    int value = 0;
};

TEST(MachineExtensionsTest, OneObjectPerTypeFoundByItsType)
{
    winsim::MachineExtensions extensions;
    EXPECT_EQ(extensions.Find<Switches>(), nullptr);

    extensions.Set(std::make_shared<Switches>()).value = 1;
    extensions.Set(std::make_shared<OtherSwitches>()).value = 2;
    ASSERT_NE(extensions.Find<Switches>(), nullptr);
    EXPECT_EQ(extensions.Find<Switches>()->value, 1);
    EXPECT_EQ(extensions.Find<OtherSwitches>()->value, 2);

    // A second object of a type takes the place of the first, which goes.
    auto earlier = std::make_shared<Switches>();
    std::weak_ptr<Switches> replaced = earlier;
    extensions.Set(std::move(earlier));
    extensions.Set(std::make_shared<Switches>()).value = 3;
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(extensions.Find<Switches>()->value, 3);
}

// The set-ups below stay for the rest of the test program: they record only
// while a test asks them to.
bool g_recording = false;
std::vector<std::string> g_seen;

TEST(MachineSetUpTest, RunsOnEveryLaterMachineInTheOrderAdded)
{
    winsim::AddMachineSetUp([](winsim::Machine& machine) {
        if (!g_recording) return;
        g_seen.push_back("first");
        machine.process.SetModulePath(u"C:\\first.exe");
        machine.extensions.Set(std::make_shared<Switches>());
    });
    winsim::AddMachineSetUp([](winsim::Machine& machine) {
        if (!g_recording) return;
        // Sees what the earlier one did, on a machine whose members are all made.
        const bool afterFirst = machine.process.ModulePath() == u"C:\\first.exe";
        g_seen.push_back(afterFirst ? "second after first" : "second alone");
        machine.process.SetModulePath(u"C:\\second.exe");
        ++machine.extensions.Find<Switches>()->value;
    });

    g_recording = true;
    winsim::Machine a;
    winsim::Machine b;
    g_recording = false;
    EXPECT_EQ(g_seen, (std::vector<std::string>{"first", "second after first", "first", "second after first"}));
    EXPECT_EQ(a.process.ModulePath(), u"C:\\second.exe");
    // Each machine keeps its own objects.
    ASSERT_NE(a.extensions.Find<Switches>(), nullptr);
    ASSERT_NE(b.extensions.Find<Switches>(), nullptr);
    EXPECT_NE(a.extensions.Find<Switches>(), b.extensions.Find<Switches>());
    EXPECT_EQ(a.extensions.Find<Switches>()->value, 1);
}

}  // namespace
