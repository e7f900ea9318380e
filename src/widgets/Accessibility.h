// What screen readers see of the widget set's own controls, which paint themselves and would
// otherwise pass for plain buttons and empty panels.
#pragma once

class QAbstractButton;
class QWidget;

// Registers the accessible descriptions once per process: a Pivot is a page-tab list whose tabs are
// page tabs (pressing one switches the page), a SwitchButton is a check box. Widgets call it when
// they are built.
void install_accessibility();

// Marks a Pivot's tab button so that it is described as a page tab.
void mark_as_page_tab(QAbstractButton* button);

// An icon-only button is named by its tool tip, now and whenever the tool tip changes.
void name_by_tool_tip(QWidget* button);
