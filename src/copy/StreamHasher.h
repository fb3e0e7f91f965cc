#pragma once

// The digest of a run's verify mode, fed chunk by chunk: the copier hashes the source from the
// same chunks it writes, and each copy again when it reads it back.

#include "copy/XXH64.h"
#include "model/VerifyMode.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/types.h>
#include <optional>

namespace FileCopier {

class StreamHasher {
public:
    // XXH64 with seed 0 for `xxhash`, SHA-256 for `checksum`, no hash for `size`.
    explicit StreamHasher(VerifyMode mode);

    void update(const std::uint8_t *data, std::size_t length);

    // 32 bytes of SHA-256, or the 8 bytes of XXH64 most significant first; none in mode `size`
    // (and none should the SHA-256 engine have failed, so a broken hash never passes a copy).
    // The hasher is left as it is.
    std::optional<QByteArray> finalize() const;

private:
    struct ShaFree {
        void operator()(EVP_MD_CTX *context) const;
    };

    std::unique_ptr<EVP_MD_CTX, ShaFree> m_sha;
    bool m_shaFailed = false;
    std::optional<XXH64> m_xxh;
};

} // namespace FileCopier
