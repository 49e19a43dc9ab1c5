#include "platform/desk/machine_key_protection.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/error_text.h"
#include "core/files.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;
constexpr std::size_t LENGTH_SIZE = 2;
constexpr std::size_t HEADER_SIZE = 1 + NONCE_SIZE + LENGTH_SIZE;
constexpr std::size_t MAX_DESCRIPTION_SIZE = 0xFFFF;
// A key file far larger than a key is not read: it is unreadable, as a key file without access.
constexpr std::size_t KEY_FILE_MAX_BYTES = 4096;

constexpr int ERROR_GEN_FAILURE = 31;

WinError file_error(const std::error_code& error, const std::string& what)
{
    const int code = error == std::errc::permission_denied ? WIN_ERROR_ACCESS_DENIED
        : error == std::errc::no_such_file_or_directory    ? WIN_ERROR_FILE_NOT_FOUND
                                                           : ERROR_GEN_FAILURE;
    return WinError(code, what + ": " + core::error_text(error));
}

std::string random_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw WinError(ERROR_GEN_FAILURE, "générateur aléatoire indisponible");
    }
    return bytes;
}

std::string hex(std::string_view bytes)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += DIGITS[value >> 4];
        text += DIGITS[value & 0xF];
    }
    return text;
}

std::string checked_key(const std::string& key, const fs::path& key_path)
{
    if (key.size() != MACHINE_KEY_SIZE) {
        throw WinError(WIN_ERROR_INVALID_DATA, "clé machine invalide : " + key_path.string());
    }
    return key;
}

// Writes a fresh key beside the final name, then links it to that name: the link fails when another process
// made the key first, so every process ends up reading the one key file.
void create_key_file(const fs::path& key_folder, const fs::path& key_path)
{
    std::error_code error;
    fs::create_directories(key_folder, error);
    if (error) {
        throw file_error(error, "création du dossier de la clé machine " + key_folder.string());
    }
    const fs::path candidate = key_folder / (std::string(MACHINE_KEY_FILE_NAME) + "." + hex(random_bytes(8)) + ".tmp");
    {
        std::ofstream out(candidate, std::ios::binary | std::ios::trunc);
        const std::string key = random_bytes(MACHINE_KEY_SIZE);
        out.write(key.data(), static_cast<std::streamsize>(key.size()));
        out.close();
        if (!out) {
            fs::remove(candidate, error);
            throw WinError(WIN_ERROR_ACCESS_DENIED,
                           "écriture de la clé machine impossible dans " + key_folder.string());
        }
    }
    // Readable by every account of the machine, writable by its creator only.
    fs::permissions(candidate,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    error);
    std::error_code link_error;
    fs::create_hard_link(candidate, key_path, link_error);
    fs::remove(candidate, error);
    if (link_error && link_error != std::errc::file_exists) {
        throw file_error(link_error, "création de la clé machine " + key_path.string());
    }
}

// The key file's bytes, nothing when it is absent; a key path that is not a regular file is unusable.
std::optional<std::string> read_key_file(const fs::path& key_path)
{
    std::error_code error;
    const fs::file_status status = fs::status(key_path, error);
    if (!fs::exists(status)) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        throw WinError(WIN_ERROR_INVALID_DATA, "clé machine illisible : " + key_path.string());
    }
    return core::read_file_bytes(key_path, KEY_FILE_MAX_BYTES);
}

std::string load_or_create_key(const fs::path& key_folder)
{
    const fs::path key_path = key_folder / MACHINE_KEY_FILE_NAME;
    if (const auto key = read_key_file(key_path)) {
        return checked_key(*key, key_path);
    }
    create_key_file(key_folder, key_path);
    if (const auto key = read_key_file(key_path)) {
        return checked_key(*key, key_path);
    }
    throw WinError(WIN_ERROR_ACCESS_DENIED, "lecture de la clé machine impossible : " + key_path.string());
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context()
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) {
        throw WinError(ERROR_GEN_FAILURE, "contexte de chiffrement indisponible");
    }
    return context;
}

const unsigned char* bytes_of(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

} // namespace

std::filesystem::path default_machine_key_folder(const FolderInputs& inputs)
{
    return data_dir(inputs);
}

