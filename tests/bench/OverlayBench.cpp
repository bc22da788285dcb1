// Benchmarks of the overlay reader (label bench): extracting one 64 MiB zlib
// stream through OverlayManager against zlib's uncompress on the same bytes,
// reported as a ratio, and opening an overlay of 1,000 names. The image lives
// in a simulated machine, mapped as the installer maps its own file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <winsim/Machine.h>

#include "OverlayReaderSupport.h"
#include "OverlayWriter.h"
#include "StandinModels.h"
#include "overlay/OverlayContent.h"
#include "overlay/OverlayManager.h"

using namespace OverlayTests;

namespace {

const char16_t LargeImage[] = u"C:\\large.exe";
const char16_t ManyNamesImage[] = u"C:\\names.exe";
const size_t LargeSize = 64u << 20;
const unsigned int NameCount = 1000;

// Bytes that compress about as well as driver code: runs of a few hundred
// recurring 8-byte tokens broken by random ones.
Bytes ImageLikeBytes(size_t size)
{
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
    uint8_t tokens[256][8];
    for (auto& token : tokens) {
        for (uint8_t& byte : token) byte = static_cast<uint8_t>(next() >> 24);
    }
    Bytes bytes(size);
    for (size_t at = 0; at + 8 <= size; at += 8) {
        const uint32_t r = next();
        if (r % 4 == 0) {
            for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(next() >> 24);
        } else {
            std::memcpy(&bytes[at], tokens[(r >> 16) & 0xFF], 8);
        }
    }
    return bytes;
}

struct Fixture {
    winsim::Machine machine;
    winsim::ScopedMachine current{machine};
    Bytes content;
    Bytes packed;
    OverlayManager manager;

    Fixture()
    {
        content = ImageLikeBytes(LargeSize);
        uLongf size = compressBound(content.size());
        packed.resize(size);
        if (compress2(packed.data(), &size, content.data(), content.size(), Z_BEST_SPEED) != Z_OK)
            throw std::runtime_error("compress2 failed");
        packed.resize(size);
        machine.files.MakeFile(LargeImage,
                               WithOverlay(CraftOverlay({{u"tg5ohrxe", 9, 0, packed, uint32_t(LargeSize)}}, false)));
        manager.SetSource(LargeImage, 9, 0);
        // Loaded once here; each extraction then inflates anew, as the installer's lookups do.
        const LBuffer first = manager.GetOverlay(u"tg5ohrxe");
        if (first.Size() != content.size() || std::memcmp(first.Data(), content.data(), content.size()) != 0)
            throw std::runtime_error("the reader returned other bytes than were packed");

        OverlayPack::OverlayWriter writer;
        for (unsigned int i = 0; i < NameCount; ++i) {
            const std::string name = "component-" + std::to_string(i);
            writer.Add({std::u16string(name.begin(), name.end()), 9, 0, Bytes(64, static_cast<uint8_t>(i)),
                        OverlayPack::Storage::Raw});
        }
        machine.files.MakeFile(ManyNamesImage, WithOverlay(writer.Build(PlainPeOverlayStart)));
    }
};

Fixture* g_fixture = nullptr;

void ExtractThroughOverlayManager(benchmark::State& state)
{
    for (auto _ : state) {
        LBuffer bytes = g_fixture->manager.GetOverlay(u"tg5ohrxe");
        benchmark::DoNotOptimize(bytes.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LargeSize));
}

void ExtractWithUncompress(benchmark::State& state)
{
    const Bytes& packed = g_fixture->packed;
    for (auto _ : state) {
        // A fresh block each time, as the reader allocates one per lookup.
        std::unique_ptr<unsigned char[]> out(new unsigned char[LargeSize]);
        uLongf produced = LargeSize;
        if (uncompress(out.get(), &produced, packed.data(), packed.size()) != Z_OK || produced != LargeSize)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LargeSize));
}

void OpenOverlayOfManyNames(benchmark::State& state)
{
    for (auto _ : state) {
        LPtrRef<OverlayContent> content(new OverlayContent(ManyNamesImage));
        if (content->GetNames().Length() != NameCount) state.SkipWithError("names missing");
        benchmark::DoNotOptimize(content.Get());
    }
}

BENCHMARK(ExtractThroughOverlayManager)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractWithUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOverlayOfManyNames)->Unit(benchmark::kMicrosecond);

// Shows the usual table (without colours, for CTest's log) and keeps each
// benchmark's processor seconds per iteration: on a shared machine the wall
// clock mostly measures the neighbours.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    Standins::StandinModels::RegisterModels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture fixture;
    g_fixture = &fixture;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.seconds.find("ExtractThroughOverlayManager");
    const auto zlib = reporter.seconds.find("ExtractWithUncompress");
    if (ours != reporter.seconds.end() && zlib != reporter.seconds.end()) {
        std::printf("64 MiB zlib stream (%.1f MiB packed), processor time: OverlayManager %.1f ms, uncompress %.1f ms, "
                    "ratio %.3f\n",
                    fixture.packed.size() / 1048576.0, ours->second * 1e3, zlib->second * 1e3, ours->second / zlib->second);
    }
    const auto open = reporter.seconds.find("OpenOverlayOfManyNames");
    if (open != reporter.seconds.end())
        std::printf("opening an overlay of %u names, processor time: %.3f ms\n", NameCount, open->second * 1e3);
    return 0;
}
