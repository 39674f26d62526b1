/*
 * Encrypts strings with libsodium's secretbox under a key kept in the user's profile folder.
 * Protect and Unprotect handle raw bytes laid out as nonce, authentication tag and ciphertext;
 * ProtectToText and UnprotectText wrap the same bytes in a prefix and base64. Both directions get
 * the key from GetKey, which creates the key file on first use. Without that same file, data
 * sealed earlier cannot be opened.
 */
#include "platform/win/DataProtect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/win/XdgPaths.h"

namespace pixvane::protect {
namespace {

constexpr char kTextPrefix[] = "PXVNDP1:";
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

// Repeats short reads until n bytes have arrived; end of file before that is a failure.
bool ReadExact(int fd, unsigned char* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, buf + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool LoadKeyFile(const std::string& file, unsigned char* key) {
    // The checks below use fstat on this descriptor, so the file examined is the one read.
    // O_NOFOLLOW refuses a symbolic link as the file itself. Mode 0600 passes, while 0640 fails
    // because 0640 & 077 is 040.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // A key that others could read protects nothing: refuse it.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
              (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeySize) &&
              ReadExact(fd, key, kKeySize);
    ::close(fd);
    return ok;
}

// Made under a unique name and linked into place, so two processes racing at
// first use end up with one key.
bool CreateKeyFile(const std::string& dir, const std::string& file) {
    unsigned char key[kKeySize];
    randombytes_buf(key, sizeof key);
    std::string tmpl = dir + "/userkey.XXXXXX";
    // mkstemp writes the final name into its argument, so it needs a writable, terminated buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0)
        return false;
    bool ok = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
    // close stands first so that it runs even when the write failed.
    ok = ::close(fd) == 0 && ok;
    sodium_memzero(key, sizeof key);
    // link never replaces an existing file, as rename would. EEXIST means another process was
    // first, which counts as success because GetKey then loads the key found there.
    if (ok && ::link(name.data(), file.c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(name.data());
    return ok;
}

bool GetKey(unsigned char* key) {
    static std::mutex mutex;
    // Keeps threads of this process from creating the key at once; the link in CreateKeyFile
    // settles races between processes.
    std::lock_guard<std::mutex> lock(mutex);
    // Returns 1 when the library is already initialised, so only a negative result is a failure.
    if (sodium_init() < 0)
        return false;
    std::string dir = pixvane::xdg::ProfileFolder();
    std::string file = dir + "/userkey";
    if (LoadKeyFile(file, key))
        return true;
    std::error_code ec;
    // The error is not examined: if the folder is missing, CreateKeyFile fails.
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    if (::access(file.c_str(), F_OK) == 0)
        return false;  // present but unusable: never replace a user's key silently
    // Read back from the file instead of using the bytes just generated, since another process's
    // key may have won.
    return CreateKeyFile(dir, file) && LoadKeyFile(file, key);
}

}  // namespace

bool Protect(const std::string& plain, std::string& sealed) {
    unsigned char key[kKeySize];
    if (!GetKey(key))
        return false;
    // 5 bytes of plain text need 24 + 16 + 5 = 45.
    std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = out.data();
    // A nonce must not repeat under one key. A fresh random one also makes equal texts seal
    // differently.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key);
    sodium_memzero(key, sizeof key);
    sealed.assign(reinterpret_cast<const char*>(out.data()), out.size());
    return true;
}

bool Unprotect(const std::string& sealed, std::string& plain) {
    // Also keeps the subtractions below from wrapping. Exactly 40 bytes is a sealed empty string.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    unsigned char key[kKeySize];
    if (!GetKey(key))
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    size_t cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::vector<unsigned char> out(cipherLen - crypto_secretbox_MACBYTES);
    // The tag is verified first, so altered data or a different key fails here and plain stays
    // untouched.
    int r = crypto_secretbox_open_easy(out.data(), in + crypto_secretbox_NONCEBYTES, cipherLen, in,
                                       key);
    sodium_memzero(key, sizeof key);
    if (r != 0)
        return false;
    plain.assign(reinterpret_cast<const char*>(out.data()), out.size());
    // Wipes only this working copy; the caller's plain still holds the text.
    sodium_memzero(out.data(), out.size());
    return true;
}

bool ProtectToText(const std::string& plain, std::string& text) {
    std::string sealed;
    if (!Protect(plain, sealed))
        return false;
    // The length includes the closing zero byte, which lets the buffer be appended as a C string:
    // 45 bytes take 60 characters plus one.
    std::vector<char> b64(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(sealed.data()),
                      sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    text = std::string(kTextPrefix) + b64.data();
    return true;
}

bool IsProtectedText(const std::string& text) {
    // Searching from position 0 matches only at the very start. Text with a damaged remainder
    // still passes and is refused by UnprotectText.
    return text.rfind(kTextPrefix, 0) == 0;
}

bool UnprotectText(const std::string& text, std::string& plain) {
    if (!IsProtectedText(text) || sodium_init() < 0)
        return false;
    std::string b64 = text.substr(sizeof(kTextPrefix) - 1);
    // Decoded data is never longer than its base64 form, so this is enough; len receives the real
    // size.
    std::vector<unsigned char> bin(b64.size());
    size_t len = 0;
    // No characters are set to be ignored and no end pointer is given, so a stray space or line
    // break makes decoding fail.
    if (sodium_base642bin(bin.data(), bin.size(), b64.c_str(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return Unprotect(std::string(reinterpret_cast<const char*>(bin.data()), len), plain);
}

}  // namespace pixvane::protect
