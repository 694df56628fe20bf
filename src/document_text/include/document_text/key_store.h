// Where the user's service keys (OpenAI, OCR.space) are kept: the operating
// system's credential store where one answers, otherwise a key file that only
// its owner can read.
#pragma once

#include <QString>
#include <optional>

namespace document_text {

// The credential store of the operating system (Windows Credential Manager,
// the macOS keychain, the Secret Service on Linux desktops).
class CredentialStore
{
  public:
    virtual ~CredentialStore() = default;
    // The stored secret; empty when there is none or no store answers.
    virtual QString read(const QString& name) = 0;
    // False when no store answers or it refuses the secret.
    virtual bool write(const QString& name, const QString& secret) = 0;
    // Removes the entry; false when the store did not (also when there was
    // no entry or no store).
    virtual bool remove(const QString& name) = 0;
};

// The store every lookup and save uses: QtKeychain's, unless the environment
// variable CORVANE_NO_KEYCHAIN is set or there is no application object.
CredentialStore& credential_store();

enum class KeyPlace { CredentialStore, KeyFile };

// Saves `key` (already trimmed, not empty) under `name` in the credential
// store; when the store does not take it, writes it to `key_file` created
// readable and writable by its owner only. A key file left from an earlier
// save is deleted once the store holds the key, so no copy stays in the clear.
// Throws std::runtime_error naming the path when the file cannot be written.
KeyPlace save_key(const QString& name, const QString& key, const QString& key_file);

// Removes the key from the store and deletes `key_file`. Throws
// std::runtime_error naming the path when the file cannot be deleted, or when
// the store still gives the key afterwards.
void remove_key(const QString& name, const QString& key_file);

// The whole content of a UTF-8 key file, trimmed; empty when the file is
// missing, unreadable or not valid UTF-8.
QString read_key_file(const QString& path);

// The key stored under `name`, trimmed; empty when there is none.
QString read_stored_key(const QString& name);

// Replaces the store for tests; nullptr restores the real one.
void _set_credential_store(CredentialStore* store);

} // namespace document_text
