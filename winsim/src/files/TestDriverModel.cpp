#include <winsim/TestDriverModel.h>

#include <winsim/errors.h>

namespace winsim {

void TestDriverModel::SetReply(DWORD code, const std::vector<unsigned char>& reply, DWORD error)
{
    m_replies[code] = Reply{reply, error};
}

DWORD TestDriverModel::Open(DWORD)
{
    ++opens;
    return openError;
}

void TestDriverModel::Close()
{
    ++closes;
}

DWORD TestDriverModel::DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output)
{
    requests.push_back(request);
    auto it = m_replies.find(request.code);
    if (it == m_replies.end()) {
        return ERROR_INVALID_FUNCTION;
    }
    const Reply& reply = it->second;
    if (reply.bytes.size() > request.outputCapacity) {
        output.assign(reply.bytes.begin(), reply.bytes.begin() + request.outputCapacity);
        return ERROR_MORE_DATA;
    }
    output = reply.bytes;
    return reply.error;
}

}  // namespace winsim
