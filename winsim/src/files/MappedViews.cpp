#include <winsim/MappedViews.h>

#include <cstring>

namespace winsim {

MappedView::MappedView(std::shared_ptr<KernelObject> mappingObject, std::shared_ptr<FileNode> fileNode,
                       std::uint64_t viewOffset, std::size_t viewSize, bool viewWritesBack)
    : mapping(std::move(mappingObject)),
      file(std::move(fileNode)),
      offset(viewOffset),
      size(viewSize),
      writeBack(viewWritesBack),
      bytes(new unsigned char[viewSize == 0 ? 1 : viewSize])
{
    std::memset(bytes.get(), 0, viewSize);
    if (file) {
        std::uint64_t available = file->size > offset ? file->size - offset : 0;
        std::size_t count = available < viewSize ? static_cast<std::size_t>(available) : viewSize;
        file->Read(offset, count, bytes.get());
        ++file->mappedViews;
    }
}

MappedView::~MappedView()
{
    if (file) {
        --file->mappedViews;
    }
}

void MappedView::Flush(std::size_t from, std::size_t count) const
{
    if (!writeBack || !file || from >= size) {
        return;
    }
    if (count > size - from) {
        count = size - from;
    }
    // A mapping never writes past the file's end: the file was extended to
    // the mapping's size when the mapping was made.
    std::uint64_t end = offset + from + count;
    if (end > file->size) {
        if (offset + from >= file->size) {
            return;
        }
        count = static_cast<std::size_t>(file->size - offset - from);
    }
    file->Write(offset + from, bytes.get() + from, count);
}

void* MappedViews::Add(std::unique_ptr<MappedView> view)
{
    unsigned char* base = view->bytes.get();
    m_views[base] = std::move(view);
    return base;
}

MappedView* MappedViews::Containing(const void* address) const
{
    const unsigned char* byte = static_cast<const unsigned char*>(address);
    auto it = m_views.upper_bound(byte);
    if (it == m_views.begin()) {
        return nullptr;
    }
    --it;
    MappedView* view = it->second.get();
    return byte < it->first + view->size ? view : nullptr;
}

MappedView* MappedViews::StartingAt(const void* address) const
{
    auto it = m_views.find(static_cast<const unsigned char*>(address));
    return it == m_views.end() ? nullptr : it->second.get();
}

bool MappedViews::Remove(const void* base)
{
    auto it = m_views.find(static_cast<const unsigned char*>(base));
    if (it == m_views.end()) {
        return false;
    }
    it->second->Flush(0, it->second->size);
    m_views.erase(it);
    return true;
}

void MappedViews::UnmapAll()
{
    while (!m_views.empty()) {
        Remove(m_views.begin()->first);
    }
}

}  // namespace winsim
