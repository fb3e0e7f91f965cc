/*
 * Computes a running digest over streamed chunks. The constructor chooses SHA-256 through an
 * OpenSSL context, XXH64 seeded with 0, or no hash, and update feeds each chunk to whichever one
 * is active. finalize reads the result without changing the running state. Any SHA-256 error is
 * latched in m_shaFailed, so finalize then returns no digest rather than a wrong one.
 */
#include "copy/StreamHasher.h"

#include <openssl/evp.h>

namespace FileCopier {

void StreamHasher::ShaFree::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

StreamHasher::StreamHasher(VerifyMode mode)
{
    switch (mode) {
    case VerifyMode::size:
        break;
    case VerifyMode::xxhash:
        m_xxh.emplace(0);
        break;
    case VerifyMode::checksum:
        m_sha.reset(EVP_MD_CTX_new());
        m_shaFailed = !m_sha || EVP_DigestInit_ex(m_sha.get(), EVP_sha256(), nullptr) != 1;
        break;
    }
}

void StreamHasher::update(const std::uint8_t *data, std::size_t length)
{
    if (m_sha && !m_shaFailed)
        m_shaFailed = EVP_DigestUpdate(m_sha.get(), data, length) != 1;
    if (m_xxh) {
        m_xxh->totalLength += length;
        m_xxh->update(data, data + length);
    }
}

std::optional<QByteArray> StreamHasher::finalize() const
{
    if (m_sha) {
        // Finalizing consumes an OpenSSL context, so it works on a copy.
        std::unique_ptr<EVP_MD_CTX, ShaFree> copy(EVP_MD_CTX_new());
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (m_shaFailed || !copy || EVP_MD_CTX_copy_ex(copy.get(), m_sha.get()) != 1 ||
            EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char *>(digest.data()),
                               &length) != 1)
            return std::nullopt;
        // The buffer was sized for the largest digest OpenSSL makes, so cut it to the 32 bytes
        // SHA-256 actually wrote.
        digest.truncate(static_cast<qsizetype>(length));
        return digest;
    }
    if (m_xxh) {
        const std::uint64_t value = m_xxh->digest();
        QByteArray digest(8, Qt::Uninitialized);
        // Most significant byte first: a value of 0x0102030405060708 becomes the bytes 01 02 03 04
        // 05 06 07 08.
        for (int i = 0; i < 8; ++i)
            digest[i] = static_cast<char>(value >> (56 - 8 * i));
        return digest;
    }
    return std::nullopt;
}

} // namespace FileCopier
