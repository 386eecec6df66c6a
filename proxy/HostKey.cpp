#include "proxy/HostKey.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <string>

namespace proxy {

namespace {

std::string base64_unpadded(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

void put_string(std::string& blob, const void* data, std::uint32_t size) {
    unsigned char len[4] = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                            static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    blob.append(reinterpret_cast<char*>(len), 4);
    blob.append(static_cast<const char*>(data), size);
}

EVP_PKEY* parse_key(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

EVP_PKEY* generate_and_store(int root_fd) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0) {
        EVP_PKEY_CTX_free(ctx);
        return nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        return key;  // usable for this run even when it cannot be kept
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // Written beside, then renamed, so that a reader never sees half a key.
    std::string tmp = ".host_key." + std::to_string(getpid());
    int fd = openat(root_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        bool ok = write(fd, data, static_cast<std::size_t>(size)) == size && fsync(fd) == 0;
        close(fd);
        if (!ok || renameat(root_fd, tmp.c_str(), root_fd, "host_key") != 0) unlinkat(root_fd, tmp.c_str(), 0);
    }
    BIO_free(bio);
    return key;
}

}  // namespace

std::string HostKey::fingerprint_of(const unsigned char public_key[32]) {
    std::string blob;
    put_string(blob, kAlgorithm, 11);
    put_string(blob, public_key, 32);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
    return "SHA256:" + base64_unpadded(digest, sizeof digest);
}

bool HostKey::load_or_create(int root_fd, bool replace) {
    EVP_PKEY* key = nullptr;
    std::string pem;
    if (!replace && read_small_file_at(root_fd, "host_key", pem, 64 * 1024)) key = parse_key(pem);
    if (!key) key = generate_and_store(root_fd);
    if (!key) return false;
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    bool ok = EVP_PKEY_get_raw_public_key(key, pub, &len) == 1 && len == 32;
    EVP_PKEY_free(key);
    if (ok) fingerprint_ = fingerprint_of(pub);
    return ok;
}

}  // namespace proxy
