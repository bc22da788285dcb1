/* A stand-in kernel driver: what the installer relies on from the product's
 * drivers, and nothing more. Built once per driver; Identity.h (found on the
 * include path) names the driver, its device type, its version and which
 * opens it refuses.
 *
 * It creates two devices: \Device\N (the main device, for the holder's own
 * use) and \Device\Ni (the control device), both linked under \DosDevices so
 * that \\.\N and \\.\Ni open them. The control device answers:
 *   - the state query CTL_CODE(type, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS):
 *     24 bytes, six 32-bit words: version major, version minor, the version
 *     resource's file flags, the OS major and minor version the image was
 *     linked for, and a zero;
 *   - the holder count CTL_CODE(type, 0x901, ...): 4 bytes, how many holders
 *     were attached through this device and are still alive (the auto-removal
 *     service program asks it);
 *   - control code 0: the attach and detach messages that the installer sends
 *     when it cannot write the registry. The driver keeps those holders in
 *     memory; they vanish when it unloads, which is also what a reboot does. */
#include <ntddk.h>

#include "Identity.h"
#include "base/SharedNames.h"

/* Linker flags and these constants come from the same CMake values. */
#ifndef QM_TARGET_OS_MAJOR
#error QM_TARGET_OS_MAJOR must be defined by the build
#endif
#ifndef QM_TARGET_OS_MINOR
#error QM_TARGET_OS_MINOR must be defined by the build
#endif

#define QM_STATE_QUERY ((ULONG)CTL_CODE(QM_DEVICE_TYPE, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS))
#define QM_HOLDER_COUNT ((ULONG)CTL_CODE(QM_DEVICE_TYPE, 0x901, METHOD_BUFFERED, FILE_ANY_ACCESS))
#define QM_REFERENCE_MESSAGE 0UL

/* Windows hands these customer codes to the caller of CreateFile unchanged. */
#define QM_REFUSE_INCOMPATIBLE_OS ((NTSTATUS)0xE0000001L)
#define QM_REFUSE_USAGE_CONFLICT ((NTSTATUS)0xE0000003L)
#define QM_REFUSE_SAFE_MODE ((NTSTATUS)0xE0000004L)

#define QM_POOL_TAG 0x6E69534D /* 'MSin' */
#define QM_MAX_HOLDERS 256
#define QM_ATTACH_HEADER 16

/* Non-zero in safe mode: a variable the kernel exports. GCC imports the
 * variable itself (MSVC's headers declare a pointer instead). */
extern __declspec(dllimport) ULONG InitSafeBootMode;

typedef struct QmHolder {
    struct QmHolder* next;
    ULONG mode;         /* 0: bound to a file, 1: bound to time */
    UCHAR automatic;    /* the "installed by this mechanism" flag */
    LARGE_INTEGER time; /* when it was last attached */
    UNICODE_STRING unique;
    UNICODE_STRING file; /* empty for a time-bound holder */
    /* the strings' units follow */
} QmHolder;

typedef struct QmDeviceExtension {
    BOOLEAN isControl;
} QmDeviceExtension;

#if QM_SIGNED
/* Room for the signature record that image-sign writes after linking. */
__attribute__((section(".lisign2"), used)) const unsigned char qm_signature_record[264] = {1};
#endif

static PDEVICE_OBJECT g_mainDevice;
static PDEVICE_OBJECT g_controlDevice;
static KMUTEX g_lock; /* guards the holder list and the open count */
static QmHolder* g_holders;
static ULONG g_holderCount;
static ULONG g_mainOpens;
static BOOLEAN g_olderOs;

static const WCHAR g_mainDeviceName[] = L"\\Device\\" QM_IMAGE_NAME_W;
static const WCHAR g_controlDeviceName[] = L"\\Device\\" QM_IMAGE_NAME_W L"i";
static const WCHAR g_mainLinkName[] = L"\\DosDevices\\" QM_IMAGE_NAME_W;
static const WCHAR g_controlLinkName[] = L"\\DosDevices\\" QM_IMAGE_NAME_W L"i";

DRIVER_INITIALIZE DriverEntry;
static DRIVER_UNLOAD QmUnload;
static DRIVER_DISPATCH QmCreate;
static DRIVER_DISPATCH QmClose;
static DRIVER_DISPATCH QmDeviceControl;
static DRIVER_DISPATCH QmNotSupported;

