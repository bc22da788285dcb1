// kernel32's file, directory, volume, DOS-device, file-mapping and
// device-control functions, with their types and constants.
#pragma once

#include <winsim/types.h>

// Access rights
#define DELETE 0x00010000L
// SYNCHRONIZE, the DELETE bit above it and the generic bits below it sit in the upper,
// object-independent part of an access mask. The low 16 bits carry the file-specific rights. The
// generic bits are mapped onto specific rights before a handle's ShareRecord is kept.
#define SYNCHRONIZE 0x00100000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
// One bit means different things on a file and on a directory. 0x0001 is reading data on a file
// and listing entries on a directory, and 0x0002 is writing data or adding a file, so a test for
// one name also matches the other.
#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
// 0x001F01FF is SYNCHRONIZE (0x00100000), plus the four standard rights from DELETE up
// (0x000F0000), plus every specific file bit up to FILE_WRITE_ATTRIBUTES (0x01FF).
#define FILE_ALL_ACCESS 0x001F01FFL

// Share modes
#define FILE_SHARE_READ 0x00000001
// Each bit lets later opens take that kind of access while this handle stays open. An open
// conflicts when its access is not shared by an existing handle, or when its own share mode leaves
// out an access an existing handle holds.
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Creation dispositions
#define CREATE_NEW 1
// Dispositions are plain values from 1 to 5, not bits: exactly one is passed and they cannot be
// combined with |.
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes and flags
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
// NORMAL counts only when it stands alone; combined with any other attribute bit it carries no
// meaning.
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
// All 32 bits set, directory bit included, so a failed GetFileAttributesW must be caught by
// comparing with this value before any attribute bit is tested.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// The FILE_FLAG_* bits travel in the same flagsAndAttributes argument of CreateFileW as the
// attribute bits, taking the high bits while the attributes keep the low ones.
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
// Win32 opens a directory itself through CreateFileW only with this flag.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

// File pointer
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// 0xFFFFFFFF is also a valid low half of a position past 4 GiB. When a high part is used, failure
// is known only when GetLastError is nonzero as well.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// MoveFileEx
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

// GetDriveType
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// DefineDosDevice
#define DDD_RAW_TARGET_PATH 0x00000001
#define DDD_REMOVE_DEFINITION 0x00000002
#define DDD_EXACT_MATCH_ON_REMOVE 0x00000004
#define DDD_NO_BROADCAST_SYSTEM 0x00000008

// Page protections and view access
#define PAGE_NOACCESS 0x01
// A mapping's protection is exactly one PAGE_* value, to which SEC_* flags may be added with |.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_EXECUTE_WRITECOPY 0x80
#define SEC_COMMIT 0x08000000
#define SEC_IMAGE 0x01000000
// FILE_MAP_ALL_ACCESS is the standard rights 0x000F0000 plus the section bits 0x1F, so
// FILE_MAP_EXECUTE (0x20) is not part of it.
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
#define FILE_MAP_EXECUTE 0x0020

// Device-control codes
#define CTL_CODE(DeviceType, Function, Method, Access) \
    (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))
// Method fills the two low bits of a CTL_CODE value. For example, CTL_CODE(FILE_DEVICE_UNKNOWN,
// 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS) is 0x22<<16 | 0<<14 | 0x800<<2 | 0 = 0x222000.
#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
// The access field (bits 14 and 15) names the rights a handle must hold for the request to reach
// the driver.
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002
#define FILE_DEVICE_UNKNOWN 0x00000022

// The size is split into two halves, size = nFileSizeHigh<<32 | nFileSizeLow, so a 4 GiB file
// reads high 1, low 0. cFileName holds up to MAX_PATH characters with the terminator, and
// cAlternateFileName holds the 8.3 name.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Same layout with CHAR text in the ANSI code page.
typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// The volume serial number together with the index halves, nFileIndexHigh<<32 | nFileIndexLow,
// tells whether two handles name the same file.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// The unions are named here (u, and s inside it), so the position is written as
// overlapped.u.s.Offset and overlapped.u.s.OffsetHigh, forming a 64-bit offset.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        } s;
        PVOID Pointer;
    } u;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

#ifdef __cplusplus
extern "C" {
#endif

// Handles
BOOL WINAPI CloseHandle(HANDLE object);

// Opening, reading and writing
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
// The low half is the return value and the high half is stored through fileSizeHigh when it is not
// null.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
// With distanceToMoveHigh null the move is a signed 32-bit value. Otherwise both halves form a
// signed 64-bit move, and the high half of the new position is written back through it.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                        LPFILETIME lastWriteTime);
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                        const FILETIME* lastWriteTime);

// Names
HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData);
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData);
BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData);
BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData);
// Search handles from FindFirstFileW or FindFirstFileA are released here, not with CloseHandle.
BOOL WINAPI FindClose(HANDLE findFile);
DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes);
BOOL WINAPI DeleteFileW(LPCWSTR fileName);
BOOL WINAPI DeleteFileA(LPCSTR fileName);
BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName);
BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);

// Paths, volumes and DOS devices
DWORD WINAPI GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// When the buffer is too small, the answer is the length needed including the terminator.
// Otherwise it is the count written, without the terminator.
DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName);
BOOL WINAPI GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength);
UINT WINAPI GetDriveTypeW(LPCWSTR rootPathName);
// With a null deviceName every defined name is listed. Each name ends in a null, and the list ends
// with one more null.
DWORD WINAPI QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD max);
BOOL WINAPI DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath);

// File mapping
HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                 DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                 DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
// The offset halves form a 64-bit file offset, and numberOfBytesToMap 0 maps to the mapping's end.
LPVOID WINAPI MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh,
                            DWORD fileOffsetLow, SIZE_T numberOfBytesToMap);
BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress);
BOOL WINAPI FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush);

// Devices
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped);

#ifdef __cplusplus
}
#endif
