#pragma once

#include <QString>

// Passwords in the desktop's secret store (the keyring, through libsecret),
// never in a file of ours. Where no secret service answers on the session
// bus, nothing is stored and the password is asked each time.
namespace SecretStore {

// A secret service can be reached.
bool available();
// Keeps password under key (a server address without any password).
bool store(const QString& key, const QString& label, const QString& password, QString* error);
// The password kept under key; false when there is none or no store.
bool lookup(const QString& key, QString* password);
// Drops what is kept under key.
void forget(const QString& key);

} // namespace SecretStore
