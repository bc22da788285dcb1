// The registry model's own rules: name matching and order, value order,
// deletion, and the paths that tests and the CLI use.
#include <winsim/Registry.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using winsim::Registry;
using winsim::RegistryHive;

TEST(RegistryNames, UpperCasingCoversTheLatinGreekAndCyrillicLetters)
{
    EXPECT_EQ(winsim::RegistryUpcase(u'q'), u'Q');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u00f7'), u'\u00f7') << "the division sign has no case";
    EXPECT_EQ(winsim::RegistryUpcase(u'\u00ff'), u'\u0178');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u0151'), u'\u0150');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u017e'), u'\u017d');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u03c2'), u'\u03a3');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u0434'), u'\u0414');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u0451'), u'\u0401');
    EXPECT_EQ(winsim::RegistryUpcase(u'\u4e2d'), u'\u4e2d');
    EXPECT_TRUE(winsim::SameRegistryName(u"\u0161koda", u"\u0160KODA"));
    EXPECT_FALSE(winsim::SameRegistryName(u"ab", u"abc"));
    EXPECT_LT(winsim::CompareRegistryNames(u"ab", u"ABC"), 0);
    EXPECT_GT(winsim::CompareRegistryNames(u"_", u"z"), 0) << "compared upper-cased: '_' after 'Z'";
}

TEST(RegistryModel, KeysAndValuesKeepTheirOrderAndFirstSpelling)
{
    Registry registry(Registry::Content::Empty);
    Registry::Key& root = registry.Root(RegistryHive::LocalMachine);
    auto second = root.AddSubkey(u"Second");
    root.AddSubkey(u"first");
    EXPECT_EQ(root.AddSubkey(u"SECOND"), second) << "an existing key is answered";
    ASSERT_EQ(root.Subkeys().size(), 2u);
    EXPECT_EQ(root.Subkeys()[0]->Name(), u"first");
    EXPECT_EQ(second->Parent().get(), &root);

    second->SetValue(u"Zeta", 4, {1, 0, 0, 0});
    second->SetValue(u"alpha", 1, {0, 0});
    second->SetValue(u"ZETA", 3, {9});
    ASSERT_EQ(second->Values().size(), 2u);
    EXPECT_EQ(second->Values()[0].name, u"Zeta");
    EXPECT_EQ(second->Values()[0].type, 3u);
    EXPECT_EQ(second->FindValue(u"zeta")->data, std::vector<BYTE>{9});
    EXPECT_TRUE(second->DeleteValue(u"ALPHA"));
    EXPECT_FALSE(second->DeleteValue(u"alpha"));

    auto below = second->AddSubkey(u"Below");
    EXPECT_TRUE(root.RemoveSubkey(u"second"));
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_TRUE(below->IsDeleted()) << "everything below a removed key is gone with it";
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_FALSE(root.RemoveSubkey(u"second"));
}

TEST(RegistryModel, FullPaths)
{
    Registry registry;
    EXPECT_NE(registry.FindKey(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application"),
              nullptr)
        << "a default machine has the usual skeleton";
    auto key = registry.CreateKey(u"hkcu\\Software\\Quillmarsh\\");
    EXPECT_EQ(registry.FindKey(u"HKEY_CURRENT_USER\\SOFTWARE\\quillmarsh"), key);
    EXPECT_EQ(registry.FindKey(u"HKEY_CURRENT_USER"), registry.RootPointer(RegistryHive::CurrentUser));
    EXPECT_EQ(registry.FindKey(u"HKEY_USERS\\x"), nullptr);
    EXPECT_EQ(registry.FindKey(u"HKCU\\Software\\\\Quillmarsh"), nullptr);
    EXPECT_THROW(registry.CreateKey(u"HKEY_CLASSES_ROOT\\.txt"), std::invalid_argument);
    EXPECT_THROW(registry.CreateKey(u"HKLM\\\\x"), std::invalid_argument);
    EXPECT_TRUE(Registry(Registry::Content::Empty).Root(RegistryHive::LocalMachine).Subkeys().empty());
}

TEST(RegistryModel, ReplacedTreesLeaveOldHandlesOnDeletedKeys)
{
    Registry registry;
    auto old = registry.CreateKey(u"HKLM\\SOFTWARE\\Old");
    HKEY handle = registry.OpenHandle(old, RegistryHive::LocalMachine, 0);
    Registry loaded(Registry::Content::Empty);
    loaded.CreateKey(u"HKLM\\SOFTWARE\\New");
    registry.ReplaceTrees(loaded);
    EXPECT_TRUE(registry.FindHandle(handle)->key->IsDeleted());
    EXPECT_EQ(registry.FindKey(u"HKLM\\SOFTWARE\\Old"), nullptr);
    EXPECT_NE(registry.FindKey(u"HKLM\\SOFTWARE\\New"), nullptr);
}

}  // namespace
