#pragma once

#include <QString>

class QLineEdit;

// The port box of both server dialogs. A port is 1 to 65535 written in
// digits: "119" and "65535" are ports, "", "0", "99999", "abc" and " 119"
// are not, and the dialogs keep OK disabled while the box holds one of
// those (a text that is no port would otherwise be stored as 119).
bool IsPortText(const QString& text);

// Lets the box take digits only, at most five, and widens it to show five
// digits in its font; returns the width it now has.
int SetUpPortEdit(QLineEdit& edit);
