// The watch folder's password for protected documents. It is kept in the
// desktop's keyring (Secret Service), never in a settings file. Where no
// keyring answers it is held in memory only, until the program quits.
#pragma once

#include <QString>

#include <optional>

namespace pictavel {

class PasswordKeyring {
 public:
  // `service` names the entry in the keyring (the bundle identifier);
  // `useKeyring` false keeps the password in memory only.
  PasswordKeyring(QString service, bool useKeyring);

  // Main thread. The stored password, the empty text when none; the keyring
  // is asked once, later calls answer what is held.
  QString password();
  // Main thread. Stores the password; the empty text removes the entry.
  void setPassword(const QString& password);
  // False once a keyring did not answer (or none is used): the password
  // then lasts only until quit.
  bool keyringAvailable() const { return available_; }

 private:
  QString service_;
  bool available_;
  std::optional<QString> held_;
};

}  // namespace pictavel
