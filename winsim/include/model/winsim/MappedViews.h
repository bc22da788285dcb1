// Views of file mappings: each lives in real host memory, so the program
// reads and writes it through the pointer MapViewOfFile gave.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <winsim/KernelHandleTable.h>
#include <winsim/Volume.h>

namespace winsim {

// The bytes of a view are a copy of the file's: writes through a writable
// view reach the file when it is flushed or unmapped, and reads through a
// view do not see later writes by WriteFile. (Windows keeps both coherent;
// the installer never mixes the two on one file.)
struct MappedView {
    MappedView(std::shared_ptr<KernelObject> mapping, std::shared_ptr<FileNode> file, std::uint64_t offset,
               std::size_t size, bool writeBack);
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    std::shared_ptr<KernelObject> mapping;  // kept alive by the view
    std::shared_ptr<FileNode> file;         // the file's node; counts this view
    std::uint64_t offset;                   // in the file
    std::size_t size;
    bool writeBack;  // a FILE_MAP_WRITE view of a file
    std::unique_ptr<unsigned char[]> bytes;

    // Writes the view's bytes [from, from + count) back to the file.
    void Flush(std::size_t from, std::size_t count) const;
};

class MappedViews {
public:
    void* Add(std::unique_ptr<MappedView> view);
    // The view that contains the address, or null.
    MappedView* Containing(const void* address) const;
    // The view that starts at the address, or null.
    MappedView* StartingAt(const void* address) const;
    // Unmaps (writing back first); false when no view starts there.
    bool Remove(const void* base);
    std::size_t Count() const { return m_views.size(); }

    // The process exits: every view is unmapped, written back first.
    void UnmapAll();
    // The process ends with the boot: its views go without a write-back.
    void OnReboot() { m_views.clear(); }

private:
    std::map<const unsigned char*, std::unique_ptr<MappedView>> m_views;
};

}  // namespace winsim
