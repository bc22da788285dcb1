// DeviceIoControl: a request to the driver model behind a device handle,
// synchronous as the installer makes it.
#include <windows.h>

#include <cstring>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

// The rights a control code asks of the handle (its access field).
bool HandleAllows(DWORD code, DWORD handleAccess)
{
    DWORD required = (code >> 14) & 3;
    bool read = (handleAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    bool write = (handleAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
    return (!(required & FILE_READ_ACCESS) || read) && (!(required & FILE_WRITE_ACCESS) || write);
}

}  // namespace

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                            DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::DeviceObject> object = machine.handles.FindAs<winsim::DeviceObject>(device);
    if (!object) {
        bool file = machine.handles.FindAs<winsim::FileObject>(device) != nullptr;
        return Fail(machine, file ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE, FALSE);
    }
    if ((!bytesReturned && !overlapped) || (!inBuffer && inBufferSize > 0) || (!outBuffer && outBufferSize > 0)) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    if (!HandleAllows(ioControlCode, object->access)) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    winsim::IoRequest request;
    request.code = ioControlCode;
    request.hasInput = inBuffer != nullptr;
    if (inBuffer && inBufferSize > 0) {
        const unsigned char* bytes = static_cast<const unsigned char*>(inBuffer);
        request.input.assign(bytes, bytes + inBufferSize);
    }
    request.outputCapacity = outBuffer ? outBufferSize : 0;
    std::vector<unsigned char> output;
    DWORD error = object->model->DeviceIoControl(request, output);
    if (output.size() > request.outputCapacity) {
        output.resize(request.outputCapacity);
    }
    if (!output.empty()) {
        std::memcpy(outBuffer, output.data(), output.size());
    }
    if (bytesReturned) {
        *bytesReturned = static_cast<DWORD>(output.size());
    }
    if (error != ERROR_SUCCESS) {
        return Fail(machine, error, FALSE);
    }
    return TRUE;
}

}  // extern "C"
