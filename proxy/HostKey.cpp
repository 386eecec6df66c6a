/*
 * Finds or makes the Ed25519 key that a server root shows as its host key, and derives its
 * fingerprint. load_or_create() prefers the key file in the root. If that file cannot be read, or
 * a new key cannot be kept there, own_key() turns to a key in the user's own folder, and as a last
 * resort to one that lives for this connection only. The caller gets just the fingerprint and a
 * warning that tells which key was used and why.
 */
#include "proxy/HostKey.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace proxy {

namespace {

constexpr const char* kKeyName = "host_key";
constexpr const char* kOwnFolder = "host_keys";

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

std::string base64_unpadded(const unsigned char* data, std::size_t size) {
    // Room for the padded text and the closing zero byte that EVP_EncodeBlock writes. For 32 bytes
    // that is 45: 44 characters and the zero; one "=" is then cut, leaving 43.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// Appends a string as SSH encodes it: four length bytes, highest first, then the data. A size of
// 11 gives 0, 0, 0, 11.
void put_string(std::string& blob, const void* data, std::uint32_t size) {
    unsigned char len[4] = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                            static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    blob.append(reinterpret_cast<char*>(len), 4);
    blob.append(static_cast<const char*>(data), size);
}

Key parse_key(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    // A key of another type counts as none, so load_or_create() makes a new one in its place.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

// The key file `name` in `dir_fd`. `unreadable` tells a key that is there
// but cannot be read (its error) from one that is missing or garbled, which
// may be replaced.
Key read_key(int dir_fd, const char* name, std::string& unreadable) {
    std::string pem;
    // Cleared so that a refusal which sets no errno is not mistaken for an older error, least of
    // all for ENOENT, which would let the file be replaced.
    errno = 0;
    if (!read_small_file_at(dir_fd, name, pem, 64 * 1024)) {
        if (errno != ENOENT) unreadable = errno ? std::strerror(errno) : "not a regular file";
        return nullptr;
    }
    return parse_key(pem);
}

Key generate() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // A failure at any step yields a null key, which callers must check.
    if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0) key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return Key(key);
}

// Keeps `key` as `name` in `dir_fd` (mode 0600); the error text, or empty.
std::string store_key(int dir_fd, const char* name, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        return "cannot encode the key";
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // Written beside, then renamed, so that a reader never sees half a key.
    const std::string tmp = "." + std::string(name) + "." + std::to_string(getpid());
    std::string error;
    // O_EXCL makes the open fail if the temporary name is already there, so the private key goes
    // into a file newly created with mode 0600.
    int fd = openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
    } else {
        // Synced before the rename, so that the final name does not come to stand for data still
        // unwritten.
        bool ok = write(fd, data, static_cast<std::size_t>(size)) == size && fsync(fd) == 0;
        // A short write may leave errno at zero, hence EIO as the fallback.
        if (!ok) error = std::strerror(errno ? errno : EIO);
        close(fd);
        if (ok && renameat(dir_fd, tmp.c_str(), dir_fd, name) != 0) error = std::strerror(errno);
        if (!error.empty()) unlinkat(dir_fd, tmp.c_str(), 0);
    }
    BIO_free(bio);
    return error;
}

// This user's key for the root: the one kept in own_dir unless `replace`,
// else `candidate` (or a new key) kept there. `note` ends the warning line.
Key own_key(const std::string& own_dir, const std::string& root_path, bool replace, Key candidate,
            std::string& note) {
    const std::string path = HostKey::own_key_path(own_dir, root_path);
    int dir_fd = -1;
    if (!own_dir.empty()) {
        const std::string folder = own_dir + "/" + kOwnFolder;
        // The results of both mkdir calls are ignored because the folders usually exist; the open
        // below decides whether the folder can be used.
        mkdir(own_dir.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string unreadable;
    // With replace set the kept key is not even read, and store_key() later renames the new one
    // over it.
    Key key = dir_fd >= 0 && !replace ? read_key(dir_fd, name.c_str(), unreadable) : nullptr;
    if (key) {
        note = "using this user's own key " + path;
    } else {
        // A key already kept in the user's folder wins over the candidate, so the fingerprint
        // stays the same from one connect to the next.
        key = candidate ? std::move(candidate) : generate();
        // An error here does not discard the key: it still serves this connection, and the note
        // says so.
        std::string error = !key ? "cannot make a key" : dir_fd < 0 ? "no folder of its own" : store_key(dir_fd, name.c_str(), key.get());
        note = error.empty() ? "made this user's own key " + path : "a new key for this connection only (" + error + ")";
    }
    if (dir_fd >= 0) close(dir_fd);
    return key;
}

}  // namespace

std::string HostKey::fingerprint_of(const unsigned char public_key[32]) {
    std::string blob;
    // The hash covers the public key in its SSH form, here 4 + 11 + 4 + 32 = 51 bytes. The 11 must
    // stay equal to the length of kAlgorithm.
    put_string(blob, kAlgorithm, 11);
    put_string(blob, public_key, 32);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
    return "SHA256:" + base64_unpadded(digest, sizeof digest);
}

std::string HostKey::own_key_path(const std::string& own_dir, const std::string& root_path) {
    char resolved[PATH_MAX];
    // Resolving the path gives one root the same key file however it is spelled or linked. A path
    // that cannot be resolved is hashed as given.
    const std::string real = realpath(root_path.c_str(), resolved) ? std::string(resolved) : root_path;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(real.data()), real.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string name;
    // Eight digest bytes make a name of 16 hex digits; a byte 0x3f becomes "3f".
    for (int i = 0; i < 8; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return own_dir + "/" + kOwnFolder + "/" + name;
}

bool HostKey::load_or_create(const ServerRoot& root, const std::string& own_dir, bool replace) {
    fingerprint_.clear();
    warning_.clear();
    std::string unreadable;
    // Replacing skips the read, so unreadable stays empty and a new key is made even where the old
    // file could not have been read.
    Key key = replace ? nullptr : read_key(root.fd(), kKeyName, unreadable);
    std::string why;  // why the root's key is not the one used
    if (!unreadable.empty()) {
        // Someone else's key: never replaced, this user gets a key of its own.
        why = "host key " + root.path() + "/" + kKeyName + " cannot be read (" + unreadable + ")";
    } else if (!key) {
        key = generate();
        if (!key) return false;
        const std::string error = store_key(root.fd(), kKeyName, key.get());
        // The new key is not lost when the root refuses it: it goes on to own_key() as the
        // candidate.
        if (!error.empty()) why = "host key cannot be kept in " + root.path() + " (" + error + ")";
    }
    if (!why.empty()) {
        std::string note;
        key = own_key(own_dir, root.path(), replace, std::move(key), note);
        // Set before the null check, so the caller can log the reason even when this returns
        // false.
        warning_ = why + "; " + note;
        if (!key) return false;
    }
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    // fingerprint_of() reads exactly 32 bytes, so any other length is a failure and the
    // fingerprint stays empty.
    if (EVP_PKEY_get_raw_public_key(key.get(), pub, &len) != 1 || len != 32) return false;
    fingerprint_ = fingerprint_of(pub);
    return true;
}

}  // namespace proxy
