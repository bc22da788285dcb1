// The lifetime records (service key\LifeTime: Auto, and per holder Mode,
// File, Time) and an event-log source (CategoryCount, TypesSupported and
// the three message-file texts) read back from registry values of any type
// and size, written into the simulated registry from the input.
//
// Input: for each of the values below in turn, a type selector byte (0-11
// the type of that number, 12-254 the next four bytes as the type, 255 no
// value), a length byte (its top bit: a second length byte follows, up to
// 32767 bytes) and the data.
//
// Invariants: every query answers the same when asked again (a sweep of
// stale records, once done, finds the same again), and whatever the values
// hold only the product's exceptions come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <winsim/Registry.h>

#include "FuzzSupport.h"
#include "drivermanagement/GenericLifeTime.h"
#include "system/LogSource.h"

using DriverManagement::GenericLifeTime;
using LCommon::System::Log::Source;

namespace {

const char16_t kServices[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";
const char16_t kApplication[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
const char16_t kService[] = u"qmfuzz";

struct Slot {
    const char16_t* key;  // below the service or source key
    const char16_t* name;
};

// Two holders, so that Purge meets a record other than the caller's own.
const Slot kLifeTimeSlots[] = {
    {u"LifeTime", u"Auto"},          {u"LifeTime\\holder", u"Mode"},  {u"LifeTime\\holder", u"File"},
    {u"LifeTime\\holder", u"Time"},  {u"LifeTime\\other", u"Mode"},   {u"LifeTime\\other", u"File"},
    {u"LifeTime\\other", u"Time"},
};
const Slot kSourceSlots[] = {
    {u"", u"CategoryCount"},       {u"", u"TypesSupported"},       {u"", u"CategoryMessageFile"},
    {u"", u"EventMessageFile"},    {u"", u"ParameterMessageFile"},
};

void Store(winsim::Registry& registry, const std::u16string& base, const Slot& slot, Fuzz::Reader& input)
{
    const std::uint8_t selector = input.Byte();
    if (selector == 255) return;
    const std::uint32_t type = selector < 12 ? selector : input.U32();
    std::size_t length = input.Byte();
    if (length & 0x80) length = ((length & 0x7F) << 8) | input.Byte();
    std::vector<std::uint8_t> data = input.Take(length);
    std::u16string path = base;
    if (slot.key[0] != 0) path += u"\\" + std::u16string(slot.key);
    registry.CreateKey(path)->SetValue(slot.name, type, data);
}

template <class Query>
void Twice(Query query)
{
    decltype(query()) first{}, second{};
    const bool firstRefused = Fuzz::Refused([&] { first = query(); });
    const bool secondRefused = Fuzz::Refused([&] { second = query(); });
    QM_FUZZ_EXPECT(firstRefused == secondRefused);
    if (!firstRefused) QM_FUZZ_EXPECT(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    winsim::Machine& machine = Fuzz::SharedMachine();
    static bool prepared = false;
    if (!prepared) {
        // The holder's program, on a fixed disk, so file-bound records can live.
        machine.files.MakeFile(u"C:\\Program Files\\Holder\\holder.exe", std::string("MZ"));
        prepared = true;
    }
    winsim::Registry& registry = machine.registry;
    registry.CreateKey(kServices)->RemoveSubkey(kService);
    registry.CreateKey(kApplication)->RemoveSubkey(kService);

    Fuzz::Reader input(data, size);
    const std::u16string serviceKey = std::u16string(kServices) + u"\\" + kService;
    const std::u16string sourceKey = std::u16string(kApplication) + u"\\" + kService;
    registry.CreateKey(serviceKey);
    registry.CreateKey(sourceKey);
    for (const Slot& slot : kLifeTimeSlots) Store(registry, serviceKey, slot, input);
    for (const Slot& slot : kSourceSlots) Store(registry, sourceKey, slot, input);

    LPtrRef<GenericLifeTime> lifeTime(
        new GenericLifeTime(kService, u"holder", u"C:\\Program Files\\Holder\\holder.exe"));
    Twice([&] { return lifeTime->IsAttached(); });
    Twice([&] { return lifeTime->IsThereSomethingToDetach(); });
    Twice([&] { return lifeTime->IsExpired(); });
    // Purge deletes stale records: once done, a second sweep finds the same.
    if (!Fuzz::Refused([&] { lifeTime->Purge(); })) Twice([&] { return lifeTime->Purge(); });
    Twice([&] { return lifeTime->IsExpired(); });

    LPtrRef<Source> source;
    if (Fuzz::Refused([&] { source = LPtrRef<Source>(new Source(u"Application", kService)); })) return 0;
    Twice([&] { return source->QueryCategoryCount(); });
    Twice([&] { return source->QueryTypesSupported(); });
    Twice([&] { return source->QueryCategoryMessageFile(); });
    Twice([&] { return source->QueryEventMessageFile(); });
    Twice([&] { return source->QueryParameterMessageFile(); });
    return 0;
}
