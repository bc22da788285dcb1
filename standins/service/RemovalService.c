/* The stand-in auto-removal service program.
 *
 *   "<path>" can-remove-now   exit code 0 when no holder is left on either
 *                             driver (the installer may remove the service
 *                             and the drivers), 1 while one is, 2 when the
 *                             records cannot be read.
 *   "<path>" svc              run as the service (the service manager starts
 *                             it so at boot): once no holder is left, remove
 *                             the drivers that were installed for removal and
 *                             then the service itself; then stop.
 *
 * A holder is alive when its record under the driver's LifeTime key is (a
 * file-bound one whose file exists, a time-bound one attached within 30
 * days), or when the running driver counts holders that were attached
 * through its control device because the registry could not be written. */
#include <windows.h>
#include <wchar.h>

#include "Identity.h"
#include "base/SharedNames.h"

#define QM_HOLDER_COUNT(type) CTL_CODE((type), 0x901, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define QM_EXIT_REMOVABLE 0
#define QM_EXIT_HELD 1
#define QM_EXIT_UNKNOWN 2

typedef struct QmDriver {
    const wchar_t* name;
    DWORD deviceType;
} QmDriver;

static const QmDriver g_drivers[] = {
    {QM_SYNC_DRIVER_NAME_W, QM_SYNC_DEVICE_TYPE},
    {QM_ENV_DRIVER_NAME_W, QM_ENV_DEVICE_TYPE},
};
#define QM_DRIVER_COUNT (sizeof(g_drivers) / sizeof(g_drivers[0]))

typedef enum QmHolders { QmNoHolder, QmHolderLeft, QmHoldersUnknown } QmHolders;

static SERVICE_STATUS_HANDLE g_statusHandle;
static SERVICE_STATUS g_status;

static void QmJoin(wchar_t* target, size_t room, const wchar_t* first, const wchar_t* second)
{
    size_t used = wcslen(first);
    if (used >= room) {
        used = room - 1;
    }
    wmemcpy(target, first, used);
    target[used] = 0;
    wcsncat(target, second, room - used - 1);
}

static ULONGLONG QmNow(void)
{
    FILETIME now;
    ULARGE_INTEGER value;
    GetSystemTimeAsFileTime(&now);
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return value.QuadPart;
}

/* One holder record. Unreadable or malformed records are stale, as the
 * installer's own purge treats them. */
