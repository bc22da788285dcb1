#include "files/FileObjects.h"

namespace winsim {

DWORD MapGenericFileAccess(DWORD access)
{
    DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ) {
        mapped |= FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE;
    }
    if (access & GENERIC_WRITE) {
        mapped |= FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | SYNCHRONIZE;
    }
    if (access & GENERIC_EXECUTE) {
        mapped |= FILE_EXECUTE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    }
    if (access & GENERIC_ALL) {
        mapped |= FILE_ALL_ACCESS;
    }
    return mapped;
}

bool HasReadAccess(DWORD access)
{
    return (access & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
}

bool HasWriteAccess(DWORD access)
{
    return (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

bool SharingAllows(const FileNode& node, DWORD access, DWORD share)
{
    bool read = HasReadAccess(access);
    bool write = HasWriteAccess(access);
    bool remove = (access & DELETE) != 0;
    // Opens for attributes only never conflict.
    if (!read && !write && !remove) {
        return true;
    }
    for (const ShareRecord& open : node.opens) {
        bool openRead = HasReadAccess(open.access);
        bool openWrite = HasWriteAccess(open.access);
        bool openRemove = (open.access & DELETE) != 0;
        if (!openRead && !openWrite && !openRemove) {
            continue;
        }
        if ((read && !(open.share & FILE_SHARE_READ)) || (write && !(open.share & FILE_SHARE_WRITE)) ||
            (remove && !(open.share & FILE_SHARE_DELETE))) {
            return false;
        }
        if ((openRead && !(share & FILE_SHARE_READ)) || (openWrite && !(share & FILE_SHARE_WRITE)) ||
            (openRemove && !(share & FILE_SHARE_DELETE))) {
            return false;
        }
    }
    return true;
}

FileObject::FileObject(std::shared_ptr<FileNode> fileNode, DWORD fileAccess, DWORD share, bool deleteOnClose)
    : node(std::move(fileNode)), access(fileAccess), m_deleteOnClose(deleteOnClose)
{
    m_record = node->opens.insert(node->opens.end(), ShareRecord{access, share});
}

FileObject::~FileObject()
{
    if (m_deleteOnClose) {
        node->deletePending = true;
    }
    node->CloseOpen(m_record);
}

DeviceObject::DeviceObject(std::shared_ptr<DriverModel> deviceModel, DWORD deviceAccess)
    : model(std::move(deviceModel)), access(deviceAccess)
{
}

DeviceObject::~DeviceObject()
{
    model->Close();
}

}  // namespace winsim
