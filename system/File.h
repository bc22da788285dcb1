// The system's file and device object, and the static operations on file
// names and paths. Every failure is an exception of File's family, chosen
// by the Windows error.
#pragma once

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"
#include "system/Handle.h"

namespace LCommon {
namespace System {

class File : public LRefObject {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    L_EXCEPTION_CLASS(NotFoundException, Exception);
    L_EXCEPTION_CLASS(FileNotFoundException, NotFoundException);
    L_EXCEPTION_CLASS(PathNotFoundException, NotFoundException);
    L_EXCEPTION_CLASS(InvalidNameException, Exception);
    L_EXCEPTION_CLASS(InvalidFileNameException, InvalidNameException);
    L_EXCEPTION_CLASS(InvalidPathNameException, InvalidNameException);
    L_EXCEPTION_CLASS(SharingViolationException, Exception);
    L_EXCEPTION_CLASS(AccessDeniedException, Exception);
    L_EXCEPTION_CLASS(MoreDataException, Exception);
    L_EXCEPTION_CLASS(NotSupportedException, Exception);

    // The desired access when opening.
    enum AccessType { Read = 0, ReadWrite = 1, ReadExecute = 2, ReadWriteExecute = 3 };

    // The GetDriveTypeW values a volume can have (1, no root directory,
    // is an error instead).
    enum VolumeType {
        VolumeUnknown = 0,
        VolumeRemovable = 2,
        VolumeFixed = 3,
        VolumeRemote = 4,
        VolumeCdRom = 5,
        VolumeRamDisk = 6,
    };

    // Opens or creates with CreateFileW. The usual forms: share
    // TypicalShare(access), flags 0 and OPEN_EXISTING (3) to open,
    // CREATE_ALWAYS (2) to create.
    File(LUnicodeString path, unsigned int access, unsigned int share, unsigned int flagsAndAttributes,
         unsigned int creationDisposition);

    // FILE_SHARE_READ for the two reading kinds, 0 for the two writing ones.
    static unsigned int TypicalShare(unsigned int access);

    LPtrRef<Handle> GetHandle() const { return m_handle; }
    unsigned long long GetSize();
    unsigned int Write(const void* data, unsigned int count);
    unsigned int Write(LBuffer data);
    void SetTime(unsigned long long creation, unsigned long long lastAccess, unsigned long long lastWrite);
    // A device-control request; with a non-zero grow flag an output that
    // does not fit is retried with twice the room (64 bytes after none).
    LBuffer Control(unsigned int code, LBuffer input, unsigned int outputSize, unsigned int grow);
    void Control(unsigned int code, LBuffer input);

    // Operations on names.
    static unsigned int IsExist(LUnicodeString path);
    static unsigned int GetAttributes(LUnicodeString path);
    static void SetAttributes(LUnicodeString path, unsigned int attributes);
    static void Delete(LUnicodeString path);
    // Moves (or, with an empty target, deletes) at the next system start.
    static void MoveAfterReboot(LUnicodeString from, LUnicodeString to);
    // Moves at the next system start, replacing what is then at `to`.
    static void ReplaceAfterReboot(LUnicodeString from, LUnicodeString to);
    // Renames now, within a volume; the target must not exist. A file in
    // use as a running image may be renamed.
    static void Move(LUnicodeString from, LUnicodeString to);

    // Paths, volumes and devices.
    static LUnicodeString NormalizePath(LUnicodeString path);
    static bool IsUncPath(LUnicodeString path);
    static void SplitDrive(LUnicodeString path, LUnicodeString& drive, LUnicodeString& rest);
    static LUnicodeString StripLeadingSeparators(LUnicodeString path);
    static LUnicodeString IncludeTrailingSeparator(LUnicodeString path);
    static LUnicodeString GetFullPath(LUnicodeString path);
    static LUnicodeString GetVolumePath_New(LUnicodeString path);
    static LUnicodeString GetVolumePath_Legacy(LUnicodeString path);
    static LUnicodeString GetVolumePath(LUnicodeString path);
    static VolumeType GetVolumeType(LUnicodeString path);
    static LUnicodeString GetDeviceMapping(LUnicodeString device);
    static LUnicodeString ResolveSubstDriveInFullPath(LUnicodeString path);

    // The exceptions an operation distinguishes, beyond File::Exception.
    enum ErrorKinds {
        KindNotFound = 1,        // 2, 3
        KindAccessDenied = 2,    // 5
        KindSharing = 4,         // 32
        KindInvalidName = 8,     // 123
        KindMoreData = 16,       // 234
    };
    // Throws the exception of the family that the error selects among the
    // kinds the operation distinguishes.
    [[noreturn]] static void Raise(const char* signature, int line, unsigned int error, unsigned int kinds);

private:
    static LUnicodeString ResolveSubstDrive(LUnicodeString path, unsigned int depth);

    LPtrRef<Handle> m_handle;
};

}  // namespace System
}  // namespace LCommon
