// The modal prompts shared by the main window and the settings page.
#pragma once

#include "host/host.h"

#include "service/UpdateClient.h"

#include <QString>

class QWidget;

// A member of a service record as text: a missing member reads as "", a number as its shortest
// decimal form.
QString record_text(const ServiceRecord& record, const char* key);

// A box with a single button labelled for the case (the cancel button hidden). True when the
// user pressed it; closing the box in any other way gives false.
bool show_one_button_prompt(QWidget* parent, const QString& title, const QString& content,
                            const QString& confirmText);

// A box with two labelled buttons; true when the user pressed the first.
bool show_two_button_prompt(QWidget* parent, const QString& title, const QString& content,
                            const QString& confirmText, const QString& cancelText);

// What keeps edge from setting up its device, one item a line, for a system where edge alone is
// given the right (host::EdgeRights::per_program).
QString missing_rights_text(const host::EdgeRights& rights);

// Offers the version of an update record: "更新" opens the record's download address in the
// browser, "取消" or closing the box does nothing.
void show_update_prompt(QWidget* parent, const ServiceRecord& record);

// Opens an address from the web service with the desktop, but only a web page: the service is
// outside input, and any other scheme (a local file, a program's handler) is refused.
bool open_web_address(const QString& address);