static BOOL QmIsHolderAlive(HKEY lifeTime, const wchar_t* holderName)
{
    HKEY holder;
    DWORD type = 0, mode = 0, size = sizeof(mode);
    BOOL alive = FALSE;
    if (RegOpenKeyExW(lifeTime, holderName, 0, KEY_READ, &holder) != ERROR_SUCCESS) {
        return FALSE;
    }
    if (RegQueryValueExW(holder, QM_UTF16(QM_HOLDER_MODE), NULL, &type, (BYTE*)&mode, &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(mode)) {
        if (mode == QM_HOLDER_BOUND_TO_FILE) {
            wchar_t file[MAX_PATH + 1];
            DWORD bytes = sizeof(file) - sizeof(wchar_t);
            LONG error = RegQueryValueExW(holder, QM_UTF16(QM_HOLDER_FILE), NULL, &type, (BYTE*)file, &bytes);
            if (error == ERROR_MORE_DATA && type == REG_SZ) {
                /* A path too long to check: the holder is kept rather than lost. */
                alive = TRUE;
            } else if (error == ERROR_SUCCESS && type == REG_SZ) {
                file[bytes / sizeof(wchar_t)] = 0;
                /* A file that cannot be checked for lack of rights counts as there. */
                alive = GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
            }
        } else if (mode == QM_HOLDER_BOUND_TO_TIME) {
            ULONGLONG time = 0;
            DWORD bytes = sizeof(time);
            if (RegQueryValueExW(holder, QM_UTF16(QM_HOLDER_TIME), NULL, &type, (BYTE*)&time, &bytes) ==
                    ERROR_SUCCESS &&
                type == REG_BINARY && bytes == sizeof(time)) {
                alive = QmNow() < time + QM_HOLDER_TIME_LIFE;
            }
        }
    }
    RegCloseKey(holder);
    return alive;
}

/* The registry records of one driver; `automatic` tells whether the driver
 * was installed for automatic removal (LifeTime\Auto nonzero). */
static QmHolders QmRegistryHolders(const QmDriver* driver, BOOL* automatic)
{
    wchar_t path[256];
    HKEY lifeTime;
    DWORD index, type = 0, value = 0, size = sizeof(value);
    LONG error;
    QmHolders result = QmNoHolder;

    *automatic = FALSE;
    QmJoin(path, 256, QM_UTF16(QM_SERVICES_KEY), driver->name);
    wcsncat(path, L"\\" QM_UTF16(QM_LIFETIME_KEY), 255 - wcslen(path));
    error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &lifeTime);
    if (error == ERROR_FILE_NOT_FOUND) {
        return QmNoHolder;
    }
    if (error != ERROR_SUCCESS) {
        return QmHoldersUnknown;
    }
    if (RegQueryValueExW(lifeTime, QM_UTF16(QM_LIFETIME_AUTO), NULL, &type, (BYTE*)&value, &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value)) {
        *automatic = value != 0;
    }
    for (index = 0; result == QmNoHolder; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        error = RegEnumKeyExW(lifeTime, index, name, &length, NULL, NULL, NULL, NULL);
        if (error == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (error != ERROR_SUCCESS) {
            result = QmHoldersUnknown;
        } else if (QmIsHolderAlive(lifeTime, name)) {
            result = QmHolderLeft;
        }
    }
    RegCloseKey(lifeTime);
    return result;
}

/* Holders the running driver keeps because they could not be written to the
 * registry. A driver that is not running keeps none. */
static QmHolders QmDriverHolders(const QmDriver* driver)
{
    wchar_t device[64];
    HANDLE handle;
    DWORD count = 0, returned = 0;
    BOOL answered;

    QmJoin(device, 64, L"\\\\.\\", driver->name);
    wcsncat(device, L"i", 63 - wcslen(device));
    handle = CreateFileW(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, 0, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? QmNoHolder : QmHoldersUnknown;
    }
    answered = DeviceIoControl(handle, QM_HOLDER_COUNT(driver->deviceType), NULL, 0, &count, sizeof(count), &returned,
                               NULL);
    CloseHandle(handle);
    if (!answered || returned != sizeof(count)) {
        return QmHoldersUnknown;
    }
    return count ? QmHolderLeft : QmNoHolder;
}

/* Whether any holder is left on either driver; `automatic` receives, per
 * driver, whether it was installed for automatic removal. */
static QmHolders QmAnyHolder(BOOL automatic[QM_DRIVER_COUNT])
{
    QmHolders result = QmNoHolder;
    size_t i;
    for (i = 0; i < QM_DRIVER_COUNT; ++i) {
        QmHolders holders = QmRegistryHolders(&g_drivers[i], &automatic[i]);
        if (holders == QmNoHolder) {
            holders = QmDriverHolders(&g_drivers[i]);
        }
        if (holders == QmHolderLeft) {
            return QmHolderLeft;
        }
        if (holders == QmHoldersUnknown) {
            result = QmHoldersUnknown;
        }
    }
    return result;
}

/* A file that cannot go now (a loaded image) goes at the next reboot. */
static void QmDeleteFile(const wchar_t* path)
{
    if (!DeleteFileW(path)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            MoveFileExW(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
}

static void QmDeleteEventSource(const wchar_t* log, const wchar_t* source)
{
    wchar_t path[256];
    QmJoin(path, 256, QM_UTF16(QM_EVENT_LOG_KEY) L"\\", log);
    wcsncat(path, L"\\", 255 - wcslen(path));
    wcsncat(path, source, 255 - wcslen(path));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
}

/* Stops (where it can be stopped) and deletes one service. */
static DWORD QmDeleteService(SC_HANDLE manager, const wchar_t* name, BOOL stop)
{
    SERVICE_STATUS status;
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_STOP | DELETE);
    DWORD error = ERROR_SUCCESS;
    if (!service) {
        error = GetLastError();
        return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : error;
    }
    if (stop) {
        /* A boot driver without an unload routine refuses; it goes at reboot. */
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    }
    if (!DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
        error = GetLastError();
    }
    CloseServiceHandle(service);
    return error;
}

/* Removes the drivers installed for removal, then this service. The first
 * error is the service's exit code. */
static DWORD QmRemoveAll(const wchar_t* serviceName, const BOOL automatic[QM_DRIVER_COUNT])
{
    wchar_t directory[MAX_PATH], path[MAX_PATH + 64];
    DWORD error = ERROR_SUCCESS, step;
    size_t i;
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return GetLastError();
    }
    if (!GetSystemDirectoryW(directory, MAX_PATH)) {
        CloseServiceHandle(manager);
        return GetLastError();
    }
    for (i = 0; i < QM_DRIVER_COUNT; ++i) {
        /* A driver that was there before the installer came stays. */
        if (!automatic[i]) {
            continue;
        }
        step = QmDeleteService(manager, g_drivers[i].name, TRUE);
        if (error == ERROR_SUCCESS) {
            error = step;
        }
        QmJoin(path, MAX_PATH + 64, directory, L"\\drivers\\");
        wcsncat(path, g_drivers[i].name, MAX_PATH + 63 - wcslen(path));
        wcsncat(path, L".sys", MAX_PATH + 63 - wcslen(path));
        QmDeleteFile(path);
        QmDeleteEventSource(L"System", g_drivers[i].name);
    }
    /* This service goes when it has stopped, its image at the next reboot. */
    step = QmDeleteService(manager, serviceName, FALSE);
    if (error == ERROR_SUCCESS) {
        error = step;
    }
    QmDeleteEventSource(L"Application", serviceName);
    if (GetModuleFileNameW(NULL, path, MAX_PATH)) {
        MoveFileExW(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    CloseServiceHandle(manager);
    return error;
}

static void QmReport(DWORD state, DWORD exitCode)
{
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    g_status.dwWin32ExitCode = exitCode;
    g_status.dwServiceSpecificExitCode = 0;
    g_status.dwCheckPoint = 0;
    g_status.dwWaitHint = 0;
    SetServiceStatus(g_statusHandle, &g_status);
}

/* The work is done within ServiceMain; a stop request only has to wait. */
static DWORD WINAPI QmControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    (void)eventType;
    (void)eventData;
    (void)context;
    return control == SERVICE_CONTROL_INTERROGATE || control == SERVICE_CONTROL_STOP ? NO_ERROR
                                                                                      : ERROR_CALL_NOT_IMPLEMENTED;
}

static void WINAPI QmServiceMain(DWORD argc, LPWSTR* argv)
{
    BOOL automatic[QM_DRIVER_COUNT];
    const wchar_t* name = argc > 0 && argv[0] && argv[0][0] ? argv[0] : QM_IMAGE_NAME_W;
    DWORD exitCode = NO_ERROR;

    g_statusHandle = RegisterServiceCtrlHandlerExW(name, QmControlHandler, NULL);
    if (!g_statusHandle) {
        return;
    }
    QmReport(SERVICE_RUNNING, NO_ERROR);
    if (QmAnyHolder(automatic) == QmNoHolder) {
        exitCode = QmRemoveAll(name, automatic);
    }
    QmReport(SERVICE_STOPPED, exitCode);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && wcscmp(argv[1], L"can-remove-now") == 0) {
        BOOL automatic[QM_DRIVER_COUNT];
        switch (QmAnyHolder(automatic)) {
        case QmNoHolder:
            return QM_EXIT_REMOVABLE;
        case QmHolderLeft:
            return QM_EXIT_HELD;
        default:
            return QM_EXIT_UNKNOWN;
        }
    }
    if (argc >= 2 && wcscmp(argv[1], L"svc") == 0) {
        /* An own-process service: the name in the table is not used. */
        wchar_t noName[] = L"";
        SERVICE_TABLE_ENTRYW table[2] = {{noName, QmServiceMain}, {NULL, NULL}};
        return StartServiceCtrlDispatcherW(table) ? 0 : (int)GetLastError();
    }
    fputws(L"usage: " QM_IMAGE_FILE_NAME_W L" can-remove-now | svc\n", stderr);
    return ERROR_INVALID_PARAMETER;
}
