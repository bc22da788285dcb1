#include "base/LMessageException.h"

LMessageException::LMessageException(const LBaseException* cause, const char* signature, int line,
                                     const char* message)
    : LBaseException(cause, signature, line)
{
    unsigned int i = 0;
    if (message) {
        for (; i < sizeof(m_message) - 1 && message[i] != '\0'; ++i) {
            m_message[i] = message[i];
        }
    }
    m_message[i] = '\0';
}