static void QmLock(void)
{
    KeWaitForSingleObject(&g_lock, Executive, KernelMode, FALSE, NULL);
}

static void QmUnlock(void)
{
    KeReleaseMutex(&g_lock, FALSE);
}

static NTSTATUS QmComplete(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static BOOLEAN QmIsControl(PDEVICE_OBJECT device)
{
    return ((QmDeviceExtension*)device->DeviceExtension)->isControl;
}

static LARGE_INTEGER QmNow(void)
{
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    return now;
}

static BOOLEAN QmIsAlive(const QmHolder* holder, LARGE_INTEGER now)
{
    /* A holder attached by time lives as long as its registry record would. */
    return holder->mode == QM_HOLDER_BOUND_TO_FILE || now.QuadPart < holder->time.QuadPart + QM_HOLDER_TIME_LIFE;
}

static void QmFreeHolder(QmHolder* holder)
{
    ExFreePoolWithTag(holder, QM_POOL_TAG);
}

/* Unlinks the holder with this unique string (case does not matter, as for
 * the registry keys that name holders); the lock is held. */
static void QmRemoveHolder(const UNICODE_STRING* unique)
{
    QmHolder** link = &g_holders;
    while (*link) {
        QmHolder* holder = *link;
        if (RtlEqualUnicodeString(&holder->unique, unique, TRUE)) {
            *link = holder->next;
            --g_holderCount;
            QmFreeHolder(holder);
            return;
        }
        link = &holder->next;
    }
}

/* A UTF-16 string of `bytes` bytes at `text` whose last unit, and only that
 * one, is NUL. */
static BOOLEAN QmIsTerminatedString(const UCHAR* text, ULONG bytes)
{
    ULONG units = bytes / sizeof(WCHAR);
    ULONG i;
    if (bytes < sizeof(WCHAR) || bytes % sizeof(WCHAR) != 0 || bytes > 0xFFFE) {
        return FALSE;
    }
    for (i = 0; i < units; ++i) {
        WCHAR unit;
        RtlCopyMemory(&unit, text + i * sizeof(WCHAR), sizeof(unit));
        if ((unit == 0) != (i + 1 == units)) {
            return FALSE;
        }
    }
    return TRUE;
}

static USHORT QmReadUshort(const UCHAR* bytes)
{
    return (USHORT)(bytes[0] | (bytes[1] << 8));
}

static ULONG QmReadUlong(const UCHAR* bytes)
{
    return (ULONG)bytes[0] | ((ULONG)bytes[1] << 8) | ((ULONG)bytes[2] << 16) | ((ULONG)bytes[3] << 24);
}

/* The attach message: a 16-byte header (mode, automatic flag, three zero
 * bytes, then offset and length of the unique string and of the file path),
 * the unique string and, for a file-bound holder, the file path, each UTF-16
 * with its NUL. Anything that does not add up is refused. */
static NTSTATUS QmAttach(const UCHAR* message, ULONG length)
{
    ULONG mode;
    USHORT uniqueOffset, uniqueBytes, fileOffset, fileBytes;
    SIZE_T size;
    QmHolder* holder;
    WCHAR* units;

    if (length < QM_ATTACH_HEADER) {
        return STATUS_INVALID_PARAMETER;
    }
    mode = QmReadUlong(message);
    uniqueOffset = QmReadUshort(message + 8);
    uniqueBytes = QmReadUshort(message + 10);
    fileOffset = QmReadUshort(message + 12);
    fileBytes = QmReadUshort(message + 14);
    if (mode > 1 || uniqueOffset != QM_ATTACH_HEADER || (ULONG)uniqueOffset + uniqueBytes > length ||
        !QmIsTerminatedString(message + uniqueOffset, uniqueBytes) || uniqueBytes < 2 * sizeof(WCHAR)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (mode == 0) {
        /* The file path follows the unique string directly; the header's
         * offset field repeats 16 rather than pointing at it. */
        ULONG fileStart = (ULONG)uniqueOffset + uniqueBytes;
        if (fileOffset != QM_ATTACH_HEADER || fileStart + fileBytes != length ||
            !QmIsTerminatedString(message + fileStart, fileBytes) || fileBytes < 2 * sizeof(WCHAR)) {
            return STATUS_INVALID_PARAMETER;
        }
    } else if (fileOffset != 0 || fileBytes != 0 || (ULONG)uniqueOffset + uniqueBytes != length) {
        return STATUS_INVALID_PARAMETER;
    }

    size = sizeof(QmHolder) + uniqueBytes + fileBytes;
    holder = (QmHolder*)ExAllocatePoolWithTag(PagedPool, size, QM_POOL_TAG);
    if (!holder) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    units = (WCHAR*)(holder + 1);
    RtlCopyMemory(units, message + uniqueOffset, uniqueBytes);
    holder->unique.Buffer = units;
    holder->unique.Length = (USHORT)(uniqueBytes - sizeof(WCHAR));
    holder->unique.MaximumLength = uniqueBytes;
    holder->file.Buffer = (WCHAR*)((UCHAR*)units + uniqueBytes);
    holder->file.Length = fileBytes ? (USHORT)(fileBytes - sizeof(WCHAR)) : 0;
    holder->file.MaximumLength = fileBytes;
    if (fileBytes) {
        RtlCopyMemory(holder->file.Buffer, message + uniqueOffset + uniqueBytes, fileBytes);
    }
    holder->mode = mode;
    holder->automatic = message[4];
    holder->time = QmNow();

    QmLock();
    /* A holder attached again replaces its record. */
    QmRemoveHolder(&holder->unique);
    if (g_holderCount >= QM_MAX_HOLDERS) {
        QmUnlock();
        QmFreeHolder(holder);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    holder->next = g_holders;
    g_holders = holder;
    ++g_holderCount;
    QmUnlock();
    return STATUS_SUCCESS;
}

/* The detach message: the unique string with its NUL, nothing else. A
 * holder that is not recorded is no error. */
static NTSTATUS QmDetach(const UCHAR* message, ULONG length)
{
    UNICODE_STRING unique;
    if (!QmIsTerminatedString(message, length) || length < 2 * sizeof(WCHAR)) {
        return STATUS_INVALID_PARAMETER;
    }
    unique.Buffer = (WCHAR*)message;
    unique.Length = (USHORT)(length - sizeof(WCHAR));
    unique.MaximumLength = (USHORT)length;
    QmLock();
    QmRemoveHolder(&unique);
    QmUnlock();
    return STATUS_SUCCESS;
}

/* Attach and detach share control code 0. An attach message starts with a
 * mode word of 0 or 1 and the offset 16; a detach string of at least one
 * unit before its NUL cannot start that way unless its first unit is 0 or
 * 1, which no unique string holds. */
static NTSTATUS QmReferenceMessage(const UCHAR* message, ULONG length)
{
    if (length >= QM_ATTACH_HEADER && QmReadUlong(message) <= 1 && QmReadUshort(message + 8) == QM_ATTACH_HEADER) {
        return QmAttach(message, length);
    }
    return QmDetach(message, length);
}

/* Copies as much of the reply as fits; a short buffer gets the first bytes
 * and STATUS_BUFFER_OVERFLOW, which the caller sees as ERROR_MORE_DATA. */
static NTSTATUS QmReply(PIRP irp, ULONG room, const void* reply, ULONG size)
{
    ULONG copied = room < size ? room : size;
    if (copied) {
        RtlCopyMemory(irp->AssociatedIrp.SystemBuffer, reply, copied);
    }
    return QmComplete(irp, copied < size ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS, copied);
}

static NTSTATUS NTAPI QmCreate(PDEVICE_OBJECT device, PIRP irp)
{
    NTSTATUS status = STATUS_SUCCESS;
    if (!QmIsControl(device)) {
        if (InitSafeBootMode != 0) {
            status = QM_REFUSE_SAFE_MODE;
        } else if (QM_REFUSES_OLDER_OS && g_olderOs) {
            status = QM_REFUSE_INCOMPATIBLE_OS;
        } else {
            QmLock();
            if (QM_REFUSES_SECOND_USER && g_mainOpens != 0) {
                status = QM_REFUSE_USAGE_CONFLICT;
            } else {
                ++g_mainOpens;
            }
            QmUnlock();
        }
    }
    return QmComplete(irp, status, 0);
}

static NTSTATUS NTAPI QmClose(PDEVICE_OBJECT device, PIRP irp)
{
    if (!QmIsControl(device)) {
        QmLock();
        if (g_mainOpens) {
            --g_mainOpens;
        }
        QmUnlock();
    }
    return QmComplete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI QmDeviceControl(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inputLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outputLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    const UCHAR* input = (const UCHAR*)irp->AssociatedIrp.SystemBuffer;

    if (!QmIsControl(device)) {
        return QmComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    if (code == QM_STATE_QUERY) {
        ULONG reply[6];
        reply[0] = QM_VERSION_MAJOR;
        reply[1] = QM_VERSION_MINOR;
        reply[2] = QM_FILE_FLAGS;
        reply[3] = QM_TARGET_OS_MAJOR;
        reply[4] = QM_TARGET_OS_MINOR;
        reply[5] = 0;
        return QmReply(irp, outputLength, reply, sizeof(reply));
    }
    if (code == QM_HOLDER_COUNT) {
        LARGE_INTEGER now = QmNow();
        ULONG alive = 0;
        const QmHolder* holder;
        QmLock();
        for (holder = g_holders; holder; holder = holder->next) {
            if (QmIsAlive(holder, now)) {
                ++alive;
            }
        }
        QmUnlock();
        return QmReply(irp, outputLength, &alive, sizeof(alive));
    }
    if (code == QM_REFERENCE_MESSAGE) {
        if (!input || inputLength == 0) {
            return QmComplete(irp, STATUS_INVALID_PARAMETER, 0);
        }
        return QmComplete(irp, QmReferenceMessage(input, inputLength), 0);
    }
    return QmComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

static NTSTATUS NTAPI QmNotSupported(PDEVICE_OBJECT device, PIRP irp)
{
    (void)device;
    return QmComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

static NTSTATUS QmMakeDevice(PDRIVER_OBJECT driver, const WCHAR* deviceName, const WCHAR* linkName, BOOLEAN isControl,
                             PDEVICE_OBJECT* device)
{
    UNICODE_STRING name, link;
    NTSTATUS status;
    RtlInitUnicodeString(&name, deviceName);
    RtlInitUnicodeString(&link, linkName);
    status = IoCreateDevice(driver, sizeof(QmDeviceExtension), &name, QM_DEVICE_TYPE, 0, FALSE, device);
    if (!NT_SUCCESS(status)) {
        *device = NULL;
        return status;
    }
    ((QmDeviceExtension*)(*device)->DeviceExtension)->isControl = isControl;
    (*device)->Flags |= DO_BUFFERED_IO;
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(*device);
        *device = NULL;
        return status;
    }
    (*device)->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

static void QmDeleteDevice(PDEVICE_OBJECT device, const WCHAR* linkName)
{
    UNICODE_STRING link;
    if (!device) {
        return;
    }
    RtlInitUnicodeString(&link, linkName);
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(device);
}

static void NTAPI QmUnload(PDRIVER_OBJECT driver)
{
    (void)driver;
    QmDeleteDevice(g_controlDevice, g_controlLinkName);
    QmDeleteDevice(g_mainDevice, g_mainLinkName);
    g_controlDevice = g_mainDevice = NULL;
    while (g_holders) {
        QmHolder* holder = g_holders;
        g_holders = holder->next;
        QmFreeHolder(holder);
    }
    g_holderCount = 0;
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    ULONG major = 0, minor = 0, i;
    NTSTATUS status;
    (void)registryPath;

    KeInitializeMutex(&g_lock, 0);
    PsGetVersion(&major, &minor, NULL, NULL);
    g_olderOs = ((major << 16) | minor) < ((QM_TARGET_OS_MAJOR << 16) | QM_TARGET_OS_MINOR);

    for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) {
        driver->MajorFunction[i] = QmNotSupported;
    }
    driver->MajorFunction[IRP_MJ_CREATE] = QmCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = QmClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = QmDeviceControl;
    driver->DriverUnload = QmUnload;

    status = QmMakeDevice(driver, g_mainDeviceName, g_mainLinkName, FALSE, &g_mainDevice);
    if (NT_SUCCESS(status)) {
        status = QmMakeDevice(driver, g_controlDeviceName, g_controlLinkName, TRUE, &g_controlDevice);
    }
    if (!NT_SUCCESS(status)) {
        QmUnload(driver);
    }
    return status;
}
