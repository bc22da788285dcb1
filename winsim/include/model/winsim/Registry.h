// The machine's registry: the HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER trees
// and the key handles the simulated process holds. Access rules (rights on
// handles, a standard user's read-only HKLM) belong to the advapi32 functions;
// this model is what they, the tests and the CLI work on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

enum class RegistryHive { LocalMachine, CurrentUser };

class Registry {
public:
    // Windows' limits on the length of one key name and of a value name.
    static constexpr std::size_t kMaxKeyNameLength = 255;
    static constexpr std::size_t kMaxValueNameLength = 16383;

    struct Value {
        std::u16string name;  // empty: the key's default value
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    class Key : public std::enable_shared_from_this<Key> {
    public:
        explicit Key(std::u16string name, bool isVolatile = false);
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

        // The name as it was created; lookups ignore case.
        const std::u16string& Name() const { return m_name; }
        bool IsVolatile() const { return m_volatile; }
        // Deleted keys are out of the tree; handles still open on them fail.
        bool IsDeleted() const { return m_deleted; }
        // A Windows file time; set by the functions that change the key.
        std::uint64_t LastWriteTime() const { return m_lastWriteTime; }
        void Touch(std::uint64_t fileTime) { m_lastWriteTime = fileTime; }
        // Null for a root and for a deleted key.
        std::shared_ptr<Key> Parent() const { return m_parent.lock(); }

        // In Windows' enumeration order: by upper-cased name, as the hive's
        // sorted subkey index keeps them.
        const std::vector<std::shared_ptr<Key>>& Subkeys() const { return m_subkeys; }
        std::shared_ptr<Key> FindSubkey(const std::u16string& name) const;
        // Creates the subkey, or answers the one of that name.
        std::shared_ptr<Key> AddSubkey(const std::u16string& name, bool isVolatile = false);
        // Takes the subkey out of the tree and marks it and everything below
        // it deleted; false when there is none of that name.
        bool RemoveSubkey(const std::u16string& name);

        // In the order they were first set: Windows keeps a key's value list
        // unsorted, and replacing a value keeps its place.
        const std::vector<Value>& Values() const { return m_values; }
        const Value* FindValue(const std::u16string& name) const;
        void SetValue(const std::u16string& name, DWORD type, std::vector<BYTE> data);
        bool DeleteValue(const std::u16string& name);

    private:
        friend class Registry;
        void MarkDeleted();
        void RemoveVolatileSubkeys();

        std::u16string m_name;
        std::weak_ptr<Key> m_parent;
        bool m_volatile;
        bool m_deleted = false;
        std::uint64_t m_lastWriteTime = 0;
        std::vector<std::shared_ptr<Key>> m_subkeys;
        std::vector<Value> m_values;
    };

    // An open key of the simulated process, with the rights it was granted.
    struct Handle {
        std::shared_ptr<Key> key;
        RegistryHive hive;
        DWORD access;
    };

    enum class Content { Empty, DefaultKeys };

    // DefaultKeys: the skeleton every Windows installation has (HARDWARE,
    // SAM, SECURITY, SOFTWARE, SYSTEM\CurrentControlSet with Control\Session
    // Manager and Services\EventLog\Application and System).
    explicit Registry(Content content = Content::DefaultKeys);
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    Key& Root(RegistryHive hive) { return *RootPointer(hive); }
    const Key& Root(RegistryHive hive) const { return *RootPointer(hive); }
    const std::shared_ptr<Key>& RootPointer(RegistryHive hive) const;
    // "HKEY_LOCAL_MACHINE" and "HKLM", "HKEY_CURRENT_USER" and "HKCU" (any case).
    static bool ParseHiveName(const std::u16string& name, RegistryHive* hive);
    static const char16_t* HiveName(RegistryHive hive);

    // Full paths such as u"HKEY_LOCAL_MACHINE\\System\\Setup", for tests and
    // the CLI; no access rules apply. FindKey answers null for a missing key
    // or a malformed path; CreateKey creates what is missing and throws
    // std::invalid_argument for a malformed path.
    std::shared_ptr<Key> FindKey(const std::u16string& path) const;
    std::shared_ptr<Key> CreateKey(const std::u16string& path);

    // The process's open handles. Values are never reused, so a stale handle
    // stays invalid.
    HKEY OpenHandle(std::shared_ptr<Key> key, RegistryHive hive, DWORD access);
    const Handle* FindHandle(HKEY handle) const;
    bool CloseHandle(HKEY handle);
    std::size_t OpenHandleCount() const { return m_handles.size(); }
    // The process ended: every handle it had goes.
    void CloseAllHandles() { m_handles.clear(); }

    // Takes over the trees of `other` (a registry just read from a file). The
    // old trees' keys become deleted, so handles still open on them fail as
    // on a deleted key.
    void ReplaceTrees(Registry& other);

    // The process ends (its handles with it) and volatile keys vanish.
    void OnReboot();

private:
    std::shared_ptr<Key> m_localMachine;
    std::shared_ptr<Key> m_currentUser;
    std::map<std::uintptr_t, Handle> m_handles;
    std::uintptr_t m_nextHandle = 0x100;
};

// Splits a relative key path into its names. One trailing backslash is
// allowed; an empty name elsewhere is ERROR_BAD_PATHNAME and a name longer
// than 255 units ERROR_INVALID_PARAMETER. The empty path gives no names.
LONG SplitRegistryPath(const std::u16string& path, std::vector<std::u16string>* names);

// Windows matches and orders registry names by their upper-cased UTF-16
// units. Upper-casing covers ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic; other units compare as they are.
char16_t RegistryUpcase(char16_t unit);
int CompareRegistryNames(const std::u16string& a, const std::u16string& b);
bool SameRegistryName(const std::u16string& a, const std::u16string& b);

// The UTF-16LE bytes that string data holds; `terminated` adds the null unit
// that ends REG_SZ data.
std::vector<BYTE> UnitBytes(const std::u16string& text, bool terminated = true);
// The UTF-16LE units of string data; an odd last byte is not a unit and is
// dropped.
std::u16string BytesToUnits(const std::vector<BYTE>& data);
// The text of string data: its units up to the first null unit.
std::u16string StringDataText(const std::vector<BYTE>& data);

}  // namespace winsim
