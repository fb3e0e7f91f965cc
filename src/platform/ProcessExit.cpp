#include "platform/ProcessExit.h"

#include <openssl/crypto.h>

namespace platform {

void leaveOpenSslStateToProcessExit()
{
    // Only the first initialisation decides whether the exit handler is installed; a later call
    // (after some TLS use) would change nothing.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace platform
