/*
 * Hashes a byte range with one OpenSSL call and returns the result as a fixed 16-byte array.
 */
#include "engine/services/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace engine {

Md5Digest md5(const void* data, size_t size) {
    // Sized for OpenSSL's longest digest.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) || length != 16)
        throw std::runtime_error("the MD5 digest is not available from the crypto library");
    Md5Digest out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = digest[i];
    return out;
}

}  // namespace engine