std::filesystem::path default_machine_key_folder()
{
    return data_dir();
}

MachineKeyProtection::MachineKeyProtection(const std::filesystem::path& key_folder)
    : key_(load_or_create_key(key_folder))
{
}

std::string MachineKeyProtection::protect(std::string_view data, std::string_view description) const
{
    if (description.size() > MAX_DESCRIPTION_SIZE) {
        throw WinError(WIN_ERROR_INVALID_PARAMETER, "description trop longue");
    }
    std::string blob;
    blob += static_cast<char>(MACHINE_BLOB_VERSION);
    blob += random_bytes(NONCE_SIZE);
    blob += static_cast<char>((description.size() >> 8) & 0xFF);
    blob += static_cast<char>(description.size() & 0xFF);
    blob += description;
    const std::size_t authenticated = blob.size();

    const CipherContext context = new_context();
    int length = 0;
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) == 1
              && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key_), bytes_of(blob) + 1) == 1
              && EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(blob), static_cast<int>(authenticated)) == 1;
    std::string cipher(data.size(), '\0');
    ok = ok && EVP_EncryptUpdate(context.get(), bytes_of(cipher), &length, bytes_of(data), static_cast<int>(data.size())) == 1;
    int final_length = 0;
    ok = ok && EVP_EncryptFinal_ex(context.get(), bytes_of(cipher) + length, &final_length) == 1;
    std::string tag(TAG_SIZE, '\0');
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE), tag.data()) == 1;
    if (!ok) {
        throw WinError(ERROR_GEN_FAILURE, "CryptProtectData : chiffrement AES-GCM impossible");
    }
    cipher.resize(static_cast<std::size_t>(length + final_length));
    return blob + cipher + tag;
}

std::string MachineKeyProtection::unprotect(std::string_view blob) const
{
    if (blob.size() < HEADER_SIZE + TAG_SIZE) {
        throw WinError(WIN_ERROR_INVALID_DATA, "CryptUnprotectData : blob trop court");
    }
    if (static_cast<unsigned char>(blob[0]) != MACHINE_BLOB_VERSION) {
        throw WinError(WIN_ERROR_INVALID_DATA, "CryptUnprotectData : version de blob inconnue");
    }
    const std::size_t description_size = (static_cast<std::size_t>(static_cast<unsigned char>(blob[1 + NONCE_SIZE])) << 8)
                                         | static_cast<unsigned char>(blob[2 + NONCE_SIZE]);
    if (blob.size() < HEADER_SIZE + description_size + TAG_SIZE) {
        throw WinError(WIN_ERROR_INVALID_DATA, "CryptUnprotectData : blob tronqué");
    }
    const std::size_t authenticated = HEADER_SIZE + description_size;
    const std::string_view cipher = blob.substr(authenticated, blob.size() - authenticated - TAG_SIZE);
    std::string tag(blob.substr(blob.size() - TAG_SIZE));

    const CipherContext context = new_context();
    int length = 0;
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) == 1
              && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key_), bytes_of(blob) + 1) == 1
              && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(blob), static_cast<int>(authenticated)) == 1;
    std::string data(cipher.size(), '\0');
    ok = ok && EVP_DecryptUpdate(context.get(), bytes_of(data), &length, bytes_of(cipher), static_cast<int>(cipher.size())) == 1
         && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE), tag.data()) == 1;
    if (!ok) {
        throw WinError(ERROR_GEN_FAILURE, "CryptUnprotectData : déchiffrement AES-GCM impossible");
    }
    int final_length = 0;
    if (EVP_DecryptFinal_ex(context.get(), bytes_of(data) + length, &final_length) != 1) {
        throw WinError(WIN_NTE_BAD_DATA,
                       "CryptUnprotectData : données incorrectes (blob altéré ou d'une autre machine)");
    }
    data.resize(static_cast<std::size_t>(length + final_length));
    return data;
}

std::shared_ptr<const MachineProtection> bind_machine_protection(const std::filesystem::path& key_folder)
{
    return std::make_shared<const MachineKeyProtection>(key_folder);
}

} // namespace velmora::platform
